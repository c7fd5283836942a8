# ZORVANE_PYTHON: the Python 3 that runs the build's scripts (man pages, the interface check)
# and the tests of the Python binding. With the tests it must have NumPy, so the first python3
# on PATH that imports numpy is taken (another python3 earlier on PATH may lack it); without
# them, the first python3. -DZORVANE_PYTHON=... names one.
function(zorvane_python_imports_numpy result candidate)
  execute_process(COMMAND ${candidate} -c "import numpy" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(ZORVANE_BUILD_TESTS)
  find_program(ZORVANE_PYTHON NAMES python3 VALIDATOR zorvane_python_imports_numpy
               DOC "The Python that runs the build's scripts and the tests (with NumPy)" REQUIRED)
else()
  find_program(ZORVANE_PYTHON NAMES python3 DOC "The Python that runs the build's scripts" REQUIRED)
endif()
