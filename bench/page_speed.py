#!/usr/bin/env python3
"""The page's core (WebAssembly, in node) against the native core on one thread (libtalvo
through ctypes, TALVO_RUN_ONE_THREAD), on the same CSV in memory, rounds interleaved in one
invocation; MB/s of input, medians, and the ratio wasm / native.

    python3 bench/page_speed.py --library build/libtalvo.so.1 --core build-page/talvo-core.js
"""
import argparse
import ctypes
import json
import os
import random
import statistics
import subprocess
import tempfile
import time

NODE_TIMER = r"""
const core = require(process.argv[2]);
const { runCsv } = require(process.argv[3]);
const fs = require('fs');
const input = new Uint8Array(fs.readFileSync(process.argv[4]));
core().then((instance) => {
  const times = [];
  for (let k = 0; k < Number(process.argv[5]); ++k) {
    const started = process.hrtime.bigint();
    const run = runCsv(instance, input, '1', '1', '1', '6');
    times.push(Number(process.hrtime.bigint() - started) / 1e9);
    if (run.status !== 0) throw new Error('the run failed');
  }
  console.log(JSON.stringify(times));
});
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", default="build/libtalvo.so.1")
    parser.add_argument("--core", default="build-page/talvo-core.js")
    parser.add_argument("--megabytes", type=int, default=50)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    rng = random.Random(27)
    lines = [b"code,name,qty\n"]
    size = 0
    while size < args.megabytes * 1_000_000:
        line = b"%012d,item%d,%d\n" % (rng.randrange(10**12), rng.randrange(100), rng.randrange(9))
        lines.append(line)
        size += len(line)
    data = b"".join(lines)

    lib = ctypes.CDLL(os.path.abspath(args.library))
    lib.talvo_run_csv_flags.restype = ctypes.c_void_p
    lib.talvo_run_csv_flags.argtypes = [ctypes.c_char_p, ctypes.c_size_t] + [ctypes.c_char_p] * 5 \
        + [ctypes.c_int]
    lib.talvo_run_status.argtypes = [ctypes.c_void_p]
    lib.talvo_run_free.argtypes = [ctypes.c_void_p]

    def native_round():
        started = time.perf_counter()
        run = lib.talvo_run_csv_flags(data, len(data), b"1", b"1", b"1", b"6", None, 2)
        elapsed = time.perf_counter() - started
        assert lib.talvo_run_status(run) == 0
        lib.talvo_run_free(run)
        return elapsed

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "in.csv")
        with open(path, "wb") as f:
            f.write(data)
        runner = os.path.join(folder, "time.js")
        with open(runner, "w") as f:
            f.write(NODE_TIMER)
        native, wasm = [], []
        for _ in range(args.rounds):
            native.append(native_round())
            # One node process a round, timing its second run: the first compiles the module.
            out = subprocess.run(["node", runner, os.path.abspath(args.core),
                                  os.path.abspath("page/run.js"), path, "2"],
                                 check=True, capture_output=True, text=True).stdout
            wasm.append(json.loads(out)[1])
    mb = len(data) / 1e6
    n, w = statistics.median(native), statistics.median(wasm)
    print(f"{mb:.0f} MB, M10W3 c=6 w=1, {args.rounds} interleaved rounds, medians")
    print(f"native core, one thread: {mb / n:8.1f} MB/s")
    print(f"wasm core in node:       {mb / w:8.1f} MB/s")
    print(f"wasm / native:           {n / w:8.2f}")


if __name__ == "__main__":
    main()
