# What `cmake --install` puts where, and the package CPack makes of it: on Linux a Debian
# package of the installed tool, on Windows (the cross build) a .zip of the program folder.
# Included at the end of the root CMakeLists.txt. Only the program is installed: the tests, the
# benchmarks and the build's own tools (make_sample, embed_catalogue) have no install rules.
include(GNUInstallDirs)

# The version as the packages spell it. Debian's has no spaces and sorts below the project
# version while there is a suffix: "0.999.9" with "a BETA" is 0.999.9~a~beta, so that the
# release without a suffix replaces it. The zip's name keeps the version text as printed.
string(TOLOWER "${VORN_VERSION_SUFFIX}" suffix)
string(REGEX REPLACE "[^a-z0-9.+]+" "~" suffix "${suffix}")
string(REGEX REPLACE "^~|~$" "" suffix "${suffix}")
set(VORN_DEBIAN_VERSION ${PROJECT_VERSION})
if(suffix)
  string(APPEND VORN_DEBIAN_VERSION "~${suffix}")
endif()
string(REGEX REPLACE "[^A-Za-z0-9.+]+" "-" VORN_FILE_VERSION
       "${PROJECT_VERSION}${VORN_VERSION_SUFFIX}")

set(CPACK_PACKAGE_NAME VornN64)
set(CPACK_PACKAGE_VENDOR "The VornN64 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Nintendo 64 cartridge image collection tool")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The program folder a Windows user gets: the program with zlib's DLL beside it.
  install(TARGETS VornN64 RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/${VORN_ZLIB_DLL_NAME} LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_VERSION ${VORN_FILE_VERSION})
  set(CPACK_PACKAGE_FILE_NAME VornN64-${VORN_FILE_VERSION}-windows-x64)
else()
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/vornn64)
  # The lower-case name and the completion's second name are links, made here and installed as
  # links.
  set(links ${CMAKE_BINARY_DIR}/install-links)
  file(MAKE_DIRECTORY ${links})
  file(CREATE_LINK VornN64 ${links}/vornn64 SYMBOLIC)
  file(CREATE_LINK vornn64 ${links}/VornN64.completion SYMBOLIC)
  install(TARGETS VornN64 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${links}/vornn64 DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES sample/VornInfo.cfg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/vornn64)
  install(FILES data/vornn64.bash-completion RENAME vornn64
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
  install(FILES ${links}/VornN64.completion RENAME VornN64
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
  install(FILES README.md LICENSE DESTINATION ${doc_dir})
  # Manual pages are installed compressed, as Debian's are (gzip -n: no name or time inside, so
  # the same page makes the same file).
  set(man_page ${CMAKE_BINARY_DIR}/vornn64.1)
  add_custom_command(
    OUTPUT ${man_page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/vornn64.1 ${man_page}
    COMMAND gzip -9nf ${man_page}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/vornn64.1
    COMMENT "Compressing the manual page")
  add_custom_target(vornn64_man_page ALL DEPENDS ${man_page}.gz)
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_VERSION ${VORN_DEBIAN_VERSION})
  set(CPACK_DEBIAN_PACKAGE_NAME vornn64)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The VornN64 developers")
  # Lines of at most 80 columns, as Debian's control files want them.
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "VornN64 brings order to a collection of Nintendo 64 cartridge images. Started"
    "in the folder that holds the collection, it recognises each image (plain, in"
    "any of the three byte orders, or packed in ZIP, 7z, gzip or RAR 2.x) by its"
    "CRC-32, against a built-in catalogue of known dumps or against DAT lists. It"
    "then lists what the collection has and lacks, gives the images their"
    "catalogue names, sorts them into group folders, or lists unknown images."
    "No run replaces or deletes a file.")
  # dpkg-shlibdeps finds the libraries the program links; zlib, which it loads when it starts,
  # is named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS zlib1g)
endif()

include(CPack)
