# cmake -DDIR=folder -DEXPECTED="a;b" -P check-folder.cmake: fails unless the
# folder holds exactly the files named (no simulator beside the product).
file(GLOB entries RELATIVE ${DIR} ${DIR}/*)
list(SORT entries)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "FAIL: ${DIR}: expected exactly '${expected}', found '${entries}'")
endif()
message(STATUS "${DIR}: ${entries}")
