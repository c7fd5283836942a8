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

set(ZORVANE_PYTHON_INSTALL_DIR "" CACHE STRING "Where the Python package goes, relative to the prefix")
if(NOT ZORVANE_PYTHON_INSTALL_DIR)
  if(WIN32)
    set(ZORVANE_PYTHON_INSTALL_DIR python)
  else()
    # Debian's interpreters search <prefix>/lib/python3/dist-packages.
    set(ZORVANE_PYTHON_INSTALL_DIR lib/python3/dist-packages)
  endif()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane.h ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane.idl
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvane)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/zorvane DESTINATION ${ZORVANE_PYTHON_INSTALL_DIR}
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)

if(WIN32)
  install(PROGRAMS $<TARGET_FILE:zorvane> DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${ZORVANE_TYPELIB} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
else()
  set_target_properties(zorvane PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  install(TARGETS zorvane EXPORT zorvaneTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
set(CPACK_PACKAGE_CONTACT "Zorvane developers <zorvane@localhost>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-numpy")
  # The control file's long description, after the summary line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "An in-process component server that synthesises animated, noise-based
textures: the shared library libzorvane.so with its public header, a CMake package and a
pkg-config file, the command-line host zorvane-render, zorvane-regsvr to register the
library, and Python bindings returning NumPy arrays.")
endif()
include(CPack)
