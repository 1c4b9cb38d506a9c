# Configures, builds and runs the consumer project in WORK_DIR, getting
# fpbench in the way MODE names (see CMakeLists.txt beside this script). For
# MODE package the fpbench build in FPBENCH_BINARY_DIR is first installed into
# WORK_DIR/prefix.
#
#   cmake -DMODE=... -DFPBENCH_SOURCE_DIR=... -DFPBENCH_BINARY_DIR=... -DWORK_DIR=...
#         -DGENERATOR=... -DCXX_COMPILER=... -DCONFIG=... [-DCXX_FLAGS=...]
#         -P run_consumer.cmake
cmake_minimum_required(VERSION 3.21)

function(run)
  string(REPLACE ";" " " shown "${ARGN}")
  message(STATUS "consumer (${MODE}): ${shown}")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "consumer (${MODE}): failed with status ${status}: ${shown}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(configure_options
  -DFPBENCH_CONSUMER_MODE=${MODE}
  -DFPBENCH_SOURCE_DIR=${FPBENCH_SOURCE_DIR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
if(CXX_FLAGS)
  list(APPEND configure_options "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
endif()

if(MODE STREQUAL "package")
  set(install_options)
  if(CONFIG)
    set(install_options --config ${CONFIG})
  endif()
  run(${CMAKE_COMMAND} --install ${FPBENCH_BINARY_DIR} --prefix ${WORK_DIR}/prefix ${install_options})
  list(APPEND configure_options -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
endif()

get_filename_component(consumer_dir ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
run(${CMAKE_COMMAND} -S ${consumer_dir} -B ${WORK_DIR}/build -G ${GENERATOR} ${configure_options})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
