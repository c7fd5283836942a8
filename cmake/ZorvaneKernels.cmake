# zorvane_add_kernel(<target> <file> [SET <Name> TITLE <title> FEATURES <bits> [NOT_AT_LOAD]]
#                    [FLAGS <flag>...])
# zorvane_add_row_jobs(<target> <Name> TITLE <title> FEATURES <bits> [FLAGS <flag>...])
#
# zorvane_add_kernel compiles one row-kernel file into <target> with its own flags, so that an
# instruction set is enabled for that file only and the rest of the module runs on any processor
# of its family. With SET the file defines Install<Name>Kernels (in zorvane::kernels), and the
# set goes into the target's kernel table (src/kernels/kernel_table.cpp, from the list this
# writes: kernel_sets.inc) under its title, needing the platform::InstructionSet bits <bits>
# (e.g. kFeatureSse2), chosen at load unless NOT_AT_LOAD. Sets go into the table in the order of
# the calls: order them by increasing width. When the compiler refuses a flag (another processor
# family) the file is left out and the table keeps the portable kernels.
#
# zorvane_add_row_jobs is the same for a set of row jobs over a vector policy: it writes the
# set's installer file (the row jobs of src/kernels/row_jobs.h over <Name>Lanes, from
# src/kernels/lanes_<name>.h) and adds it as above. A new vector width is its policy header,
# this one line and its feature bit.
#
# Kernel files are optimised at -O3 in optimised builds: they are the inner loops. On 32-bit x86
# a file with instruction-set flags also realigns its stack, because a 32-bit Windows host may
# call in with a stack aligned to 4 bytes only, and wide-register spills need 16 or 32, and it
# lets inlining grow the stack frames further (see below).
# Every file with flags is listed in the global property ZORVANE_FLAGGED_KERNELS (its flags in
# ZORVANE_KERNEL_FLAGS:<file>), for the test that reads their symbols.
include(CheckCXXCompilerFlag)

function(zorvane_add_kernel target file)
  cmake_parse_arguments(KERNEL "NOT_AT_LOAD" "SET;TITLE;FEATURES" "FLAGS" ${ARGN})
  # The target's list of sets, written once the whole configuration has added its sets.
  get_property(listed TARGET ${target} PROPERTY ZORVANE_KERNEL_SETS_DIR SET)
  if(NOT listed)
    set(dir ${CMAKE_BINARY_DIR}/generated/kernel_sets/${target})
    set_property(TARGET ${target} PROPERTY ZORVANE_KERNEL_SETS_DIR ${dir})
    set_property(TARGET ${target} PROPERTY ZORVANE_KERNEL_SETS "")
    file(GENERATE OUTPUT ${dir}/kernel_sets.inc
         CONTENT "// The kernel sets of this target, written by cmake/ZorvaneKernels.cmake.\n$<JOIN:$<TARGET_PROPERTY:${target},ZORVANE_KERNEL_SETS>,\n>\n")
    target_include_directories(${target} PRIVATE ${dir})
  endif()
  set(options ${KERNEL_FLAGS})
  foreach(flag IN LISTS KERNEL_FLAGS)
    string(MAKE_C_IDENTIFIER "zorvane_cxx_accepts${flag}" accepted)
    check_cxx_compiler_flag(${flag} ${accepted})
    if(NOT ${accepted})
      message(STATUS "Row kernels: ${file} left out (the compiler refuses ${flag})")
      return()
    endif()
  endforeach()
  if(KERNEL_FLAGS AND NOT EMSCRIPTEN AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86")
    list(APPEND options -mstackrealign)
    # With 8 vector and 7 general registers the row jobs' frames are large (spills), and GCC's
    # limit on how far inlining may grow a frame (1000 %) then keeps the row walk of the 8-bit
    # scanline pass out of line, reading its lambdas' captures through memory: 1.14 to 1.2
    # times the time of that row. The 64-bit build inlines it under the default limit.
    # Shrinking live ranges before register allocation spills less there: the 8-bit colour rows
    # 1.04 to 1.1 times as fast under Wine, the others 0.97 to 1.04.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      list(APPEND options --param=large-stack-frame-growth=10000 -flive-range-shrinkage)
    endif()
  endif()
  if(KERNEL_FLAGS)
    get_filename_component(path ${file} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY ZORVANE_FLAGGED_KERNELS ${path})
    set_property(GLOBAL PROPERTY ZORVANE_KERNEL_FLAGS:${path} ${options})
  endif()
  list(APPEND options $<$<NOT:$<CONFIG:Debug>>:-O3>)
  target_sources(${target} PRIVATE ${file})
  set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${options}")

  if(KERNEL_SET)
    if(KERNEL_NOT_AT_LOAD)
      set(at_load false)
    else()
      set(at_load true)
    endif()
    set_property(TARGET ${target} APPEND PROPERTY ZORVANE_KERNEL_SETS
                 "ZORVANE_KERNEL_SET(${KERNEL_SET}, \"${KERNEL_TITLE}\", ${KERNEL_FEATURES}, ${at_load})")
  endif()
endfunction()

function(zorvane_add_row_jobs target name)
  cmake_parse_arguments(JOBS "" "TITLE;FEATURES" "FLAGS" ${ARGN})
  string(TOLOWER ${name} lower)
  set(file ${CMAKE_BINARY_DIR}/generated/kernels/row_jobs_${lower}.cpp)
  file(CONFIGURE OUTPUT ${file} @ONLY CONTENT
"// ${JOBS_TITLE} row kernels: the row jobs over ${name}Lanes. Written by cmake/ZorvaneKernels.cmake.
#include \"kernels/kernel_sets.h\"
#include \"kernels/lanes_${lower}.h\"
#include \"kernels/row_jobs.h\"

namespace zorvane::kernels {

void Install${name}Kernels(RowKernels& table) { InstallRowJobs<${name}Lanes>(table); }

} // namespace zorvane::kernels
")
  zorvane_add_kernel(${target} ${file} SET ${name} TITLE "${JOBS_TITLE}" FEATURES ${JOBS_FEATURES} FLAGS ${JOBS_FLAGS})
endfunction()
