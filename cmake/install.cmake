# What `cmake --install` puts in place, and the packages CPack makes of it
# (tools/package.sh builds and tries them). Only the program and what a user reads or runs
# beside it are installed: no test, fuzz target or benchmark has an install rule.
#
#   POSIX:    bin/talvo, share/man/man1/{talvo.1.gz,talvo-validate.1.gz},
#             share/doc/talvo/{guide.ja.md,guide.ja.html,LICENSE,examples/{sample.csv,
#             add-check-digits.sh}}; for the .debs, each package's copyright and
#             changelog.Debian.gz in share/doc/<package>/ in place of LICENSE,
#             share/lintian/overrides/<package> and share/doc-base/talvo-guide-ja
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
  # The manual page carries the version of this build.
  string(TIMESTAMP TALVO_MAN_DATE "%Y-%m-%d" UTC)
  configure_file(docs/talvo.1.in talvo.1 @ONLY)
  # Compressed as Debian's policy asks (man reads it so everywhere); -n keeps no name or time
  # in it, so the same page gives the same bytes.
  talvo_gzip(${CMAKE_CURRENT_BINARY_DIR}/talvo.1)
  configure_file(docs/talvo-validate.1.in talvo-validate.1 @ONLY)
  talvo_gzip(${CMAKE_CURRENT_BINARY_DIR}/talvo-validate.1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/talvo.1.gz ${CMAKE_CURRENT_BINARY_DIR}/talvo-validate.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT talvo)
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

install(TARGETS talvo RUNTIME DESTINATION ${TALVO_INSTALL_BINDIR} COMPONENT talvo)
install(FILES docs/guide.ja.md ${TALVO_GUIDE_HTML} DESTINATION ${TALVO_INSTALL_DOCDIR}
  COMPONENT talvo)
if(NOT TALVO_DEBIAN_FILES)
  install(FILES LICENSE DESTINATION ${TALVO_INSTALL_DOCDIR} COMPONENT talvo)
endif()
install(FILES examples/sample.csv DESTINATION ${TALVO_INSTALL_DOCDIR}/examples COMPONENT talvo)
install(PROGRAMS ${TALVO_EXAMPLE_SCRIPT} DESTINATION ${TALVO_INSTALL_DOCDIR}/examples
  COMPONENT talvo)

# --- The library for other programs -------------------------------------------------------------
# POSIX and Windows alike (lib/ is lib/<multiarch>/ for the .debs: cmake/library.cmake):
# include/{talvo.h,talvo_version.h}, lib/libtalvo.a (libtalvo_static.a
# and the import library libtalvo.dll.a on Windows), lib/pkgconfig/talvo.pc,
# lib/cmake/talvo/ (find_package(talvo)); the shared library libtalvo.so.1 in lib/, talvo.dll
# beside talvo.exe; the Python module in lib/python3/dist-packages/ (python/ on Windows).
include(CMakePackageConfigHelpers)
set(TALVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/talvo)
install(TARGETS talvo-validate RUNTIME DESTINATION ${TALVO_INSTALL_BINDIR} COMPONENT talvo)
install(TARGETS talvo_shared EXPORT talvoTargets
  RUNTIME DESTINATION ${TALVO_INSTALL_BINDIR} COMPONENT library
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS talvo_static EXPORT talvoTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES src/api/talvo.h ${CMAKE_CURRENT_BINARY_DIR}/include/talvo_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT talvoTargets NAMESPACE talvo:: DESTINATION ${TALVO_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/talvoConfig.cmake.in talvoConfig.cmake
  INSTALL_DESTINATION ${TALVO_CMAKE_DIR})
write_basic_package_version_file(talvoConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/talvoConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/talvoConfigVersion.cmake DESTINATION ${TALVO_CMAKE_DIR}
  COMPONENT development)
# The way from the pkg-config file's folder up to the prefix: ../.. from lib/pkgconfig, one more
# from the multiarch folder of the Debian packages.
file(RELATIVE_PATH TALVO_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TALVO_PC_PREFIX "${TALVO_PC_PREFIX}")
configure_file(cmake/talvo.pc.in talvo.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/talvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)
if(WIN32)
  set(TALVO_PYTHON_DIR python)
else()
  set(TALVO_PYTHON_DIR lib/python3/dist-packages)
endif()
install(FILES python/talvo.py DESTINATION ${TALVO_PYTHON_DIR} COMPONENT python)
# The browser page, where tools/build-page.sh has built it (with emscripten, outside CMake):
# beside the guide, which tells of it.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/build-page/talvo.html DESTINATION ${TALVO_INSTALL_DOCDIR}
  OPTIONAL COMPONENT talvo)
# libtalvo1 tells what it provides of libtalvo.so.1 (its shlibs file).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# What a Debian package installs, stripped as Debian strips it: without the compiler's version
# note (.comment), which strip itself leaves in.
if(TALVO_DEBIAN_FILES)
  foreach(installed IN ITEMS talvo:${TALVO_INSTALL_BINDIR}:talvo
      talvo-validate:${TALVO_INSTALL_BINDIR}:talvo talvo_shared:${CMAKE_INSTALL_LIBDIR}:library
      talvo_static:${CMAKE_INSTALL_LIBDIR}:development)
    string(REPLACE ":" ";" installed "${installed}")
    list(GET installed 0 target)
    list(GET installed 1 folder)
    list(GET installed 2 component)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}/$<TARGET_FILE_NAME:${target}>\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${component})
  endforeach()
endif()

# Packages: talvo-<version>-windows-x86_64.zip from the Windows build;
# talvo-<version>-linux-x86_64.tar.gz and the .debs from the native one. The zip and the tarball
# hold every component; the .debs are one a component, as Debian splits a library:
#   talvo_<version>-1_<arch>.deb          component talvo: the programs, manual pages, guide,
#                                         page and examples
#   libtalvo1_<version>-1_<arch>.deb      component library: libtalvo.so.1
#   libtalvo-dev_<version>-1_<arch>.deb   component development: the header, libtalvo.a, the
#                                         libtalvo.so link, pkg-config and CMake files
#   python3-talvo_<version>-1_all.deb     component python: the ctypes module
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
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_PACKAGE_SOURCE talvo)
  set(TALVO_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  # Each package's description: its summary, then lines of at most 80 columns. CPack would put
  # the one summary above them all: cmake/debian/cpack-deb.cmake drops it for the .debs.
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/cpack-deb.cmake)
  set(TALVO_DEBIAN_METHODS
    "Methods: 7DR, 7DSR, 9DR, 9DSR, M10W2, Luhn, M10W3 (JAN/EAN/UPC), M11,"
    "weighted M11, M16 (NW-7/Codabar) and M43 (Code 39). MIT License.")
  set(CPACK_DEBIAN_TALVO_PACKAGE_NAME talvo)
  set(CPACK_DEBIAN_TALVO_PACKAGE_SECTION utils)
  string(JOIN "\n" CPACK_DEBIAN_TALVO_DESCRIPTION "${PROJECT_DESCRIPTION}"
    "talvo reads a comma-separated file in code page 932 (Shift-JIS) line by line"
    "and writes each line with a check digit or check character for the value in"
    "one column. talvo-validate makes the same run and tells whether each code"
    "already carries the right check character." ${TALVO_DEBIAN_METHODS})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libtalvo1)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  string(JOIN "\n" CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "Library that calculates and validates bar-code check characters"
    "libtalvo calculates and validates check characters by each of talvo's methods"
    "and the GS1 keys by name (GTIN-8, GTIN-12, GTIN-13, GTIN-14, GLN, SSCC), and"
    "runs talvo on a whole CSV file in memory, through a C interface."
    ${TALVO_DEBIAN_METHODS} "This package holds the shared library.")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtalvo-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtalvo1 (= ${TALVO_DEBIAN_VERSION})")
  string(JOIN "\n" CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "Development files of libtalvo, the check-character library"
    "libtalvo calculates and validates check characters by each of talvo's methods"
    "and the GS1 keys by name, and runs talvo on a whole CSV file in memory."
    "This package holds the C header talvo.h, the static library, the pkg-config"
    "file and the CMake package for find_package(talvo).")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-talvo)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # Only Python: it loads libtalvo.so.1 through ctypes, which dpkg-shlibdeps cannot see.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, libtalvo1 (>= ${TALVO_DEBIAN_VERSION})")
  string(JOIN "\n" CPACK_DEBIAN_PYTHON_DESCRIPTION
    "Python module over libtalvo, the check-character library"
    "The module talvo calculates and validates check characters by each of talvo's"
    "methods and the GS1 keys by name, with exceptions for a wrong check digit, a"
    "wrong length or a wrong character, and runs talvo on a CSV file in memory."
    "It calls libtalvo through ctypes: nothing to compile.")
  # libc6, libgcc-s1 and libstdc++6, at the versions each package's programs and library were
  # linked against.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # ldconfig runs once after all the packages of a run that change shared libraries, through
  # dpkg's trigger, as Debian's libraries do. CPack would write postinst and postrm scripts
  # calling it for a library in /usr/lib unless the package names scripts of its own: it is
  # given names of scripts that do not exist, which CPack then leaves out.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/libtalvo1/triggers "activate-noawait ldconfig\n")
  # The symbols file: each function of talvo.h, at version TALVO_1 (cmake/talvo.map), since
  # the first version, so that a program's Depends asks for no newer libtalvo1 than the
  # functions it calls. tools/package.sh checks it against what libtalvo.so.1 exports.
  file(STRINGS src/api/talvo.h TALVO_API_LINES REGEX "^TALVO_API ")
  set(TALVO_SYMBOLS)
  foreach(line IN LISTS TALVO_API_LINES)
    string(REGEX MATCH "talvo_[a-z0-9_]+\\(" function "${line}")
    string(REPLACE "(" "" function "${function}")
    list(APPEND TALVO_SYMBOLS " ${function}@TALVO_1 1.0.0")
  endforeach()
  list(SORT TALVO_SYMBOLS)
  list(PREPEND TALVO_SYMBOLS "libtalvo.so.1 libtalvo1 #MINVER#"
    "* Build-Depends-Package: libtalvo-dev" " TALVO_1@TALVO_1 1.0.0")
  list(JOIN TALVO_SYMBOLS "\n" TALVO_SYMBOLS)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/libtalvo1/symbols "${TALVO_SYMBOLS}\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/debian/libtalvo1/triggers
    ${CMAKE_CURRENT_BINARY_DIR}/debian/libtalvo1/symbols
    ${CMAKE_CURRENT_BINARY_DIR}/debian/libtalvo1/none/postinst
    ${CMAKE_CURRENT_BINARY_DIR}/debian/libtalvo1/none/postrm)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)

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
    # Every package has its own copyright, changelog and overrides.
    foreach(package IN ITEMS talvo:talvo libtalvo1:library libtalvo-dev:development
        python3-talvo:python)
      string(REPLACE ":" ";" package "${package}")
      list(GET package 1 component)
      list(GET package 0 package)
      install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright
        ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/${package}.lintian-overrides)
        install(FILES cmake/debian/${package}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
          COMPONENT ${component})
      endif()
    endforeach()
    if(TALVO_PANDOC)
      install(FILES cmake/debian/doc-base
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc-base RENAME talvo-guide-ja COMPONENT talvo)
    endif()
  endif()
endif()
include(CPack)

