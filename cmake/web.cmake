# The WebAssembly build (emscripten): the portable core and its objects with the web platform
# layer, linked into one module for the playground page. Included from the top-level list when
# the toolchain is emscripten; it builds nothing else.
#
# The module keeps the component surface: JavaScript calls DllGetClassObject and then walks the
# objects' method tables itself (web/zorvane.js), so no binding layer sits between the page and
# the objects and the page makes exactly the calls a native host makes.

# The Win32 and POSIX platform layers are left out: a page has neither a registry nor a
# settings store. The processor-feature query stays and reports no instruction set there.
set(ZORVANE_WEB_SOURCES ${ZORVANE_CORE_SOURCES})
list(FILTER ZORVANE_WEB_SOURCES EXCLUDE REGEX "^src/platform/(posix|win32)/")
list(APPEND ZORVANE_WEB_SOURCES
  src/platform/web/platform_web.cpp
  # Load-time entry: the constructor and destructor functions run at module instantiation, as
  # the shared library's do at load.
  src/server/entry_posix.cpp
)

# emcc runs the acorn optimizer under node at link time. Debian's emscripten finds Debian's
# node-acorn in /usr/share/nodejs only when node itself looks there; a node from elsewhere
# needs NODE_PATH, here and at configure time. cmake/emscripten.cmake (the web preset's
# toolchain) finds the directory and sets both; with another toolchain file it is NODE_PATH's.
set(ZORVANE_WEB_NODE_PATH "$ENV{NODE_PATH}" CACHE PATH "Where emcc's node finds acorn")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${ZORVANE_WEB_NODE_PATH}")

set(ZORVANE_WEB_SITE ${CMAKE_BINARY_DIR}/site)

add_executable(zorvane_web ${ZORVANE_WEB_SOURCES})
# The portable row kernels only: no instruction-set kernel is built for the page.
include(${PROJECT_SOURCE_DIR}/cmake/ZorvaneKernels.cmake)
zorvane_add_kernel(zorvane_web src/kernels/portable.cpp)
target_include_directories(zorvane_web PRIVATE include src)
set_target_properties(zorvane_web PROPERTIES
  OUTPUT_NAME zorvane-core
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${ZORVANE_WEB_SITE})
target_compile_options(zorvane_web PRIVATE -O2)
target_link_options(zorvane_web PRIVATE
  -O2
  "SHELL:-s MODULARIZE=1"
  "SHELL:-s EXPORT_ES6=1"
  "SHELL:-s EXPORT_NAME=createZorvaneCore"
  "SHELL:-s ENVIRONMENT=web"
  "SHELL:-s FILESYSTEM=0"
  "SHELL:-s ALLOW_MEMORY_GROWTH=1"
  "SHELL:-s ALLOW_TABLE_GROWTH=0"
  "SHELL:-s EXPORTED_FUNCTIONS=_DllGetClassObject,_DllCanUnloadNow,_malloc,_free"
  # getWasmTableEntry: the function-table accessor through which the binding calls method slots.
  "SHELL:-s EXPORTED_RUNTIME_METHODS=HEAPU8,HEAP32,HEAPU32,getWasmTableEntry")

# The page's own files sit beside the module, so the site directory is served as it is.
file(GLOB ZORVANE_WEB_PAGE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.html ${PROJECT_SOURCE_DIR}/web/*.js
     ${PROJECT_SOURCE_DIR}/web/*.css)
# The presets of zorvane-render, which the page offers too.
list(APPEND ZORVANE_WEB_PAGE_FILES ${PROJECT_SOURCE_DIR}/tools/zorvane-render/presets.txt)
set(ZORVANE_WEB_PAGE_OUTPUTS)
foreach(page_file ${ZORVANE_WEB_PAGE_FILES})
  get_filename_component(page_name ${page_file} NAME)
  add_custom_command(OUTPUT ${ZORVANE_WEB_SITE}/${page_name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${page_file} ${ZORVANE_WEB_SITE}/${page_name}
                     DEPENDS ${page_file} VERBATIM)
  list(APPEND ZORVANE_WEB_PAGE_OUTPUTS ${ZORVANE_WEB_SITE}/${page_name})
endforeach()
add_custom_target(zorvane_web_page ALL DEPENDS ${ZORVANE_WEB_PAGE_OUTPUTS})

# The WebGPU renderer's shaders, which web/gpu.js fetches from shaders/ beside it.
file(GLOB ZORVANE_WEB_SHADER_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/shaders/*.wgsl)
set(ZORVANE_WEB_SHADER_OUTPUTS)
foreach(shader_file ${ZORVANE_WEB_SHADER_FILES})
  get_filename_component(shader_name ${shader_file} NAME)
  add_custom_command(OUTPUT ${ZORVANE_WEB_SITE}/shaders/${shader_name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${shader_file} ${ZORVANE_WEB_SITE}/shaders/${shader_name}
                     DEPENDS ${shader_file} VERBATIM)
  list(APPEND ZORVANE_WEB_SHADER_OUTPUTS ${ZORVANE_WEB_SITE}/shaders/${shader_name})
endforeach()
add_custom_target(zorvane_web_shaders ALL DEPENDS ${ZORVANE_WEB_SHADER_OUTPUTS})
