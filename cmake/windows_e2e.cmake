# The end-to-end suite against the Windows program: the suite built for the build machine
# (VORN_HOST_E2E, from a build of this tree there) starts VornN64.exe under Wine and expects
# the Windows forms: CR LF line ends in text, paths by drive letter.
set(VORN_HOST_E2E "" CACHE FILEPATH "vorn_e2e built for the build machine")
if(NOT VORN_HOST_E2E OR NOT VORN_WINE)
  message(STATUS "End-to-end suite under Wine: off (needs VORN_HOST_E2E and wine)")
  return()
endif()

set(VORN_E2E_TARGET ${CMAKE_BINARY_DIR}/e2e_target.txt)
set(VORN_E2E_RUNNER "")
foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
  string(APPEND VORN_E2E_RUNNER "runner=${word}\n")
endforeach()
file(GENERATE OUTPUT ${VORN_E2E_TARGET} CONTENT
  "program=$<TARGET_FILE:VornN64>
library=${CMAKE_BINARY_DIR}/${VORN_ZLIB_DLL_NAME}
${VORN_E2E_RUNNER}system=windows
drive-c=${VORN_WINEPREFIX}/drive_c
drive-h=${VORN_WINEPREFIX}/drive_h
")

add_executable(vorn_e2e_host IMPORTED)
set_target_properties(vorn_e2e_host PROPERTIES
  IMPORTED_LOCATION ${VORN_HOST_E2E}
  CROSSCOMPILING_EMULATOR "")
# Every run of the Windows program may fall back on drive C, which the runs share: they take
# turns (tools/test-windows.sh also keeps them apart from the unit tests, which take turns with
# drive C among themselves).
gtest_discover_tests(vorn_e2e_host DISCOVERY_MODE PRE_TEST TEST_PREFIX "wine."
  PROPERTIES ENVIRONMENT "VORN_E2E_TARGET=${VORN_E2E_TARGET}" RESOURCE_LOCK wine-drive-c)
