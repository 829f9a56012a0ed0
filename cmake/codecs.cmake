# The compression libraries behind 7z's methods and ZIP's LZMA, zstd and BZip2 members, as the
# imported targets vorn::lzma, vorn::zstd and vorn::bz2, and the XML parser of Logiqx DAT lists
# as vorn::pugixml; and libgcrypt, whose SHA-1 checks images against DAT lists, as vorn::gcrypt.
# Included from the root CMakeLists.txt. This machine's come from the system (Debian's
# liblzma-dev, libzstd-dev, libbz2-dev, libpugixml-dev, libgcrypt20-dev); the Windows program
# links static builds: of the first four, those tools/build-windows-libs.sh makes from Debian's
# sources, found under VORN_WINDOWS_LIBS; of libgcrypt and libgpg-error, Debian's own MinGW
# builds (libgcrypt-mingw-w64-dev, libgpg-error-mingw-w64-dev).

if(WIN32)
  set(VORN_WINDOWS_LIBS ${CMAKE_SOURCE_DIR}/build-win-libs/prefix CACHE PATH
    "Prefix (include/, lib/) of liblzma, libzstd, libbz2 and pugixml built for Windows")
  foreach(name lzma zstd bz2 pugixml)
    # Explicit paths: the toolchain file confines find_library to the MinGW sysroot.
    set(archive ${VORN_WINDOWS_LIBS}/lib/lib${name}.a)
    if(NOT EXISTS ${archive})
      message(FATAL_ERROR "${archive} not found (tools/build-windows-libs.sh builds it)")
    endif()
    add_library(vorn::${name} STATIC IMPORTED)
    set_target_properties(vorn::${name} PROPERTIES
      IMPORTED_LOCATION ${archive}
      INTERFACE_INCLUDE_DIRECTORIES ${VORN_WINDOWS_LIBS}/include)
  endforeach()
  # lzma.h's switch for a static liblzma (without it, compilers other than GCC would expect its
  # functions imported from a DLL).
  set_target_properties(vorn::lzma PROPERTIES INTERFACE_COMPILE_DEFINITIONS LZMA_API_STATIC)

  # From the MinGW sysroot, to which the toolchain file confines the search. libgpg-error's own
  # package lists Winsock as what its static library needs besides the default system libraries.
  find_path(VORN_GCRYPT_INCLUDE_DIR gcrypt.h)
  find_library(VORN_GCRYPT_LIBRARY NAMES libgcrypt.a)
  find_library(VORN_GPG_ERROR_LIBRARY NAMES libgpg-error.a)
  if(NOT VORN_GCRYPT_INCLUDE_DIR OR NOT VORN_GCRYPT_LIBRARY OR NOT VORN_GPG_ERROR_LIBRARY)
    message(FATAL_ERROR "libgcrypt's or libgpg-error's static library for Windows not found "
      "(Debian packages libgcrypt-mingw-w64-dev, libgpg-error-mingw-w64-dev)")
  endif()
  add_library(vorn::gcrypt STATIC IMPORTED)
  set_target_properties(vorn::gcrypt PROPERTIES
    IMPORTED_LOCATION ${VORN_GCRYPT_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${VORN_GCRYPT_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "${VORN_GPG_ERROR_LIBRARY};ws2_32")
  return()
endif()

find_package(LibLZMA REQUIRED)
add_library(vorn::lzma INTERFACE IMPORTED)
target_link_libraries(vorn::lzma INTERFACE LibLZMA::LibLZMA)

find_package(BZip2 REQUIRED)
add_library(vorn::bz2 INTERFACE IMPORTED)
target_link_libraries(vorn::bz2 INTERFACE BZip2::BZip2)

# CMake has no find module for zstd: its header and library are looked for directly.
find_path(VORN_ZSTD_INCLUDE_DIR zstd.h)
find_library(VORN_ZSTD_LIBRARY zstd)
if(NOT VORN_ZSTD_INCLUDE_DIR OR NOT VORN_ZSTD_LIBRARY)
  message(FATAL_ERROR "libzstd not found (Debian package libzstd-dev)")
endif()
add_library(vorn::zstd UNKNOWN IMPORTED)
set_target_properties(vorn::zstd PROPERTIES
  IMPORTED_LOCATION ${VORN_ZSTD_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${VORN_ZSTD_INCLUDE_DIR})

# Debian's libpugixml-dev installs pugixml's own CMake package. Its static library (built as
# position-independent code) is linked in: unlike the codec libraries, pugixml's shared library
# is not on every Debian system, and the program should need nothing more than it did.
find_package(pugixml CONFIG)
if(NOT pugixml_FOUND OR NOT TARGET pugixml::static)
  message(FATAL_ERROR "pugixml's static library not found (Debian package libpugixml-dev)")
endif()
add_library(vorn::pugixml INTERFACE IMPORTED)
target_link_libraries(vorn::pugixml INTERFACE pugixml::static)

# libgcrypt has no CMake package: its header and library are looked for directly. Its shared
# library is on every Debian system (APT's own library needs it); libgpg-error comes with it.
find_path(VORN_GCRYPT_INCLUDE_DIR gcrypt.h)
find_library(VORN_GCRYPT_LIBRARY gcrypt)
if(NOT VORN_GCRYPT_INCLUDE_DIR OR NOT VORN_GCRYPT_LIBRARY)
  message(FATAL_ERROR "libgcrypt not found (Debian package libgcrypt20-dev)")
endif()
add_library(vorn::gcrypt UNKNOWN IMPORTED)
set_target_properties(vorn::gcrypt PROPERTIES
  IMPORTED_LOCATION ${VORN_GCRYPT_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${VORN_GCRYPT_INCLUDE_DIR})
