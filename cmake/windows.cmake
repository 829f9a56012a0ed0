# The Windows build, cross-compiled (see cmake/mingw-w64-x86_64.cmake) and tested under Wine.
# Included from the root CMakeLists.txt when the target system is Windows.

# zlib ships as zlib1.dll beside the program; the program looks for it there only.
set(VORN_ZLIB_DLL_NAME "zlib1.dll")
find_file(VORN_ZLIB_DLL ${VORN_ZLIB_DLL_NAME} PATHS /usr/${VORN_MINGW_PREFIX}/lib
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT VORN_ZLIB_DLL)
  message(FATAL_ERROR "${VORN_ZLIB_DLL_NAME} not found (Debian package libz-mingw-w64-dev)")
endif()
# The program folder a Windows user gets: VornN64.exe with the DLL beside it.
configure_file(${VORN_ZLIB_DLL} ${CMAKE_BINARY_DIR}/${VORN_ZLIB_DLL_NAME} COPYONLY)

if(VORN_BUILD_TESTS)
  # The tests link zlib's static library for their reference checksums.
  find_library(ZLIB_LIBRARY NAMES libz.a)

  # GoogleTest from Debian's sources (package googletest), built with this compiler (here, before
  # the project's own warning flags).
  set(VORN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VORN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main)
    # Built once per build folder and seldom debugged: light optimisation, no debug information.
    target_compile_options(${lib} PRIVATE -O1 -g0)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()

# Tests run under Wine, in a prefix of the build's own; tools/test.sh starts its server.
set(VORN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix for the tests")
find_program(VORN_WINE wine)
if(VORN_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEDEBUG=-all WINEPREFIX=${VORN_WINEPREFIX} ${VORN_WINE})
endif()
