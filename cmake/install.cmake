# What `cmake --install` puts in place, and the packages CPack makes of it
# (tools/package.sh builds and tries them). Only the program and what a user reads or runs
# beside it are installed: no test, fuzz target or benchmark has an install rule.
#
#   POSIX:    bin/talvo, share/man/man1/talvo.1.gz, share/doc/talvo/{guide.ja.md,guide.ja.html,
#             LICENSE,examples/{sample.csv,add-check-digits.sh}}; for the .deb, copyright and
#             changelog.Debian.gz in place of LICENSE, share/lintian/overrides/talvo and
#             share/doc-base/talvo-guide-ja
#   Windows:  talvo.exe, guide.ja.md, guide.ja.html, LICENSE, examples/{sample.csv,
#             add-check-digits.bat,add-check-digits-dropped.bat}, flat, so that the unpacked zip
#             shows talvo.exe first
include(GNUInstallDirs)

# FILE.gz beside FILE, made at configure time, as Debian compresses: best, with no name or time.
function(talvo_gzip file)
  execute_process(COMMAND gzip -9nc ${file} OUTPUT_FILE ${file}.gz COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(WIN32)
  set(TALVO_INSTALL_BINDIR .)
  set(TALVO_INSTALL_DOCDIR .)
  set(TALVO_EXAMPLE_SCRIPT examples/add-check-digits.bat examples/add-check-digits-dropped.bat)
else()
  set(TALVO_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(TALVO_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/talvo)
  set(TALVO_EXAMPLE_SCRIPT examples/add-check-digits.sh)
  option(TALVO_DEBIAN_FILES "Install the files a Debian package holds (see below)" ON)
  # The manual page carries the version of this build.
  string(TIMESTAMP TALVO_MAN_DATE "%Y-%m-%d" UTC)
  configure_file(docs/talvo.1.in talvo.1 @ONLY)
  # Compressed as Debian's policy asks (man reads it so everywhere); -n keeps no name or time
  # in it, so the same page gives the same bytes.
  talvo_gzip(${CMAKE_CURRENT_BINARY_DIR}/talvo.1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/talvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The guide as one page that a browser opens from a local folder (Windows has no viewer for
# Markdown): made from docs/guide.ja.md by pandoc whenever the Markdown changes, so the two
# never differ; styles inline, nothing fetched. Without pandoc the page is left out, saying so
# (tools/package.sh checks that every package holds it).
find_program(TALVO_PANDOC pandoc)
if(TALVO_PANDOC)
  set(TALVO_GUIDE_HTML ${CMAKE_CURRENT_BINARY_DIR}/guide.ja.html)
  add_custom_command(OUTPUT ${TALVO_GUIDE_HTML}
    COMMAND ${TALVO_PANDOC} --from=gfm --to=html5 --standalone --wrap=none
      "--metadata=pagetitle:talvo 使い方ガイド" --variable=lang:ja
      --include-in-header=${CMAKE_CURRENT_SOURCE_DIR}/docs/guide-style.html
      --output=${TALVO_GUIDE_HTML} ${CMAKE_CURRENT_SOURCE_DIR}/docs/guide.ja.md
    DEPENDS docs/guide.ja.md docs/guide-style.html
    COMMENT "Making guide.ja.html from docs/guide.ja.md"
    VERBATIM)
  add_custom_target(guide_html ALL DEPENDS ${TALVO_GUIDE_HTML})
else()
  message(STATUS "pandoc not found: guide.ja.html is left out of the install and the packages")
endif()

install(TARGETS talvo RUNTIME DESTINATION ${TALVO_INSTALL_BINDIR})
install(FILES docs/guide.ja.md ${TALVO_GUIDE_HTML} DESTINATION ${TALVO_INSTALL_DOCDIR})
if(NOT TALVO_DEBIAN_FILES)
  install(FILES LICENSE DESTINATION ${TALVO_INSTALL_DOCDIR})
endif()
install(FILES examples/sample.csv DESTINATION ${TALVO_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${TALVO_EXAMPLE_SCRIPT} DESTINATION ${TALVO_INSTALL_DOCDIR}/examples)

# --- The library for other programs -------------------------------------------------------------
# POSIX and Windows alike: include/{talvo.h,talvo_version.h}, lib/libtalvo.a (libtalvo_static.a
# and the import library libtalvo.dll.a on Windows), lib/pkgconfig/talvo.pc,
# lib/cmake/talvo/ (find_package(talvo)); the shared library libtalvo.so.1 in lib/, talvo.dll
# beside talvo.exe; the Python module in lib/python3/dist-packages/ (python/ on Windows).
include(CMakePackageConfigHelpers)
set(TALVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/talvo)
install(TARGETS talvo-validate RUNTIME DESTINATION ${TALVO_INSTALL_BINDIR})
install(TARGETS talvo_shared talvo_static EXPORT talvoTargets
  RUNTIME DESTINATION ${TALVO_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES src/api/talvo.h ${CMAKE_CURRENT_BINARY_DIR}/include/talvo_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT talvoTargets NAMESPACE talvo:: DESTINATION ${TALVO_CMAKE_DIR})
configure_package_config_file(cmake/talvoConfig.cmake.in talvoConfig.cmake
  INSTALL_DESTINATION ${TALVO_CMAKE_DIR})
write_basic_package_version_file(talvoConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/talvoConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/talvoConfigVersion.cmake DESTINATION ${TALVO_CMAKE_DIR})
configure_file(cmake/talvo.pc.in talvo.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/talvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(WIN32)
  set(TALVO_PYTHON_DIR python)
else()
  set(TALVO_PYTHON_DIR lib/python3/dist-packages)
endif()
install(FILES python/talvo.py DESTINATION ${TALVO_PYTHON_DIR})
# The browser page, where tools/build-page.sh has built it (with emscripten, outside CMake):
# beside the guide, which tells of it.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/build-page/talvo.html DESTINATION ${TALVO_INSTALL_DOCDIR}
  OPTIONAL)
# The .deb tells what it provides of libtalvo.so.1, and runs ldconfig.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

# Packages: talvo-<version>-windows-x86_64.zip from the Windows build;
# talvo-<version>-linux-x86_64.tar.gz and talvo_<version>-1_<arch>.deb from the native one.
set(CPACK_PACKAGE_NAME talvo)
set(CPACK_PACKAGE_VENDOR "The talvo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" TALVO_PACKAGE_ARCH)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME talvo-${PROJECT_VERSION}-windows-${TALVO_PACKAGE_ARCH})
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_FILE_NAME talvo-${PROJECT_VERSION}-linux-${TALVO_PACKAGE_ARCH})
  set(TALVO_PACKAGE_MAINTAINER "The talvo developers <talvo@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALVO_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The long description, in lines of at most 80 columns; CPack puts the summary above it.
  string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "talvo reads a comma-separated file in code page 932 (Shift-JIS) line by line"
    "and writes each line with a check digit or check character for the value in"
    "one column: 7DR, 7DSR, 9DR, 9DSR, M10W2, Luhn, M10W3 (JAN/EAN/UPC), M11,"
    "weighted M11, M16 (NW-7/Codabar) or M43 (Code 39). MIT License.")
  # libc6, libgcc-s1 and libstdc++6, at the versions this build was linked against.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # What Debian's policy asks of a package beyond the program (lintian holds the .deb to it):
  # the copyright in its machine-readable form, made from LICENSE (which it then replaces); a
  # Debian changelog; the overrides of what lintian would flag on purpose; the guide registered
  # with doc-base. The tarball is made from the static build, which leaves these out.
  if(TALVO_DEBIAN_FILES)
    file(STRINGS LICENSE TALVO_LICENSE_LINES)
    list(FILTER TALVO_LICENSE_LINES INCLUDE REGEX "^Copyright ")
    list(GET TALVO_LICENSE_LINES 0 TALVO_COPYRIGHT_HOLDER)
    string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" TALVO_COPYRIGHT_HOLDER
      "${TALVO_COPYRIGHT_HOLDER}")
    # The license text, each line indented by one blank, an empty one as " .".
    file(READ LICENSE TALVO_LICENSE_TEXT)
    string(STRIP "${TALVO_LICENSE_TEXT}" TALVO_LICENSE_TEXT)
    string(REGEX REPLACE "^MIT License\n\n" "" TALVO_LICENSE_TEXT "${TALVO_LICENSE_TEXT}")
    string(REPLACE "\n\n" "\n.\n" TALVO_LICENSE_TEXT "${TALVO_LICENSE_TEXT}")
    string(REPLACE "\n" "\n " TALVO_LICENSE_TEXT " ${TALVO_LICENSE_TEXT}")
    configure_file(cmake/debian/copyright.in debian/copyright @ONLY)
    string(TIMESTAMP TALVO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    configure_file(cmake/debian/changelog.in debian/changelog.Debian @ONLY)
    talvo_gzip(${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright
      ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz DESTINATION ${TALVO_INSTALL_DOCDIR})
    install(FILES cmake/debian/lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME talvo)
    if(TALVO_PANDOC)
      install(FILES cmake/debian/doc-base
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc-base RENAME talvo-guide-ja)
    endif()
  endif()
endif()
include(CPack)

