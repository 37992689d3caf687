#!/usr/bin/env bash
# Builds the core for the browser page with Debian's emscripten: the same sources as the
# program, under its warning set, into build-page/talvo-core.js, one file with the WebAssembly
# inlined (no fetch of a .wasm beside it, which a page opened from file:// cannot do).
#
#   bash tools/build-page.sh        # build-page/talvo-core.js
#
# What the build needs of emscripten 3.1.6: NODE_PATH for its acorn; -fexceptions (the run
# ends by exceptions); the offset converter, without which __builtin_return_address (the place
# in a failure report) aborts; memory growth. No -msimd128 or -msse2: the core's portable byte
# words are built. The page runs the core with no helper thread (TALVO_RUN_ONE_THREAD), its
# file read and its output handed out through JavaScript functions (talvo_run_stream: a table
# that can grow for them, and 64-bit integers as BigInt for the truncation's size).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-page
command -v emcc >/dev/null || { echo "missing emcc (Debian package emscripten)" >&2; exit 1; }
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$out/obj" "$out/include"

version=$(sed -n 's/^project(talvo VERSION \([0-9]*\)\.\([0-9]*\)\.\([0-9]*\).*/\1 \2 \3/p' CMakeLists.txt)
read -r major minor patch <<<"$version"
sed -e "s/@PROJECT_VERSION_MAJOR@/$major/" -e "s/@PROJECT_VERSION_MINOR@/$minor/" \
  -e "s/@PROJECT_VERSION_PATCH@/$patch/" -e "s/@PROJECT_VERSION@/$major.$minor.$patch/" \
  src/api/talvo_version.h.in >"$out/include/talvo_version.h.new"
cmp -s "$out/include/talvo_version.h.new" "$out/include/talvo_version.h" ||
  mv "$out/include/talvo_version.h.new" "$out/include/talvo_version.h"
rm -f "$out/include/talvo_version.h.new"

# The console's character tables, made from the literals as the CMake build makes them.
python3 cmake/console_table.py src/text/literals.h "$out/generated/text"

flags=(-std=c++20 -O2 -fexceptions -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -Wsign-conversion -Werror -Isrc -I"$out/include" -I"$out/generated" -include page/libcxx14_compat.h)
sources=(src/text/*.cpp src/checks/*.cpp src/driver/*.cpp src/api/talvo.cpp src/platform/posix.cpp)
objects=()
for source in "${sources[@]}"; do
  object=$out/obj/$(echo "$source" | tr / _).o
  objects+=("$object")
  if [ ! -f "$object" ] || [ -n "$(find src page "$out/generated" -newer "$object" \( -name '*.h' -o -name '*.inc' \) -print -quit)" ] ||
      [ "$source" -nt "$object" ]; then
    emcc "${flags[@]}" -c "$source" -o "$object"
  fi
done

exports=_talvo_run_csv_flags,_talvo_run_outcome,_talvo_run_status,_talvo_run_output
exports+=,_talvo_run_message,_talvo_run_free,_talvo_version,_talvo_run_stream,_malloc,_free
exports+=,_talvo_record_size,_talvo_record_field
emcc -O2 -fexceptions "${objects[@]}" -o "$out/talvo-core.js" -sMODULARIZE \
  -sEXPORT_NAME=TalvoCore -sSINGLE_FILE -sALLOW_MEMORY_GROWTH -sMAXIMUM_MEMORY=4GB \
  -sUSE_OFFSET_CONVERTER -sENVIRONMENT=web,worker,node -sEXPORTED_FUNCTIONS="$exports" \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,addFunction,removeFunction -sALLOW_TABLE_GROWTH \
  -sWASM_BIGINT
echo "built $out/talvo-core.js ($(wc -c <"$out/talvo-core.js") bytes)"

# The page: one HTML file with everything inlined (the core, run.js and the worker as the text
# the page starts its worker from), nothing fetched.
python3 - "$out" "$major.$minor.$patch" <<'PY'
import sys
out, version = sys.argv[1], sys.argv[2]
worker = "\n".join(open(p, encoding="utf-8").read() for p in
                   (out + "/talvo-core.js", "page/run.js", "page/worker.js"))
if "</script" in worker.lower():
    sys.exit("the worker's text holds </script, which would end its element")
page = open("page/talvo.html.in", encoding="utf-8").read()
page = page.replace("@WORKER@", worker).replace("@VERSION@", version)
open(out + "/talvo.html", "w", encoding="utf-8").write(page)
PY
echo "built $out/talvo.html ($(wc -c <"$out/talvo.html") bytes, $(gzip -9c "$out/talvo.html" | wc -c) gzipped)"
