# zorvane_add_kernel(<target> <file> [NAME <set>] [FLAGS <flag>...])
#
# Compiles one row-kernel file into <target> with its own flags, so that an instruction set is
# enabled for that file only and the rest of the module runs on any processor of its family.
# With NAME (e.g. SSE2) the target gets ZORVANE_KERNELS_<set> defined, which puts the file's
# installer into the kernel table; when the compiler refuses a flag (another processor family)
# the file is left out and the table keeps the portable kernels.
#
# Kernel files are optimised at -O3 in optimised builds: they are the inner loops. On 32-bit x86
# a file with instruction-set flags also realigns its stack, because a 32-bit Windows host may
# call in with a stack aligned to 4 bytes only, and wide-register spills need 16 or 32.
include(CheckCXXCompilerFlag)

function(zorvane_add_kernel target file)
  cmake_parse_arguments(KERNEL "" "NAME" "FLAGS" ${ARGN})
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
  endif()
  list(APPEND options $<$<NOT:$<CONFIG:Debug>>:-O3>)
  target_sources(${target} PRIVATE ${file})
  set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${options}")
  if(KERNEL_NAME)
    target_compile_definitions(${target} PRIVATE ZORVANE_KERNELS_${KERNEL_NAME})
  endif()
endfunction()
