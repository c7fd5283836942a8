# Installation and packages.
#
# POSIX: `cmake --install` puts the versioned shared library (soname libzorvane.so.MAJOR), the
# public header and the IDL, the tools with their man pages, the Python package, a CMake
# package (find_package(zorvane CONFIG) gives zorvane::zorvane) and zorvane.pc in the usual
# places; `cpack` makes a Debian package of all of it.
# Windows: zorvane.dll with zorvane.tlb beside it, the header and the IDL, the Python package
# and the README; `cpack` makes a zip of them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

add_library(zorvane::zorvane ALIAS zorvane)

# Named in the Debian package's control and copyright files.
set(ZORVANE_PACKAGE_MAINTAINER "Zorvane maintainers <maintainers@users.noreply.c-seed-4b0e7eb3.example>"
    CACHE STRING "The packages' maintainer: name <address>")

set(ZORVANE_PYTHON_INSTALL_DIR "" CACHE STRING "Where the Python package goes, relative to the prefix")
if(NOT ZORVANE_PYTHON_INSTALL_DIR)
  if(WIN32)
    set(ZORVANE_PYTHON_INSTALL_DIR python)
  else()
    # Debian's interpreters search <prefix>/lib/python3/dist-packages.
    set(ZORVANE_PYTHON_INSTALL_DIR lib/python3/dist-packages)
  endif()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane.h ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane_c.h
              ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane.idl
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvane)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/zorvane DESTINATION ${ZORVANE_PYTHON_INSTALL_DIR}
        FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)

if(WIN32)
  install(PROGRAMS $<TARGET_FILE:zorvane> DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${ZORVANE_TYPELIB} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  set_target_properties(zorvane PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  install(TARGETS zorvane EXPORT zorvaneTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # What Debian requires of every package's documentation directory: the licence in its
  # copyright format, and a changelog.
  include(${CMAKE_CURRENT_LIST_DIR}/ZorvaneDebianDocs.cmake)
  install(FILES ${ZORVANE_DEBIAN_COPYRIGHT} ${ZORVANE_DEBIAN_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # CMake package.
  set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zorvane)
  install(EXPORT zorvaneTargets NAMESPACE zorvane:: DESTINATION ${config_dir} FILE zorvaneTargets.cmake)
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zorvaneConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/zorvaneConfig.cmake INSTALL_DESTINATION ${config_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/zorvaneConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/zorvaneConfig.cmake ${CMAKE_BINARY_DIR}/package/zorvaneConfigVersion.cmake
          DESTINATION ${config_dir})

  # pkg-config file: its prefix is the one given at install time (cmake --install --prefix, or
  # the package's /usr), so it is written then, into a directory of its own per destination.
  set(ZORVANE_PC_PREFIX "@ZORVANE_PC_PREFIX@")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/zorvane.pc.in ${CMAKE_BINARY_DIR}/package/zorvane.pc.in @ONLY)
  install(CODE "
    set(ZORVANE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    string(MD5 zorvane_pc_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(zorvane_pc \"${CMAKE_BINARY_DIR}/package/\${zorvane_pc_dir}/zorvane.pc\")
    configure_file(\"${CMAKE_BINARY_DIR}/package/zorvane.pc.in\" \"\${zorvane_pc}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE FILES \"\${zorvane_pc}\")
  ")

  if(TARGET zorvane-render AND TARGET zorvane-regsvr)
    install(TARGETS zorvane-render zorvane-regsvr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    include(${CMAKE_CURRENT_LIST_DIR}/ZorvaneManPages.cmake)
  endif()
endif()

# Packages.
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VENDOR Zorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Animated-noise texture component")
set(CPACK_PACKAGE_CONTACT "${ZORVANE_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB)
  # The Debian package carries stripped binaries; the debug symbols stay in the build tree. (The
  # Windows zip holds the DLL that the tests ran, byte for byte.)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The Python package needs the interpreter; it also needs NumPy, which C and C++ hosts do not.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # The ldconfig trigger (CPack's own postinst and postrm call ldconfig as well).
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
  # Directories 0755 and files 0644 (0755 for programs), whatever the umask of the build.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The control file's long description, after the summary line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Animated textures for real-time graphics (fire, water, haze, warped
images) from integer noise that gives the same pixels on every platform: the
shared library libzorvane.so, an in-process component server, with its public
header, a CMake package and a pkg-config file; the command-line host
zorvane-render; zorvane-regsvr to register the library; and Python bindings
that return NumPy arrays.")
endif()
include(CPack)
