# The web preset's toolchain: emscripten's own CMake toolchain, found beside whichever emcc is on
# PATH (Debian's /usr/bin/emcc is a link into the emscripten tree), so no install path is written
# here. It also finds where emcc's node finds acorn: Debian's node-acorn lies in <prefix>/share/nodejs,
# where a node not built by Debian does not look, so NODE_PATH is set for configure-time compiles
# (cmake/web.cmake sets it for the link).
find_program(ZORVANE_EMCC emcc DOC "emscripten's compiler driver" REQUIRED)
get_filename_component(zorvane_emscripten_root ${ZORVANE_EMCC} REALPATH)
get_filename_component(zorvane_emscripten_root ${zorvane_emscripten_root} DIRECTORY)
set(zorvane_emscripten_toolchain ${zorvane_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${zorvane_emscripten_toolchain})
  message(FATAL_ERROR "no cmake/Modules/Platform/Emscripten.cmake beside ${ZORVANE_EMCC} (in ${zorvane_emscripten_root})")
endif()

if(NOT ZORVANE_WEB_NODE_PATH)
  find_program(ZORVANE_NODE node DOC "The node that runs emcc's JavaScript tools")
  set(zorvane_node_hints ${zorvane_emscripten_root}/node_modules)
  if(ZORVANE_NODE)
    get_filename_component(zorvane_node_prefix ${ZORVANE_NODE} DIRECTORY)
    get_filename_component(zorvane_node_prefix ${zorvane_node_prefix} DIRECTORY)
    list(APPEND zorvane_node_hints ${zorvane_node_prefix}/share/nodejs ${zorvane_node_prefix}/lib/node_modules)
  endif()
  find_path(ZORVANE_WEB_NODE_PATH NAMES acorn/package.json PATHS ${zorvane_node_hints} $ENV{NODE_PATH}
            NO_DEFAULT_PATH DOC "Where emcc's node finds acorn")
endif()
if(ZORVANE_WEB_NODE_PATH)
  set(ENV{NODE_PATH} ${ZORVANE_WEB_NODE_PATH})
endif()

include(${zorvane_emscripten_toolchain})
