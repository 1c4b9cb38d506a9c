# Fails when an object file's code names an SSE, AVX or MMX register or the
# SSE control register: the converters compiled for general registers alone
# must hold to that in the fuzz build too.
#
#   cmake -DOBJDUMP=objdump -DOBJECTS="a.o;b.o" -DSTAMP=file -P check_general_regs.cmake
#
# STAMP is written when every object passes.
set(found "")
foreach(object ${OBJECTS})
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]*(%[xyz]?mm[0-9]|mxcsr)[^\n]*" hits "${listing}")
  if(hits)
    list(LENGTH hits count)
    list(SUBLIST hits 0 5 shown)
    list(JOIN shown "\n  " shown)
    string(APPEND found "${object}: ${count} instructions, among them\n  ${shown}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "code compiled for general registers alone uses SSE/MMX registers:\n${found}")
endif()
file(WRITE ${STAMP} "")
