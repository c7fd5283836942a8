# The type library of the Windows module: include/zorvane/zorvane.idl compiled by widl into
# bin/zorvane.tlb, beside the DLL, and embedded in the DLL as resource 1 TYPELIB (see
# src/server/zorvane.rc). The standard IDL files it imports come with Wine's development files;
# stdole2.tlb, which the library block imports, with the 32-bit Wine libraries.
find_program(ZORVANE_WIDL NAMES i686-w64-mingw32-widl widl REQUIRED)
find_path(ZORVANE_IDL_INCLUDE_DIR unknwn.idl PATHS /usr/include/wine/wine/windows NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(ZORVANE_STDOLE_DIR stdole2.tlb PATHS /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(ZORVANE_IDL ${PROJECT_SOURCE_DIR}/include/zorvane/zorvane.idl)
set(ZORVANE_TYPELIB ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/zorvane.tlb)
add_custom_command(OUTPUT ${ZORVANE_TYPELIB}
  COMMAND ${ZORVANE_WIDL} -t -I ${ZORVANE_IDL_INCLUDE_DIR} -L ${ZORVANE_STDOLE_DIR} -o ${ZORVANE_TYPELIB} ${ZORVANE_IDL}
  DEPENDS ${ZORVANE_IDL}
  COMMENT "Compiling the type library zorvane.tlb"
  VERBATIM)
add_custom_target(zorvane_typelib DEPENDS ${ZORVANE_TYPELIB})
add_dependencies(zorvane zorvane_typelib)
set_source_files_properties(src/server/zorvane.rc PROPERTIES
  OBJECT_DEPENDS ${ZORVANE_TYPELIB}
  INCLUDE_DIRECTORIES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
