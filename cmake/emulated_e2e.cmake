# The end-to-end suite against a Linux program of another processor (the ARM64 build): the suite
# built for the build machine (VORN_HOST_E2E, from a build of this tree there) starts the program
# and its build without zlib through the cross-compiling emulator (qemu-user).
set(VORN_HOST_E2E "" CACHE FILEPATH "vorn_e2e built for the build machine")
if(NOT VORN_HOST_E2E OR NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "End-to-end suite under the emulator: off (needs VORN_HOST_E2E and an emulator)")
  return()
endif()

set(VORN_E2E_TARGET ${CMAKE_BINARY_DIR}/e2e_target.txt)
set(VORN_E2E_RUNNER "")
foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
  string(APPEND VORN_E2E_RUNNER "runner=${word}\n")
endforeach()
file(GENERATE OUTPUT ${VORN_E2E_TARGET} CONTENT
  "program=$<TARGET_FILE:VornN64>
program-nozlib=$<TARGET_FILE:VornN64_nozlib>
${VORN_E2E_RUNNER}")

add_executable(vorn_e2e_host IMPORTED)
set_target_properties(vorn_e2e_host PROPERTIES
  IMPORTED_LOCATION ${VORN_HOST_E2E}
  CROSSCOMPILING_EMULATOR "")
gtest_discover_tests(vorn_e2e_host DISCOVERY_MODE PRE_TEST TEST_PREFIX "emulated."
  PROPERTIES ENVIRONMENT "VORN_E2E_TARGET=${VORN_E2E_TARGET};VORN_WORKERS=2")
