// The page's one call into the core: a whole CSV's bytes through talvo_run_csv_flags, the same
// run as the program's, on the caller's thread. Used by the page and by its tests in node.
(function (exports) {
  'use strict';

  const OUTCOMES = ['done', 'refused', 'failed'];
  const RUN_VALIDATE = 1;
  const RUN_ONE_THREAD = 2;

  // A NUL-terminated copy of `bytes` (a Uint8Array) in the core's memory; the caller frees it.
  function copyIn(core, bytes) {
    const at = core._malloc(bytes.length + 1);
    if (at === 0) throw new Error('talvo: no memory');
    core.HEAPU8.set(bytes, at);
    core.HEAPU8[at + bytes.length] = 0;
    return at;
  }

  function copyOut(core, get, run) {
    const sizeAt = core._malloc(8);
    try {
      const at = get(run, sizeAt);
      // size_t is 32 bits in wasm32.
      const size = new Uint32Array(core.HEAPU8.buffer, sizeAt, 1)[0];
      return core.HEAPU8.slice(at, at + size);
    } finally {
      core._free(sizeAt);
    }
  }

  // Settings are texts as on the program's command line, or bytes (code page 932).
  function settingBytes(s) {
    if (s instanceof Uint8Array) return s;
    return Uint8Array.from(String(s), (ch) => {
      const code = ch.charCodeAt(0);
      if (code > 0x7f) throw new Error('talvo: a setting given as text must be ASCII');
      return code;
    });
  }

  // Runs `input` (a Uint8Array) with f, r, w and c; `validate` for talvo-validate's run.
  function runCsv(core, input, f, r, w, c, options) {
    const opts = options || {};
    const owned = [];
    try {
      const inputAt = copyIn(core, input);
      owned.push(inputAt);
      const settings = [f, r, w, c, opts.module || 'talvo'].map((s) => {
        const at = copyIn(core, settingBytes(s));
        owned.push(at);
        return at;
      });
      const flags = RUN_ONE_THREAD | (opts.validate ? RUN_VALIDATE : 0);
      const run = core._talvo_run_csv_flags(inputAt, input.length, settings[0], settings[1],
        settings[2], settings[3], settings[4], flags);
      if (run === 0) throw new Error('talvo: no memory for the run');
      try {
        return {
          outcome: OUTCOMES[core._talvo_run_outcome(run)],
          status: core._talvo_run_status(run),
          output: copyOut(core, core._talvo_run_output, run),
          message: copyOut(core, core._talvo_run_message, run),
        };
      } finally {
        core._talvo_run_free(run);
      }
    } finally {
      owned.forEach((at) => core._free(at));
    }
  }

  // The same run with the input read and the output written through `io`: read(size) gives a
  // Uint8Array of at most `size` bytes (empty at the end), rewind() goes back to the start,
  // write(bytes) takes a view that is valid only during the call, truncate(size) cuts the
  // output back to its first `size` bytes. Returns what runCsv does, with an empty output.
  function runStream(core, io, f, r, w, c, options) {
    const opts = options || {};
    const owned = [];
    const functions = [];
    const wrap = (fn, signature) => {
      const at = core.addFunction(fn, signature);
      functions.push(at);
      return at;
    };
    try {
      const read = wrap((context, data, size) => {
        try {
          const bytes = io.read(size);
          core.HEAPU8.set(bytes, data);
          return bytes.length;
        } catch (e) {
          return -5;  // access denied: the file can no longer be read
        }
      }, 'iiii');
      const rewind = wrap(() => {
        io.rewind();
        return 0;
      }, 'ii');
      const write = wrap((context, data, size) => {
        io.write(core.HEAPU8.subarray(data, data + size));
        return 0;
      }, 'iiii');
      const truncate = wrap((context, size) => io.truncate(Number(size)), 'vij');
      const settings = [f, r, w, c, opts.module || 'talvo'].map((s) => {
        const at = copyIn(core, settingBytes(s));
        owned.push(at);
        return at;
      });
      const flags = RUN_ONE_THREAD | (opts.validate ? RUN_VALIDATE : 0);
      const run = core._talvo_run_stream(read, rewind, write, truncate, 0, settings[0],
        settings[1], settings[2], settings[3], settings[4], flags);
      if (run === 0) throw new Error('talvo: no memory for the run');
      try {
        return {
          outcome: OUTCOMES[core._talvo_run_outcome(run)],
          status: core._talvo_run_status(run),
          output: new Uint8Array(0),
          message: copyOut(core, core._talvo_run_message, run),
        };
      } finally {
        core._talvo_run_free(run);
      }
    } finally {
      owned.forEach((at) => core._free(at));
      functions.forEach((at) => core.removeFunction(at));
    }
  }

  exports.runCsv = runCsv;
  exports.runStream = runStream;
})(typeof module !== 'undefined' ? module.exports : (self.TalvoRun = {}));
