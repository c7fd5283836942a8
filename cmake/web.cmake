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
option(ZORVANE_WEB_KERNEL_TESTS "Build the kernel tests for node" ON)

add_executable(zorvane_web ${ZORVANE_WEB_SOURCES})
# The portable row kernels and, unless ZORVANE_SIMD_KERNELS is off, the SIMD128 ones: the whole
# module then needs an engine with SIMD128 (Chromium and Node have it), since a module with any
# SIMD instruction does not load without.
include(${PROJECT_SOURCE_DIR}/cmake/ZorvaneKernels.cmake)
zorvane_add_kernel(zorvane_web src/kernels/portable.cpp)
if(ZORVANE_SIMD_KERNELS)
  zorvane_add_row_jobs(zorvane_web Simd128 TITLE SIMD128 FEATURES kFeatureSimd128 FLAGS -msimd128)
endif()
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

# Node takes the site's modules (the binding and the module emscripten writes) as ES modules, as
# browsers do: the site says so, for the versions of node that do not tell by the syntax
# (Debian 12's).
file(GENERATE OUTPUT ${ZORVANE_WEB_SITE}/package.json CONTENT "{\"type\": \"module\"}\n")

# The page's own files sit beside the module, so the site directory is served as it is.
file(GLOB ZORVANE_WEB_PAGE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.html ${PROJECT_SOURCE_DIR}/web/*.js
     ${PROJECT_SOURCE_DIR}/web/*.css)
# The presets of zorvane-render, which the page offers too.
list(APPEND ZORVANE_WEB_PAGE_FILES ${PROJECT_SOURCE_DIR}/tools/zorvane-render/presets.txt
     ${PROJECT_SOURCE_DIR}/tools/zorvane-render/defaults.txt)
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

# The web build's bench, run under node (scripts/bench with ZORVANE_BENCH_WEB=1): the same core
# and kernels as the page's module, linked with a small program that times a few renderers.
add_executable(zorvane_web_bench ${ZORVANE_WEB_SOURCES} bench/bench_web.cpp)
zorvane_add_kernel(zorvane_web_bench src/kernels/portable.cpp)
if(ZORVANE_SIMD_KERNELS)
  zorvane_add_row_jobs(zorvane_web_bench Simd128 TITLE SIMD128 FEATURES kFeatureSimd128 FLAGS -msimd128)
endif()
target_include_directories(zorvane_web_bench PRIVATE include src)
set_target_properties(zorvane_web_bench PROPERTIES OUTPUT_NAME zorvane-web-bench SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_compile_options(zorvane_web_bench PRIVATE -O2)
target_link_options(zorvane_web_bench PRIVATE -O2 "SHELL:-s ENVIRONMENT=node" "SHELL:-s SINGLE_FILE=1"
                    "SHELL:-s ALLOW_MEMORY_GROWTH=1")

# The kernel tests built for the web (run under node by scripts/test's web step): every kernel
# of the SIMD128 set against the portable one over random rows and whole frames in both
# arithmetics, as the native kernel tests do for the processor's sets, and the lattice's period
# on both sets.
if(ZORVANE_WEB_KERNEL_TESTS)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  include(${PROJECT_SOURCE_DIR}/cmake/ZorvaneGoogleTest.cmake)
  list(FILTER ZORVANE_WEB_SOURCES EXCLUDE REGEX "entry_posix")
  add_executable(zorvane_web_kernel_tests ${ZORVANE_WEB_SOURCES} tests/test_kernels.cpp tests/test_period.cpp
                 tests/support/test_main.cpp tests/support/test_support.cpp tests/support/reference.cpp
                 tests/support/mapped_surface.cpp)
  zorvane_add_kernel(zorvane_web_kernel_tests src/kernels/portable.cpp)
  if(ZORVANE_SIMD_KERNELS)
    zorvane_add_row_jobs(zorvane_web_kernel_tests Simd128 TITLE SIMD128 FEATURES kFeatureSimd128 FLAGS -msimd128)
  endif()
  target_include_directories(zorvane_web_kernel_tests PRIVATE include src tests/support ${ZORVANE_GENERATED_DIR})
  # The tests choose the arithmetic through the module's environment, as natively: the scalar one
  # by default, the packed one where a test asks for it.
  target_compile_definitions(zorvane_web_kernel_tests PRIVATE ZORVANE_WEB_READS_ENVIRONMENT=1)
  target_link_libraries(zorvane_web_kernel_tests PRIVATE GTest::gtest)
  set_target_properties(zorvane_web_kernel_tests PROPERTIES OUTPUT_NAME test-kernels SUFFIX ".js"
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_options(zorvane_web_kernel_tests PRIVATE "SHELL:-s ENVIRONMENT=node" "SHELL:-s SINGLE_FILE=1"
                      "SHELL:-s ALLOW_MEMORY_GROWTH=1" "SHELL:-s EXIT_RUNTIME=1")
endif()

# ---- The npm package `zorvane` ----------------------------------------------------------------
# The binding (web/zorvane.js and what it imports), the WebGPU objects (web/gpu.js), the module
# and its .wasm, the shaders and the declarations of web/package, assembled in npm/zorvane and
# packed by `npm pack` into zorvane-VERSION.tgz. The modules are the playground's own files.
find_program(ZORVANE_NPM npm DOC "npm, which packs the npm package")
set(ZORVANE_NPM_DIR ${CMAKE_BINARY_DIR}/npm/zorvane)
set(ZORVANE_NPM_TARBALL ${CMAKE_BINARY_DIR}/npm/zorvane-${PROJECT_VERSION}.tgz)
configure_file(${PROJECT_SOURCE_DIR}/web/package/package.json.in ${CMAKE_BINARY_DIR}/npm/package.json @ONLY)
file(GLOB ZORVANE_NPM_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/package/* ${PROJECT_SOURCE_DIR}/web/*.js)
if(NOT ZORVANE_NPM)
  message(STATUS "npm not found: the npm package is assembled in ${ZORVANE_NPM_DIR} but not packed")
  set(ZORVANE_NPM "")
endif()
add_custom_command(
  OUTPUT ${ZORVANE_NPM_TARBALL} ${ZORVANE_NPM_DIR}/package.json
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSITE_DIR=${ZORVANE_WEB_SITE}
          -DPACKAGE_DIR=${ZORVANE_NPM_DIR} -DPACKAGE_JSON=${CMAKE_BINARY_DIR}/npm/package.json
          -DOUT_DIR=${CMAKE_BINARY_DIR}/npm -DNPM=${ZORVANE_NPM} -P ${PROJECT_SOURCE_DIR}/cmake/npm_package.cmake
  DEPENDS zorvane_web zorvane_web_page zorvane_web_shaders ${ZORVANE_NPM_SOURCES} ${ZORVANE_WEB_SHADER_FILES}
          ${CMAKE_BINARY_DIR}/npm/package.json ${PROJECT_SOURCE_DIR}/cmake/npm_package.cmake
  COMMENT "The npm package zorvane-${PROJECT_VERSION}.tgz" VERBATIM)
add_custom_target(zorvane_npm_package ALL DEPENDS ${ZORVANE_NPM_TARBALL})
