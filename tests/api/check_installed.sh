#!/usr/bin/env bash
# The library as its users get it: installed from the build tree into a fresh prefix, then a C99
# program built against it through pkg-config (shared and static) and through
# find_package(talvo), and the Python module's tests run from the installed module with the
# installed program beside it.
#
#   bash tests/api/check_installed.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/talvo-installed.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libtalvo.so.1' -print -quit)")
[ -n "$libdir" ] || { echo "no libtalvo.so.1 installed" >&2; exit 1; }
export PKG_CONFIG_PATH=$libdir/pkgconfig
objdump -p "$libdir/libtalvo.so.1" | grep -q 'SONAME *libtalvo\.so\.1$' ||
  { echo "libtalvo.so.1 has no soname libtalvo.so.1" >&2; exit 1; }

# The header as a C99 compiler sees it, with every warning an error.
cflags=(-std=c99 -pedantic -Wall -Wextra -Werror)
cc "${cflags[@]}" $(pkg-config --cflags talvo) "$here/use_talvo.c" -o "$scratch/use_shared" \
  $(pkg-config --libs talvo) -Wl,-rpath,"$libdir"
"$scratch/use_shared"
# ldd's output is kept whole first: a grep that stops early would end ldd by SIGPIPE, which
# pipefail takes for a failure.
ldd "$scratch/use_shared" >"$scratch/use_shared.ldd"
grep -q "libtalvo.so.1 => $libdir/libtalvo.so.1" "$scratch/use_shared.ldd" ||
  { echo "use_shared is not linked to the installed libtalvo.so.1" >&2; exit 1; }
private=$(pkg-config --static --libs-only-l talvo | sed 's/-ltalvo\b//')
# shellcheck disable=SC2086
cc "${cflags[@]}" $(pkg-config --cflags talvo) "$here/use_talvo.c" -o "$scratch/use_static" \
  "$libdir/libtalvo.a" $private
"$scratch/use_static"
ldd "$scratch/use_static" >"$scratch/use_static.ldd" || true
if grep -q libtalvo "$scratch/use_static.ldd"; then
  echo "use_static needs a libtalvo at run time" >&2
  exit 1
fi

cmake -S "$here/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/consumer" -j2 >/dev/null
"$scratch/consumer/use_shared"
"$scratch/consumer/use_static"

# The Python tests need pytest and python3-stdnum: Debian's interpreter has them.
python=
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import pytest, stdnum' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || { echo "no python3 with pytest and stdnum (python3-pytest python3-stdnum)" >&2; exit 1; }
module=$(dirname "$(find "$prefix" -name talvo.py -print -quit)")
loaded=$(cd "$scratch" && env -u TALVO_LIBRARY PYTHONPATH="$module" "$python" -c \
  'import talvo; print(talvo._lib._name)')
case $loaded in
  "$prefix"/*) ;;
  *) echo "the installed talvo.py loaded $loaded, not the installed library" >&2; exit 1 ;;
esac
(cd "$scratch" && env -u TALVO_LIBRARY PYTHONPATH="$module" TALVO_PROGRAM="$prefix/bin/talvo" \
  "$python" -m pytest -q -p no:cacheprovider "$here/../../python/tests")
echo "ok: the installed library, by pkg-config, find_package and Python"
