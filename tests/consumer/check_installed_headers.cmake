# Installs the fpbench build in FPBENCH_BINARY_DIR into WORK_DIR/prefix,
# checks that include/fpbench holds exactly the headers named in EXPECTED
# ("|"-separated), and compiles each alone with COMPILER as C++17 with
# -Wpedantic and every warning an error.
#
#   cmake -DFPBENCH_BINARY_DIR=... -DWORK_DIR=... -DCOMPILER=... -DCONFIG=...
#         -DEXPECTED=a.h|b.h -P check_installed_headers.cmake
cmake_minimum_required(VERSION 3.21)

file(REMOVE_RECURSE ${WORK_DIR})
set(install_options)
if(CONFIG)
  set(install_options --config ${CONFIG})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${FPBENCH_BINARY_DIR} --prefix ${WORK_DIR}/prefix ${install_options}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing into ${WORK_DIR}/prefix failed")
endif()

file(GLOB_RECURSE installed RELATIVE ${WORK_DIR}/prefix/include/fpbench ${WORK_DIR}/prefix/include/fpbench/*)
string(REPLACE "|" ";" expected "${EXPECTED}")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed headers: ${installed}; expected: ${expected}")
endif()

set(failures 0)
foreach(header IN LISTS installed)
  set(probe ${WORK_DIR}/probe.cpp)
  file(WRITE ${probe} "#include <fpbench/${header}>\n")
  execute_process(COMMAND ${COMPILER} -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only
                          -I${WORK_DIR}/prefix/include ${probe}
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(status EQUAL 0)
    message(STATUS "<fpbench/${header}> compiles alone as C++17")
  else()
    message(SEND_ERROR "<fpbench/${header}> does not compile alone as C++17 with -Wpedantic:\n${errors}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} installed headers do not compile alone")
endif()
