# The host's HTML reference: Doxygen over the public header and docs/parameters.md, into
# ${CMAKE_BINARY_DIR}/docs/html, as the target `docs` (part of the default build when Debian's
# doxygen is installed) and installed under share/doc/zorvane/html. A documentation error (a
# parameter without its description, a name that is not a parameter) fails the build.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "doxygen not found: no HTML reference (apt-get install doxygen)")
  return()
endif()
set(ZORVANE_DOCS_OUTPUT ${CMAKE_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/reference/Doxyfile.in ${ZORVANE_DOCS_OUTPUT}/Doxyfile @ONLY)
file(GLOB zorvane_doc_pictures ${PROJECT_SOURCE_DIR}/docs/params-*.png)
add_custom_command(OUTPUT ${ZORVANE_DOCS_OUTPUT}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZORVANE_DOCS_OUTPUT}/html
  COMMAND ${DOXYGEN_EXECUTABLE} ${ZORVANE_DOCS_OUTPUT}/Doxyfile
  DEPENDS ${ZORVANE_DOCS_OUTPUT}/Doxyfile ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane.h
          ${PROJECT_SOURCE_DIR}/docs/parameters.md ${PROJECT_SOURCE_DIR}/docs/reference/mainpage.md
          ${zorvane_doc_pictures}
  WORKING_DIRECTORY ${ZORVANE_DOCS_OUTPUT}
  COMMENT "HTML reference (doxygen)"
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${ZORVANE_DOCS_OUTPUT}/html/index.html)
set(ZORVANE_DOCS_HTML ${ZORVANE_DOCS_OUTPUT}/html)
# The pages are static (no dynamic menus or sections, no search): Doxygen's copy of jQuery is
# left out of the installed tree, as Debian wants no embedded copies of script libraries.
if(NOT WIN32)
  install(DIRECTORY ${ZORVANE_DOCS_HTML}/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/html
          PATTERN "jquery.js" EXCLUDE PATTERN "*.dot" EXCLUDE)
  # In the Debian packages, with the development files (cmake/ZorvanePackaging.cmake).
  install(DIRECTORY ${ZORVANE_DOCS_HTML}/ DESTINATION share/doc/libzorvane-dev/html
          COMPONENT deb-dev EXCLUDE_FROM_ALL PATTERN "jquery.js" EXCLUDE PATTERN "*.dot" EXCLUDE)
endif()
