# GoogleTest is built from its sources with the build's own compiler and flags (the cross builds,
# the sanitizers and the WebAssembly kernel tests need that). Debian's googletest package puts them
# in <prefix>/src/googletest beside the host's CMake; -DZORVANE_GOOGLETEST_SOURCE_DIR=... names
# another tree.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
get_filename_component(host_prefix ${CMAKE_COMMAND} DIRECTORY)
get_filename_component(host_prefix ${host_prefix} DIRECTORY)
set(googletest_candidates)
foreach(prefix IN LISTS CMAKE_SYSTEM_PREFIX_PATH host_prefix)
  list(APPEND googletest_candidates ${prefix}/src/googletest)
endforeach()
find_path(ZORVANE_GOOGLETEST_SOURCE_DIR NAMES googletest/include/gtest/gtest.h PATHS ${googletest_candidates}
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "GoogleTest's source tree" REQUIRED)
add_subdirectory(${ZORVANE_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
