#!/usr/bin/env bash
# Builds the packages with CPack and tries each one as a user would. The tarball's talvo is the
# static build's (no shared library: it runs in an empty root, and the e2e cases run on it); the
# .debs (talvo, libtalvo1, libtalvo-dev, python3-talvo) hold the dynamic one, with their Depends
# from dpkg-shlibdeps, judged by lintian (no error, no warning, no informational tag that the
# package does not override with its reason). Every package is unpacked
# into a fresh folder and its shipped example is run from there: the zip's batch file under
# wine, the tarball's and the .deb's script natively. The result must equal, byte for byte,
# tests/e2e/fixtures/examples_sample.m10w3.expected.csv; so must the zip's drop batch, given a
# copy of the sample in a folder with a blank and Japanese characters in its name. The guide page
# (guide.ja.html) is opened in headless Chromium and its screenshot kept as
# build-packages/guide.ja.png. A package that was built but not run counts as a failure on CI.
#
#   bash tools/package.sh      # the packages land in build-packages/
#
# Without mingw-w64 or wine (on a machine that is not CI) the zip is left out or not run, saying
# so; on CI (CI=true) that is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
TALVO_SKIP_FUZZ=1 bash tools/install-deps.sh
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))

packages=$root/build-packages
expected=$root/tests/e2e/fixtures/examples_sample.m10w3.expected.csv
scratch=$(mktemp -d "${TMPDIR:-/tmp}/talvo-packages.XXXXXX")
wine_started=
cleanup() {
  [ -z "$wine_started" ] || wineserver -k || true
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "package check FAILED: $*" >&2
  exit 1
}

# same_as_expected FILE WHAT: FILE must be the expected result of the sample, byte for byte.
same_as_expected() {
  [ -f "$1" ] || fail "$2: no result file $1"
  if ! cmp "$expected" "$1"; then
    diff <(iconv -f CP932 -t UTF-8 "$expected") <(iconv -f CP932 -t UTF-8 "$1") >&2 || true
    fail "$2: the result differs from $expected"
  fi
  echo "ok: $2 gives the expected result"
}

# same_files DIR WHAT FILE...: the files under DIR (relative paths) are exactly the list given;
# nothing else (a test, a fuzz target, GoogleTest's own files) may be in a package.
same_files() {
  local dir=$1 what=$2
  shift 2
  if ! diff <(printf '%s\n' "$@" | sort) <(cd "$dir" && find . -type f -o -type l | sed 's|^\./||' | sort) >&2; then
    fail "$what: unexpected list of files (< expected, > found)"
  fi
}

# man_page_clean FILE VERSION: groff finds nothing to warn about, as man renders it on a UTF-8
# terminal (the Japanese texts are written as \[uXXXX] glyphs), and the page names the version.
# The page is gzipped, as man finds it.
man_page_clean() {
  local warnings
  warnings=$(gzip -dc "$1" | groff -ww -z -Tutf8 -man 2>&1) || fail "groff failed on $1"
  [ -z "$warnings" ] || fail "groff warns about $1: $warnings"
  gzip -dc "$1" | grep -q "talvo $2" || fail "$1 does not name talvo $2"
}

for tool in cpack dpkg-deb dpkg-shlibdeps file groff iconv strings pandoc chromium lintian readelf \
    chroot nm gcc; do
  command -v "$tool" >/dev/null || fail "missing $tool; bash tools/install-deps.sh installs it"
done
rm -rf "$packages"
mkdir -p "$packages"

# --- The library for other programs: what it adds to each package ------------------------------
# The header, the static and shared libraries, pkg-config and find_package(talvo) files, the
# Python module and talvo-validate; each package's library is tried at the end
# (check_library_package).
library_targets=(talvo_shared talvo_static talvo-validate)
library_common=(include/talvo.h include/talvo_version.h lib/pkgconfig/talvo.pc
  lib/cmake/talvo/talvoConfig.cmake lib/cmake/talvo/talvoConfigVersion.cmake
  lib/cmake/talvo/talvoTargets.cmake lib/cmake/talvo/talvoTargets-release.cmake)
linux_library_files=("${library_common[@]}" lib/libtalvo.a lib/libtalvo.so lib/libtalvo.so.1
  "lib/libtalvo.so.$(sed -n 's/^project(talvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
  lib/python3/dist-packages/talvo.py bin/talvo-validate share/man/man1/talvo-validate.1.gz)
windows_library_files=("${library_common[@]}" talvo.dll lib/libtalvo.dll.a lib/libtalvo_static.a
  python/talvo.py talvo-validate.exe)
# The browser page (tools/build-page.sh, with emscripten), in every package beside the guide.
deb_page_files=()
if command -v emcc >/dev/null; then
  bash tools/build-page.sh
  linux_library_files+=(share/doc/talvo/talvo.html)
  deb_page_files=(share/doc/talvo/talvo.html)
  windows_library_files+=(talvo.html)
elif [ "${CI:-}" = true ]; then
  fail "missing emscripten for talvo.html; bash tools/install-deps.sh installs it"
else
  rm -f build-page/talvo.html
  echo "talvo.html NOT in the packages: missing emscripten; bash tools/install-deps.sh installs it"
fi

# --- Linux: the tarball from the static build, the .deb from the native one -------------------
cmake --preset default >/dev/null
cmake --build build -j"$jobs" --target talvo guide_html ${library_targets[*]}
cpack --config build/CPackConfig.cmake -G DEB -B "$packages"
cmake --preset static >/dev/null
cmake --build build-static -j"$jobs" --target talvo guide_html ${library_targets[*]}
cpack --config build-static/CPackConfig.cmake -G TGZ -B "$packages"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/CPackConfig.cmake)
[ -n "$version" ] || fail "no CPACK_PACKAGE_VERSION in build/CPackConfig.cmake"
linux_files=(bin/talvo share/man/man1/talvo.1.gz share/doc/talvo/guide.ja.md
  share/doc/talvo/guide.ja.html share/doc/talvo/examples/sample.csv
  share/doc/talvo/examples/add-check-digits.sh)
# --- The library's files (cmake/install.cmake), added to the lists above and below -------------
linux_files+=("${linux_library_files[@]}")
tarball_files=("${linux_files[@]}" share/doc/talvo/LICENSE)
# The .debs, one a component of cmake/install.cmake, the libraries and their pkg-config and
# CMake files in the multiarch folder; each with Debian's own files (copyright, changelog,
# lintian overrides) in place of LICENSE.
multiarch=lib/$(gcc -print-multiarch)
debian_files() {
  echo "share/doc/$1/copyright share/doc/$1/changelog.Debian.gz share/lintian/overrides/$1"
}
deb_packages=(talvo libtalvo1 libtalvo-dev python3-talvo)
# shellcheck disable=SC2207
deb_talvo_files=(bin/talvo bin/talvo-validate share/man/man1/talvo.1.gz
  share/man/man1/talvo-validate.1.gz share/doc/talvo/guide.ja.md share/doc/talvo/guide.ja.html
  share/doc/talvo/examples/sample.csv share/doc/talvo/examples/add-check-digits.sh
  share/doc-base/talvo-guide-ja "${deb_page_files[@]}" $(debian_files talvo))
# shellcheck disable=SC2207
deb_libtalvo1_files=("$multiarch/libtalvo.so.1" "$multiarch/libtalvo.so.$version"
  $(debian_files libtalvo1))
# shellcheck disable=SC2207
deb_libtalvo_dev_files=(include/talvo.h include/talvo_version.h "$multiarch/libtalvo.a"
  "$multiarch/libtalvo.so" "$multiarch/pkgconfig/talvo.pc"
  "$multiarch"/cmake/talvo/{talvoConfig,talvoConfigVersion,talvoTargets,talvoTargets-release}.cmake
  $(debian_files libtalvo-dev))
# shellcheck disable=SC2207
deb_python3_talvo_files=(lib/python3/dist-packages/talvo.py $(debian_files python3-talvo))
# What each package's control file must say (the rest of Depends from dpkg-shlibdeps).
deb_talvo_fields=("Section: utils" "Architecture: amd64" "Depends: .*libc6")
deb_libtalvo1_fields=("Section: libs" "Architecture: amd64" "Depends: .*libc6")
deb_libtalvo_dev_fields=("Section: libdevel" "Architecture: amd64"
  "Depends: libtalvo1 (= $version-")
deb_python3_talvo_fields=("Section: python" "Architecture: all"
  "Depends: python3, libtalvo1 (>= $version-")

tarball=$packages/talvo-$version-linux-x86_64.tar.gz
[ -f "$tarball" ] || fail "no $tarball"
mkdir "$scratch/tarball" "$scratch/tarball-run"
tar -xzf "$tarball" -C "$scratch/tarball"
top=$scratch/tarball/talvo-$version-linux-x86_64
same_files "$top" "$(basename "$tarball")" "${tarball_files[@]}"
man_page_clean "$top/share/man/man1/talvo.1.gz" "$version"
man_page_clean "$top/share/man/man1/talvo-validate.1.gz" "$version"
# Run from a folder of its own; the script runs the talvo unpacked beside it.
(cd "$scratch/tarball-run" && "$top/share/doc/talvo/examples/add-check-digits.sh" result.csv)
same_as_expected "$scratch/tarball-run/result.csv" "$(basename "$tarball")"
# The tarball's talvo needs no shared library, no C library, no locale: it is proved in a root
# that holds nothing but the unpacked tarball, under a locale name that root cannot have.
if LC_ALL=C readelf -d "$top/bin/talvo" | grep -q NEEDED; then
  LC_ALL=C readelf -d "$top/bin/talvo" >&2
  fail "$(basename "$tarball"): bin/talvo needs shared libraries"
fi
# chroot needs root (as CI has); elsewhere the step is left out, saying so.
if [ "$(id -u)" = 0 ]; then
  empty_root=$scratch/empty-root
  cp -a "$top" "$empty_root"
  mkdir "$empty_root/work"
  chroot "$empty_root" /bin/talvo /share/doc/talvo/examples/sample.csv /work/result.csv 1 1 1 6 \
    </dev/null || fail "$(basename "$tarball"): bin/talvo in an empty root"
  same_as_expected "$empty_root/work/result.csv" "$(basename "$tarball") (in an empty root)"
  status=0
  LC_ALL= LC_CTYPE= LANG=en_US.UTF-8 chroot "$empty_root" /bin/talvo >"$scratch/usage" </dev/null ||
    status=$?
  [ "$status" = 1 ] || fail "$(basename "$tarball"): talvo without arguments ended with $status"
  LC_ALL=C grep -qF "c:チェックデジット種別" "$scratch/usage" ||
    fail "$(basename "$tarball"): no UTF-8 usage under en_US.UTF-8 in an empty root"
  echo "ok: $(basename "$tarball")'s talvo needs no shared library and runs in an empty root"
elif [ "${CI:-}" = true ]; then
  fail "the empty-root run of the tarball's talvo needs root"
else
  echo "the empty-root run of the tarball's talvo NOT done: chroot needs root"
fi
# The end-to-end cases, on the very program the tarball ships.
python3 tests/e2e/run_cases.py --program "$top/bin/talvo" ||
  fail "$(basename "$tarball"): the end-to-end cases on its bin/talvo"
# The guide as a page, as the browser shows it; the screenshot stays with the packages.
guide_page=$top/share/doc/talvo/guide.ja.html
python3 tools/check_guide_page.py --page "$guide_page" --markdown docs/guide.ja.md \
  --screenshot "$packages/guide.ja.png" || fail "guide.ja.html in Chromium"

# Each .deb: its control fields, its files, and Debian's own judgement (lintian): no error, no
# warning, and no informational tag, each one that stays being overridden in the package with
# its reason (cmake/debian/*.lintian-overrides).
deb_paths=()
for package in "${deb_packages[@]}"; do
  debs=("$packages/${package}_$version"-*.deb)
  if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one ${package}_$version-*.deb in $packages"
  fi
  deb=${debs[0]}
  deb_paths+=("$deb")
  dpkg-deb --info "$deb" >"$scratch/deb-info" 2>"$scratch/deb-info.err" || fail "dpkg-deb --info $deb"
  [ ! -s "$scratch/deb-info.err" ] || fail "dpkg-deb --info: $(cat "$scratch/deb-info.err")"
  fields_var=deb_${package//-/_}_fields[@]
  for field in "Package: $package" "Source: talvo" "Version: $version-" "Maintainer: ." \
      "Description: ." "${!fields_var}"; do
    grep -q "^ $field" "$scratch/deb-info" || fail "$(basename "$deb") has no '$field' field"
  done
  cat "$scratch/deb-info"
  mkdir "$scratch/deb-$package"
  dpkg-deb -x "$deb" "$scratch/deb-$package"
  files_var=deb_${package//-/_}_files[@]
  files=("${!files_var}")
  same_files "$scratch/deb-$package" "$(basename "$deb")" "${files[@]/#/usr/}"
done
lintian --fail-on error,warning,info --display-info --pedantic "${deb_paths[@]}" \
  >"$scratch/lintian" 2>"$scratch/lintian.err" || {
  cat "$scratch/lintian" "$scratch/lintian.err" >&2
  fail "lintian on the .debs"
}
tags=$(grep -v '^N: ' "$scratch/lintian" || true)
[ -z "$tags" ] || fail "lintian on the .debs has tags: $tags"
echo "ok: lintian on $(cd "$packages" && echo *.deb)"

deb=$packages/talvo_$version-1_amd64.deb
mkdir "$scratch/deb-run"
deb_root=$scratch/deb-talvo
for page in talvo talvo-validate; do
  man_page_clean "$deb_root/usr/share/man/man1/$page.1.gz" "$version"
done
LC_ALL=C readelf -d "$deb_root/usr/bin/talvo" | grep -q "NEEDED.*libc\.so" ||
  fail "$(basename "$deb"): usr/bin/talvo is not linked dynamically against the C library"
(cd "$scratch/deb-run" && "$deb_root/usr/share/doc/talvo/examples/add-check-digits.sh" result.csv)
same_as_expected "$scratch/deb-run/result.csv" "$(basename "$deb")"
cmp "$guide_page" "$deb_root/usr/share/doc/talvo/guide.ja.html" ||
  fail "$(basename "$deb"): guide.ja.html differs from the tarball's"

# --- Windows: the zip from the cross build, run under wine -------------------------------------
# not_done WHAT MISSING...: on CI a failure; elsewhere the step is left out, saying so.
not_done() {
  local what=$1
  shift
  if [ "${CI:-}" = true ]; then
    fail "$what: missing $*"
  fi
  echo "$what NOT done: missing $*; bash tools/install-deps.sh installs them"
}

windows_zip() {
  local missing=()
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=("mingw-w64 (g++-mingw-w64-x86-64)")
  command -v x86_64-w64-mingw32-windres >/dev/null || missing+=("windres (binutils-mingw-w64-x86-64)")
  [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=("GoogleTest source (googletest)")
  if [ ${#missing[@]} -ne 0 ]; then
    not_done "Windows zip" "${missing[@]}"
    return
  fi
  cmake --preset windows >/dev/null
  # run_with_command_line: the drop batch is started below with Explorer's exact command line.
  cmake --build --preset windows -j"$jobs" --target talvo guide_html run_with_command_line ${library_targets[*]}
  cpack --config build-windows/CPackConfig.cmake -B "$packages"
  local zip=$packages/talvo-$version-windows-x86_64.zip
  [ -f "$zip" ] || fail "no $zip"
  mkdir "$scratch/zip"
  (cd "$scratch/zip" && cmake -E tar xf "$zip")
  local top=$scratch/zip/talvo-$version-windows-x86_64
  same_files "$top" "$(basename "$zip")" talvo.exe guide.ja.md guide.ja.html LICENSE \
    examples/sample.csv examples/add-check-digits.bat examples/add-check-digits-dropped.bat \
    "${windows_library_files[@]}"
  cmp "$guide_page" "$top/guide.ja.html" || fail "$(basename "$zip"): guide.ja.html differs from the tarball's"
  local file_version
  file_version=$(strings -el "$top/talvo.exe" | grep -A1 -x FileVersion | tail -n 1)
  [ "$file_version" = "$version" ] || fail "talvo.exe has FileVersion '$file_version', not $version"
  echo "ok: talvo.exe carries FileVersion $file_version"

  command -v wine >/dev/null && command -v wineserver >/dev/null || missing+=("wine (wine, wine64)")
  locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8' || missing+=("the ja_JP.UTF-8 locale")
  if [ ${#missing[@]} -ne 0 ]; then
    not_done "Windows zip run" "${missing[@]}"
    return
  fi
  # The wine environment of the Windows tests (tests/CMakeLists.txt, tools/test.sh): their
  # prefix, code page 932 through the Japanese locale, one wine server for all the runs here.
  WINEPREFIX="$(sed -n 's/^TALVO_WINEPREFIX:PATH=//p' build-windows/CMakeCache.txt)"
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  wineserver -p || [ $? = 2 ]
  wine_started=1
  if ! wineboot -i </dev/null >"$scratch/wineboot.log" 2>&1; then
    cat "$scratch/wineboot.log" >&2
    fail "wineboot"
  fi

  # The batch file as a user starts it, from its own folder of the unpacked zip.
  local status=0
  # /nopause: unattended, the batch skips its closing pause.
  (cd "$top/examples" && LC_ALL=ja_JP.UTF-8 timeout 300 wine cmd /c add-check-digits.bat /nopause \
    </dev/null >"$scratch/bat.out" 2>"$scratch/bat.err") || status=$?
  if [ "$status" != 0 ]; then
    cat "$scratch/bat.out" "$scratch/bat.err" >&2
    fail "add-check-digits.bat under wine ended with status $status"
  fi
  same_as_expected "$top/examples/sample.out.csv" "$(basename "$zip") (add-check-digits.bat)"

  # Its failure branch: an output that cannot be written (read-only) makes talvo report the
  # file it cannot open and, fed by < nul, not wait for Enter; the batch must say status 1.
  chmod a-w "$top/examples/sample.out.csv"
  status=0
  (cd "$top/examples" && LC_ALL=ja_JP.UTF-8 timeout 300 wine cmd /c add-check-digits.bat /nopause \
    </dev/null >"$scratch/bat-fail.out" 2>"$scratch/bat-fail.err") || status=$?
  [ "$status" = 1 ] || fail "add-check-digits.bat on a read-only output ended with $status, not 1"
  LC_ALL=C grep -qF "$(printf "ファイルを開けません" | iconv -f UTF-8 -t CP932)" "$scratch/bat-fail.out" ||
    fail "add-check-digits.bat on a read-only output: no open failure shown"
  same_as_expected "$top/examples/sample.out.csv" "$(basename "$zip") (read-only output kept)"

  # The drop batch, as Explorer starts it for a CSV dropped on its icon: the file's full path as
  # its one argument, here in a folder and under a name with blanks and Japanese characters. It
  # always ends with pause, which reads the end of this standard input and goes on.
  local dropped="$scratch/作業 フォルダー" shown
  mkdir "$dropped"
  cp "$top/examples/sample.csv" "$dropped/商品 一覧.csv"
  status=0
  (cd "$top/examples" && LC_ALL=ja_JP.UTF-8 timeout 300 wine cmd /c add-check-digits-dropped.bat \
    "Z:${dropped//\//\\}\\商品 一覧.csv" </dev/null >"$scratch/drop.out" 2>"$scratch/drop.err") ||
    status=$?
  shown=$(iconv -f CP932 -t UTF-8 "$scratch/drop.out")
  [ "$status" = 0 ] || fail "add-check-digits-dropped.bat ended with status $status: $shown"
  same_as_expected "$dropped/商品 一覧_チェックデジット.csv" "$(basename "$zip") (add-check-digits-dropped.bat)"
  grep -q "^完了しました。" <<<"$shown" || fail "add-check-digits-dropped.bat does not report success: $shown"
  [ "$(find "$dropped" -type f | wc -l)" = 2 ] || fail "add-check-digits-dropped.bat wrote other files"
  # With nothing dropped it tells how to use it, and still waits.
  (cd "$top/examples" && LC_ALL=ja_JP.UTF-8 timeout 300 wine cmd /c add-check-digits-dropped.bat \
    </dev/null >"$scratch/drop-usage.out" 2>&1) || fail "add-check-digits-dropped.bat without a file"
  shown=$(iconv -f CP932 -t UTF-8 "$scratch/drop-usage.out")
  grep -q "^使い方: " <<<"$shown" || fail "add-check-digits-dropped.bat without a file: $shown"
  echo "ok: add-check-digits-dropped.bat on a dropped file and with none"

  # Several files dropped at once, started as Explorer starts the batch: cmd /c and the whole
  # line in quotes, each name in quotes (Explorer quotes only names with blanks; the batch reads
  # a name with & and no blank from CMDCMDLINE, which wine's cmd does not set, so here it is
  # quoted). Each is processed and reported with its first data line; a file that is not .csv
  # or .txt is answered in Japanese and nothing is written for it.
  local many="$scratch/まとめて ドロップ" line hex
  mkdir "$many"
  local names=("商品 一覧.csv" "P&G商品.csv" "見本 (2) ^!.txt")
  for name in "${names[@]}"; do cp "$top/examples/sample.csv" "$many/$name"; done
  echo "not a CSV file" >"$many/メモ.xlsx"
  line="C:\\windows\\system32\\cmd.exe /c \"\"Z:${top//\//\\}\\examples\\add-check-digits-dropped.bat\""
  for name in "${names[@]}" "メモ.xlsx"; do line+=" \"Z:${many//\//\\}\\$name\""; done
  line+="\""
  hex=$(printf '%s' "$line" | iconv -f UTF-8 -t CP932 | od -An -tx1 | tr -d ' \n')
  status=0
  LC_ALL=ja_JP.UTF-8 timeout 300 wine build-windows/tests/run_with_command_line.exe \
    'C:\windows\system32\cmd.exe' "$hex" </dev/null >"$scratch/drop-many.out" 2>&1 || status=$?
  shown=$(iconv -f CP932 -t UTF-8 "$scratch/drop-many.out" | tr -d '\r')
  # 1: one of the files (メモ.xlsx) was not processed.
  [ "$status" = 1 ] || fail "add-check-digits-dropped.bat on several files ended with $status: $shown"
  for name in "${names[@]}"; do
    same_as_expected "$many/${name%.*}_チェックデジット.csv" "$(basename "$zip") (dropped with others: $name)"
  done
  [ "$(grep -c "^完了しました。" <<<"$shown")" = 3 ] ||
    fail "add-check-digits-dropped.bat does not report each of the three files: $shown"
  [ "$(grep -c "^1 行目: 490123456789 → 4901234567894$" <<<"$shown")" = 3 ] ||
    fail "add-check-digits-dropped.bat does not show each file's first data line: $shown"
  grep -q "^CSV ファイル（.csv）でもテキスト ファイル（.txt）でもないので、処理しませんでした。" \
    <<<"$shown" || fail "add-check-digits-dropped.bat does not refuse メモ.xlsx: $shown"
  [ "$(find "$many" -type f | wc -l)" = 7 ] || fail "add-check-digits-dropped.bat wrote other files"
  [ "$(cat "$many/メモ.xlsx")" = "not a CSV file" ] || fail "add-check-digits-dropped.bat changed メモ.xlsx"
  echo "ok: add-check-digits-dropped.bat on several dropped files, one with & in its name"
}
windows_zip

# check_library_package PREFIX WHAT: the C program of tests/api builds against the unpacked
# package through its pkg-config file, which finds the prefix wherever it was unpacked, and
# runs; so does the Python module's own check of the GS1 keys.
check_library_package() {
  local prefix=$1 what=$2 libdir
  libdir=$(dirname "$(find "$prefix" -name libtalvo.so.1 -print -quit)")
  [ "$libdir" != . ] || fail "$what: no libtalvo.so.1"
  objdump -p "$libdir/libtalvo.so.1" | grep -q 'SONAME *libtalvo\.so\.1$' ||
    fail "$what: libtalvo.so.1 has no soname libtalvo.so.1"
  PKG_CONFIG_PATH=$libdir/pkgconfig cc -std=c99 -pedantic -Wall -Wextra -Werror \
    $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags talvo) tests/api/use_talvo.c \
    -o "$scratch/use_talvo" $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --libs talvo) \
    -Wl,-rpath,"$libdir" || fail "$what: a C99 program does not build against the package"
  "$scratch/use_talvo" || fail "$what: the C99 program against the package"
  local module
  module=$(dirname "$(find "$prefix" -name talvo.py -print -quit)")
  (cd "$scratch" && env -u TALVO_LIBRARY PYTHONPATH="$module" python3 -c \
    'import talvo; assert talvo.gtin13.validate("4901234567894") and talvo._lib._name.startswith("'"$prefix"'")') ||
    fail "$what: the Python module against the package"
  echo "ok: $what: the library by pkg-config and from Python"
}
# check_windows_library TOP: the same C program cross-built (by the posix-threads compiler that
# built the library) against the unpacked zip, through
# the import library beside talvo.dll and through the static library, run under wine.
check_windows_library() {
  local top=$1 zip_name
  zip_name=$(basename "$top").zip
  x86_64-w64-mingw32-gcc-posix -std=c99 -pedantic -Wall -Wextra -Werror -I"$top/include" \
    tests/api/use_talvo.c -o "$top/use_talvo_dll.exe" -L"$top/lib" -ltalvo ||
    fail "$zip_name: a C99 program does not build against talvo.dll"
  x86_64-w64-mingw32-gcc-posix -std=c99 -pedantic -Wall -Wextra -Werror -I"$top/include" \
    tests/api/use_talvo.c -o "$scratch/use_talvo_static.exe" "$top/lib/libtalvo_static.a" \
    -static $(sed -n 's/^Libs.private: //p' "$top/lib/pkgconfig/talvo.pc") ||
    fail "$zip_name: a C99 program does not build against libtalvo_static.a"
  (cd "$top" && timeout 300 wine ./use_talvo_dll.exe </dev/null) ||
    fail "$zip_name: the C99 program against talvo.dll under wine"
  (cd "$scratch" && timeout 300 wine ./use_talvo_static.exe </dev/null) ||
    fail "$zip_name: the C99 program against libtalvo_static.a under wine"
  rm -f "$top/use_talvo_dll.exe"
  echo "ok: $zip_name: the library through talvo.dll and statically, under wine"
}
if [ -n "$wine_started" ] && [ -d "$scratch/zip/talvo-$version-windows-x86_64" ]; then
  check_windows_library "$scratch/zip/talvo-$version-windows-x86_64"
fi
check_library_package "$scratch/tarball/talvo-$version-linux-x86_64" "$(basename "$tarball")"
# The library's .debs unpacked together, as installed together.
mkdir "$scratch/deb-library"
for package in libtalvo1 libtalvo-dev python3-talvo; do
  dpkg-deb -x "$packages/${package}_$version"-1_*.deb "$scratch/deb-library"
done
check_library_package "$scratch/deb-library/usr" "libtalvo1, libtalvo-dev and python3-talvo"
# libtalvo1's control files: shlibs; a symbols file naming exactly what libtalvo.so.1 exports;
# ldconfig by dpkg's trigger, with no maintainer script.
library_deb=$packages/libtalvo1_$version-1_amd64.deb
dpkg-deb --ctrl-tarfile "$library_deb" | tar -xO ./shlibs | grep -q '^libtalvo 1 libtalvo1 ' ||
  fail "$(basename "$library_deb") has no shlibs line for libtalvo 1"
dpkg-deb --ctrl-tarfile "$library_deb" | tar -xO ./triggers | grep -qx 'activate-noawait ldconfig' ||
  fail "$(basename "$library_deb") does not trigger ldconfig"
if dpkg-deb --ctrl-tarfile "$library_deb" | tar -t | grep -q -e postinst -e postrm; then
  fail "$(basename "$library_deb") has maintainer scripts"
fi
if ! diff <(dpkg-deb --ctrl-tarfile "$library_deb" | tar -xO ./symbols |
      sed -n 's/^ \([^ ]*\) .*/\1/p' | sort) \
    <(nm -D --defined-only "$scratch/deb-library/usr/$multiarch/libtalvo.so.1" |
      awk '{ name = $3; sub(/@@/, "@", name); if (name !~ /@/) name = name "@" name; print name }' |
      sort) >&2; then
  fail "$(basename "$library_deb"): symbols differs from what libtalvo.so.1 exports (< symbols, > library)"
fi
echo "ok: $(basename "$library_deb") has shlibs, symbols and the ldconfig trigger"

rm -rf "$packages/_CPack_Packages"
echo "packages in $packages:"
ls -l "$packages"
