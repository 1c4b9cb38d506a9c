# Compiles a one-line source that includes HEADER against the include
# directories INCLUDE_DIRS ("|"-separated: a layer target's own), and checks
# EXPECT: "compiles", or "fails" because the header is not found.
#
#   cmake -DCOMPILER=... -DINCLUDE_DIRS=a|b -DHEADER=harness/measurement.h
#         -DEXPECT=fails -DWORK_DIR=... -P check_include.cmake
cmake_minimum_required(VERSION 3.21)

string(REPLACE "|" ";" include_dirs "${INCLUDE_DIRS}")
set(include_options)
foreach(dir IN LISTS include_dirs)
  list(APPEND include_options -I${dir})
endforeach()

# The probe lies in the build tree, where no layer's folder is beside it.
file(MAKE_DIRECTORY ${WORK_DIR})
string(MAKE_C_IDENTIFIER "${HEADER}" probe_name)
set(probe ${WORK_DIR}/${probe_name}.cpp)
file(WRITE ${probe} "#include \"${HEADER}\"\n")

execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${include_options} ${probe}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)

if(EXPECT STREQUAL "compiles")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "\"${HEADER}\" should compile with ${INCLUDE_DIRS}, but:\n${output}")
  endif()
elseif(EXPECT STREQUAL "fails")
  if(status EQUAL 0)
    message(FATAL_ERROR "\"${HEADER}\" compiled with ${INCLUDE_DIRS}: the layer can reach it")
  endif()
  string(FIND "${output}" "${HEADER}" named)
  if(named EQUAL -1 OR NOT output MATCHES "No such file|not found")
    message(FATAL_ERROR "\"${HEADER}\" failed to compile for another reason than not being found:\n${output}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be compiles or fails, not '${EXPECT}'")
endif()
message(STATUS "\"${HEADER}\" ${EXPECT} with ${INCLUDE_DIRS}")
