# Configures, builds and runs the consumer project in WORK_DIR, getting
# fpbench in the way MODE names (see CMakeLists.txt beside this script). For
# MODE package the fpbench build in FPBENCH_BINARY_DIR is first installed into
# WORK_DIR/prefix.
#
# MODE pkgconfig installs it too and compiles main.cpp alone with the flags
# that pkg-config reads from the installed fpbench.pc. CXX_STANDARD is the
# consumer's C++ level.
#
#   cmake -DMODE=... -DFPBENCH_SOURCE_DIR=... -DFPBENCH_BINARY_DIR=... -DWORK_DIR=...
#         -DGENERATOR=... -DCXX_COMPILER=... -DCONFIG=... -DCXX_STANDARD=17
#         [-DCXX_FLAGS=...] -P run_consumer.cmake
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
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_CXX_STANDARD=${CXX_STANDARD})
if(CXX_FLAGS)
  list(APPEND configure_options "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
endif()

if(MODE STREQUAL "package" OR MODE STREQUAL "pkgconfig")
  set(install_options)
  if(CONFIG)
    set(install_options --config ${CONFIG})
  endif()
  run(${CMAKE_COMMAND} --install ${FPBENCH_BINARY_DIR} --prefix ${WORK_DIR}/prefix ${install_options})
  list(APPEND configure_options -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
endif()

get_filename_component(consumer_dir ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)

if(MODE STREQUAL "pkgconfig")
  file(GLOB_RECURSE pc_file ${WORK_DIR}/prefix/*/pkgconfig/fpbench.pc)
  if(NOT pc_file)
    message(FATAL_ERROR "consumer (pkgconfig): no fpbench.pc installed under ${WORK_DIR}/prefix")
  endif()
  get_filename_component(pc_dir ${pc_file} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  execute_process(COMMAND pkg-config --cflags --libs fpbench OUTPUT_VARIABLE pc_flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "consumer (pkgconfig): pkg-config --cflags --libs fpbench failed")
  endif()
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")
  file(MAKE_DIRECTORY ${WORK_DIR}/build)
  run(${CXX_COMPILER} -std=c++${CXX_STANDARD} ${extra_flags} ${consumer_dir}/main.cpp ${pc_flags}
      -o ${WORK_DIR}/build/consumer)
  run(${WORK_DIR}/build/consumer)
  return()
endif()

run(${CMAKE_COMMAND} -S ${consumer_dir} -B ${WORK_DIR}/build -G ${GENERATOR} ${configure_options})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
