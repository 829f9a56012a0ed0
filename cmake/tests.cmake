# The test suites, their support library, the benchmarks and the timing tool: what a build with
# VORN_BUILD_TESTS (on by default) adds to the program. Included from the root CMakeLists.txt.

if(WIN32)
  set(VORN_ABSENT_ZLIB_DEFAULT "zlib-vorn-absent.dll")
else()
  set(VORN_ABSENT_ZLIB_DEFAULT "libz-vorn-absent.so.0")
endif()

# A second build of the program looks for a library that does not exist, so the end-to-end tests
# can see a run without zlib.
set(VORN_ABSENT_ZLIB_NAME ${VORN_ABSENT_ZLIB_DEFAULT} CACHE STRING
  "Library name for the no-zlib build")
vorn_program(VornN64_nozlib ${VORN_ABSENT_ZLIB_NAME})

if(NOT TARGET GTest::gtest)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
# zlib's own crc32 is the tests' and the benchmark's reference checksum.
find_package(ZLIB REQUIRED)
file(GLOB_RECURSE VORN_SUPPORT_SOURCES CONFIGURE_DEPENDS tests/support/*.cc)
list(FILTER VORN_SUPPORT_SOURCES EXCLUDE REGEX "${VORN_OTHER_SYSTEM}")
# The support's own tests run with the unit tests (in the library, nothing would link them in).
set(VORN_SUPPORT_TEST_SOURCES ${VORN_SUPPORT_SOURCES})
list(FILTER VORN_SUPPORT_TEST_SOURCES INCLUDE REGEX "_test\\.cc$")
list(FILTER VORN_SUPPORT_SOURCES EXCLUDE REGEX "_test\\.cc$")
add_library(vorn_test_support STATIC ${VORN_SUPPORT_SOURCES})
target_include_directories(vorn_test_support PUBLIC tests)
target_link_libraries(vorn_test_support PUBLIC vorn GTest::gtest ZLIB::ZLIB)
target_compile_definitions(vorn_test_support PUBLIC
  VORN_BINARY="$<TARGET_FILE:VornN64>"
  VORN_NOZLIB_BINARY="$<TARGET_FILE:VornN64_nozlib>"
  VORN_ZLIB_NAME="${VORN_ZLIB_NAME}"
  VORN_CATALOGUE_ROWS="${VORN_CATALOGUE_ROWS}"
  VORN_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
# gtest's EXPECT macros behind a bare if trip GCC's dangling-else warning.
target_compile_options(vorn_test_support PUBLIC -Wno-dangling-else)
# The tests' own code is macro-heavy and quick to run: without optimisation and debug
# information it builds in a third of the time (the library keeps the build type's flags, and
# the tests run no slower), and GoogleTest's header is parsed once for all test targets.
set(VORN_TEST_CODE_FLAGS "-O0 -g0" CACHE STRING
  "Compiler flags for the tests' own code (empty: the build type's)")
option(VORN_TEST_UNITY_BUILD "Compile the tests' own sources in batches of eight" ON)
separate_arguments(VORN_TEST_CODE_FLAG_LIST UNIX_COMMAND "${VORN_TEST_CODE_FLAGS}")
function(vorn_test_code target)
  target_compile_options(${target} PRIVATE ${VORN_TEST_CODE_FLAG_LIST})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${VORN_TEST_UNITY_BUILD}
                                             UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Optimising, GCC 12 reports false overruns inside std::string's concatenation (GCC bug
    # 105651).
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
  if(target STREQUAL "vorn_test_support")
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector>)
  else()
    target_precompile_headers(${target} REUSE_FROM vorn_test_support)
  endif()
endfunction()
vorn_test_code(vorn_test_support)

# CTest runs every test of a test program in a process of its own, unless VORN_TEST_SHARDS is
# set: then the program runs as that many shards, each a whole process running its share of
# the tests. Where a start is costly (under Wine, a fifth of a second; under the sanitizers, the
# runtime's set-up and its leak check at exit) shards take half the time or less. Cross builds
# default to three.
if(CMAKE_CROSSCOMPILING)
  set(VORN_TEST_SHARDS_DEFAULT 3)
else()
  set(VORN_TEST_SHARDS_DEFAULT 0)
endif()
set(VORN_TEST_SHARDS ${VORN_TEST_SHARDS_DEFAULT} CACHE STRING
  "Run each test program as this many shards (0: one process per test)")
# vorn_add_tests(TARGET SUFFIX ENVIRONMENT): the tests of TARGET, each name ending in SUFFIX,
# run with ENVIRONMENT (a list of NAME=VALUE).
function(vorn_add_tests target suffix environment)
  if(VORN_TEST_SHARDS GREATER 0)
    math(EXPR last "${VORN_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(name ${target}.shard${shard}${suffix})
      add_test(NAME ${name} COMMAND ${target})
      set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "${environment};GTEST_TOTAL_SHARDS=${VORN_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_SUFFIX "${suffix}"
      PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()

# The unit tests, beside the code they test.
file(GLOB_RECURSE VORN_TEST_SOURCES CONFIGURE_DEPENDS src/*_test.cc)
list(FILTER VORN_TEST_SOURCES EXCLUDE REGEX "${VORN_OTHER_SYSTEM}")
add_executable(vorn_tests ${VORN_TEST_SOURCES} ${VORN_SUPPORT_TEST_SOURCES})
target_link_libraries(vorn_tests PRIVATE vorn_test_support GTest::gtest_main)
vorn_test_code(vorn_tests)
vorn_add_tests(vorn_tests "" "")

# The end-to-end suite runs the built program in fresh folders: on this machine's build it
# runs its own program; see cmake/windows_e2e.cmake for the Windows program under Wine and
# cmake/emulated_e2e.cmake for a Linux program of another processor under qemu-user.
if(NOT CMAKE_CROSSCOMPILING)
  file(GLOB VORN_E2E_SOURCES CONFIGURE_DEPENDS tests/e2e/*.cc)
  add_executable(vorn_e2e ${VORN_E2E_SOURCES})
  target_link_libraries(vorn_e2e PRIVATE vorn_test_support GTest::gtest_main)
  vorn_test_code(vorn_e2e)
  add_dependencies(vorn_e2e VornN64 VornN64_nozlib)
  # The runs start read-ahead threads even on a single processor, and run once more without any,
  # so that both ways are held to the same expected output.
  vorn_add_tests(vorn_e2e "" "VORN_WORKERS=2")
  vorn_add_tests(vorn_e2e ".one_thread" "VORN_WORKERS=0")
  # The bash completion, checked against the program's usage screen and the manual page.
  add_test(NAME BashCompletion COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/completion_test.sh
                                        $<TARGET_FILE:VornN64>)
elseif(WIN32)
  include(cmake/windows_e2e.cmake)
else()
  include(cmake/emulated_e2e.cmake)
endif()

find_package(benchmark QUIET)
if(benchmark_FOUND)
  file(GLOB VORN_BENCH_SOURCES CONFIGURE_DEPENDS bench/*.cc)
  if(VORN_BENCH_SOURCES)
    add_executable(vorn_bench ${VORN_BENCH_SOURCES})
    target_link_libraries(vorn_bench PRIVATE vorn benchmark::benchmark ZLIB::ZLIB)
    target_compile_definitions(vorn_bench PRIVATE VORN_BENCH_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  endif()
endif()

# One RAR member extracted with the program's reader, for timing against other extractors (a
# tool of the build machine: a cross build leaves it out).
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(rar_extract tools/rar_extract.cc)
  target_link_libraries(rar_extract PRIVATE vorn)
endif()
