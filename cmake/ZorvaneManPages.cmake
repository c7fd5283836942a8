# Man pages of the tools, built with them and installed in man1 as .1.gz. Each page's source is
# docs/man/NAME.1.in; a line ".\" help: ARGS" in it is replaced by what `NAME ARGS` prints, so
# the options listed are always the tool's own.
set(man_pages)
foreach(tool zorvane-render zorvane-regsvr)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${tool}.1.in)
  set(page ${CMAKE_BINARY_DIR}/man/${tool}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${ZORVANE_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/man_page.py $<TARGET_FILE:${tool}> ${source} ${page}
            ${PROJECT_VERSION}
    DEPENDS ${source} ${tool} ${CMAKE_CURRENT_LIST_DIR}/man_page.py
    COMMENT "Man page ${tool}.1"
    VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
add_custom_target(zorvane_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
