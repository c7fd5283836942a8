# Installation and packages.
#
# POSIX: `cmake --install` puts the versioned shared library (soname libzorvane.so.MAJOR), the
# public header and the IDL, the tools with their man pages, the Python package, a CMake
# package (find_package(zorvane CONFIG) gives zorvane::zorvane) and zorvane.pc in the usual
# places under the prefix (the library in lib/). `cpack` makes the Debian packages from install
# rules of their own (components, left out of a plain install) with the library in the
# multiarch directory: libzorvane0 (the library), libzorvane-dev (header, IDL, the .so link,
# the CMake and pkg-config files), zorvane-tools (the tools and their man pages) and
# python3-zorvane (the Python package).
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

# The definitions the tool is built with and the Python package reads (the playground serves
# them): presets, palettes and each command's defaults, in share/zorvane beside lib/ (or bin/),
# a copy in the build tree's share/zorvane, and in the Debian packages with the Python package.
set(ZORVANE_DEFINITION_FILES ${PROJECT_SOURCE_DIR}/tools/zorvane-render/presets.txt
    ${PROJECT_SOURCE_DIR}/tools/zorvane-render/palettes.txt ${PROJECT_SOURCE_DIR}/tools/zorvane-render/defaults.txt)
foreach(definition IN LISTS ZORVANE_DEFINITION_FILES)
  get_filename_component(definition_name ${definition} NAME)
  configure_file(${definition} ${CMAKE_BINARY_DIR}/share/zorvane/${definition_name} COPYONLY)
endforeach()

if(WIN32)
  install(FILES ${ZORVANE_DEFINITION_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvane)
  install(FILES ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane.h ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane_c.h
                ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane_ref.h ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane.idl
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvane)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/zorvane DESTINATION ${ZORVANE_PYTHON_INSTALL_DIR}
          FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
  install(PROGRAMS $<TARGET_FILE:zorvane> DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${ZORVANE_TYPELIB} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  # The developer's files of the zip: the import library for linking zorvane.dll, and the
  # example host that links it, as source and as the program built here (in bin/, beside the
  # DLL it loads).
  install(FILES ${ZORVANE_IMPORT_LIBRARY} DESTINATION lib)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/linked/host.cpp DESTINATION examples/linked)
  install(PROGRAMS $<TARGET_FILE:linked_host> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME linked-host.exe)
else()
  set_target_properties(zorvane PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  # What Debian requires of every package's documentation directory: the licence in its
  # copyright format, and a changelog.
  include(${CMAKE_CURRENT_LIST_DIR}/ZorvaneDebianDocs.cmake)
  set(ZORVANE_PC_LIBDIR "@ZORVANE_PC_LIBDIR@")
  set(ZORVANE_PC_PREFIX "@ZORVANE_PC_PREFIX@")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/zorvane.pc.in ${CMAKE_BINARY_DIR}/package/zorvane.pc.in @ONLY)
  set(ZORVANE_TOOLS_BUILT OFF)
  if(TARGET zorvane-render AND TARGET zorvane-regsvr)
    set(ZORVANE_TOOLS_BUILT ON)
    include(${CMAKE_CURRENT_LIST_DIR}/ZorvaneManPages.cmake)
  endif()

  # One installed tree: the library in LIBDIR, the files of each part in the component that
  # the part names (LIB DEV TOOLS PYTHON), each part's documentation in DOCDIR_OF_<part>.
  # EXCLUDE: left out of a plain `cmake --install`.
  function(zorvane_install_tree)
    cmake_parse_arguments(arg "EXCLUDE" "LIBDIR;EXPORT;LIB;DEV;TOOLS;PYTHON;DOCDIR_LIB;DOCDIR_DEV;DOCDIR_TOOLS;DOCDIR_PYTHON" "" ${ARGN})
    set(exclude)
    if(arg_EXCLUDE)
      set(exclude EXCLUDE_FROM_ALL)
    endif()
    install(TARGETS zorvane EXPORT ${arg_EXPORT}
            LIBRARY DESTINATION ${arg_LIBDIR} COMPONENT ${arg_LIB} NAMELINK_COMPONENT ${arg_DEV} ${exclude}
            INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane.h ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane_c.h
                  ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane_ref.h ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane.idl
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvane COMPONENT ${arg_DEV} ${exclude})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/zorvane DESTINATION ${ZORVANE_PYTHON_INSTALL_DIR}
            COMPONENT ${arg_PYTHON} ${exclude}
            FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
    install(FILES ${ZORVANE_DEFINITION_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvane
            COMPONENT ${arg_PYTHON} ${exclude})
    foreach(part LIB DEV TOOLS PYTHON)
      if(part STREQUAL "TOOLS" AND NOT ZORVANE_TOOLS_BUILT)
        continue()
      endif()
      set(docs ${ZORVANE_DEBIAN_COPYRIGHT} ${ZORVANE_DEBIAN_CHANGELOG})
      if(part STREQUAL "LIB")
        list(APPEND docs ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE)
      endif()
      install(FILES ${docs} DESTINATION ${arg_DOCDIR_${part}} COMPONENT ${arg_${part}} ${exclude})
    endforeach()

    # CMake package.
    set(config_dir ${arg_LIBDIR}/cmake/zorvane)
    install(EXPORT ${arg_EXPORT} NAMESPACE zorvane:: DESTINATION ${config_dir} FILE zorvaneTargets.cmake
            COMPONENT ${arg_DEV} ${exclude})
    install(FILES ${CMAKE_BINARY_DIR}/package/zorvaneConfig.cmake ${CMAKE_BINARY_DIR}/package/zorvaneConfigVersion.cmake
            DESTINATION ${config_dir} COMPONENT ${arg_DEV} ${exclude})

    # pkg-config file: its prefix is the one given at install time (cmake --install --prefix, or
    # the packages' /usr), so it is written then, into a directory of its own per destination.
    install(CODE "
      set(ZORVANE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
      set(ZORVANE_PC_LIBDIR \"${arg_LIBDIR}\")
      string(MD5 zorvane_pc_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_LIBDIR}\")
      set(zorvane_pc \"${CMAKE_BINARY_DIR}/package/\${zorvane_pc_dir}/zorvane.pc\")
      configure_file(\"${CMAKE_BINARY_DIR}/package/zorvane.pc.in\" \"\${zorvane_pc}\" @ONLY)
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${arg_LIBDIR}/pkgconfig\" TYPE FILE FILES \"\${zorvane_pc}\")
    " COMPONENT ${arg_DEV} ${exclude})

    if(ZORVANE_TOOLS_BUILT)
      install(TARGETS zorvane-render zorvane-regsvr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
              COMPONENT ${arg_TOOLS} ${exclude})
      install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${arg_TOOLS} ${exclude})
    endif()
  endfunction()

  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zorvaneConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/zorvaneConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zorvane)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/zorvaneConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)

  # The prefix install: everything in one tree, the library in lib/ (CMAKE_INSTALL_LIBDIR).
  set(docdir ${CMAKE_INSTALL_DOCDIR})
  zorvane_install_tree(LIBDIR ${CMAKE_INSTALL_LIBDIR} EXPORT zorvaneTargets
                       LIB Prefix DEV Prefix TOOLS Prefix PYTHON Prefix
                       DOCDIR_LIB ${docdir} DOCDIR_DEV ${docdir} DOCDIR_TOOLS ${docdir} DOCDIR_PYTHON ${docdir})
  # The Debian packages: the library in the multiarch directory, one component per package.
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(ZORVANE_DEBIAN_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
  else()
    set(ZORVANE_DEBIAN_LIBDIR lib)
  endif()
  zorvane_install_tree(EXCLUDE LIBDIR ${ZORVANE_DEBIAN_LIBDIR} EXPORT zorvaneDebianTargets
                       LIB deb-lib DEV deb-dev TOOLS deb-tools PYTHON deb-python
                       DOCDIR_LIB share/doc/libzorvane${PROJECT_VERSION_MAJOR} DOCDIR_DEV share/doc/libzorvane-dev
                       DOCDIR_TOOLS share/doc/zorvane-tools DOCDIR_PYTHON share/doc/python3-zorvane)

  # The self-contained wheel: the Python package with the (stripped) library inside it, which
  # the package loads before any other. Not of sanitized builds, whose library needs the
  # sanitizer runtime.
  if(NOT ZORVANE_SANITIZE AND ZORVANE_PYTHON)
    set(ZORVANE_WHEEL_TAG "py3-none-linux_${CMAKE_SYSTEM_PROCESSOR}")
    set(ZORVANE_WHEEL ${CMAKE_BINARY_DIR}/wheel/zorvane-${PROJECT_VERSION}-${ZORVANE_WHEEL_TAG}.whl)
    file(GLOB zorvane_python_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/zorvane/*.py)
    set(wheel_library ${CMAKE_BINARY_DIR}/wheel/lib/libzorvane.so.${PROJECT_VERSION_MAJOR})
    add_custom_command(OUTPUT ${ZORVANE_WHEEL}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/wheel/lib
      COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${wheel_library} $<TARGET_FILE:zorvane>
      COMMAND ${ZORVANE_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/make_wheel.py --source ${PROJECT_SOURCE_DIR}
              --library ${wheel_library} --name libzorvane.so.${PROJECT_VERSION_MAJOR} --tag ${ZORVANE_WHEEL_TAG}
              --out ${CMAKE_BINARY_DIR}/wheel
      DEPENDS zorvane ${zorvane_python_files} ${PROJECT_SOURCE_DIR}/python/pyproject.toml
              ${PROJECT_SOURCE_DIR}/python/README.md ${CMAKE_CURRENT_LIST_DIR}/make_wheel.py ${ZORVANE_DEFINITION_FILES}
      COMMENT "The wheel zorvane-${PROJECT_VERSION}-${ZORVANE_WHEEL_TAG}.whl" VERBATIM)
    add_custom_target(zorvane_wheel ALL DEPENDS ${ZORVANE_WHEEL})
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
  # One package per component (zorvane_install_tree's Debian parts), named as Debian names them.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL deb-lib deb-dev deb-python)
  if(ZORVANE_TOOLS_BUILT)
    list(APPEND CPACK_COMPONENTS_ALL deb-tools)
  endif()
  # The Debian packages carry stripped binaries; the debug symbols stay in the build tree. (The
  # Windows zip holds the DLL that the tests ran, byte for byte.)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Directories 0755 and files 0644 (0755 for programs), whatever the umask of the build.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(lib_package libzorvane${PROJECT_VERSION_MAJOR})
  set(same_version "${lib_package} (= ${PROJECT_VERSION})")
  set(common_description "Zorvane makes animated textures for real-time graphics (fire, water, haze,
warped images) from integer noise that gives the same pixels on every
platform: an in-process component server with the interfaces INoiseColor,
INoiseWarp and INoise.")

  set(CPACK_DEBIAN_DEB-LIB_PACKAGE_NAME ${lib_package})
  set(CPACK_DEBIAN_DEB-LIB_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEB-LIB_DESCRIPTION "Animated-noise texture component: shared library
${common_description}
.
This package holds the shared library libzorvane.so.${PROJECT_VERSION_MAJOR}.")
  # The shlibs file (of the one package with a shared library).
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # The ldconfig trigger (CPack's own postinst and postrm call ldconfig as well).
  set(CPACK_DEBIAN_DEB-LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)

  set(CPACK_DEBIAN_DEB-DEV_PACKAGE_NAME libzorvane-dev)
  set(CPACK_DEBIAN_DEB-DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEB-DEV_PACKAGE_DEPENDS "${same_version}")
  set(CPACK_DEBIAN_DEB-DEV_DESCRIPTION "Animated-noise texture component: development files
${common_description}
.
This package holds the public header zorvane/zorvane.h and the interface
definition zorvane.idl, the link libzorvane.so, a CMake package
(find_package(zorvane CONFIG) gives zorvane::zorvane) and zorvane.pc.")

  set(CPACK_DEBIAN_DEB-TOOLS_PACKAGE_NAME zorvane-tools)
  set(CPACK_DEBIAN_DEB-TOOLS_PACKAGE_SECTION graphics)
  # The tools load the library at run time, as any host may, so shlibdeps cannot see it.
  set(CPACK_DEBIAN_DEB-TOOLS_PACKAGE_DEPENDS "${same_version}")
  set(CPACK_DEBIAN_DEB-TOOLS_DESCRIPTION "Animated-noise texture component: command-line tools
${common_description}
.
This package holds zorvane-render, which renders the textures to PNG and GIF
files, and zorvane-regsvr, which registers the library as a component server.")

  set(CPACK_DEBIAN_DEB-PYTHON_PACKAGE_NAME python3-zorvane)
  set(CPACK_DEBIAN_DEB-PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_DEB-PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_DEB-PYTHON_PACKAGE_DEPENDS "python3, python3-numpy, ${lib_package} (>= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEB-PYTHON_DESCRIPTION "Animated-noise texture component: Python 3 bindings
${common_description}
.
This package holds the Python 3 module zorvane, which calls the library
through ctypes and returns NumPy arrays.")
endif()
include(CPack)
