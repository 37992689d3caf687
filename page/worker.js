// The page's worker: runs the core on a chosen File through talvo_run_stream, reading the file
// in slices and handing the output out in parts, so that neither the file nor its output is
// held whole here; the page can stop it at any time (terminate). The core (talvo-core.js) and
// run.js come before this script in the same worker.
/* global TalvoCore, TalvoRun, FileReaderSync */
'use strict';

const ready = TalvoCore();
const PART_BYTES = 4 << 20;    // output handed to the page in parts of about this size
const PREVIEW_LINES = 10;
const LISTED_LINES = 200;
const ERROR_WORDS = ['Input Character Error', 'Input Length Error', 'none'];

// Counts of the result words, the first output lines and the lines whose code was wrong, from
// the output as it is written: the result is field r (w = 0, when the line has it) or the
// last field, split at every comma as the program splits. It looks at bytes, not text: only a
// listed line is decoded.
function Tally(settings) {
  const header = settings.f === '1';
  const column = settings.w === '0' ? parseInt(settings.r, 10) - 1 : -1;
  const latin1 = new TextDecoder('latin1');
  const words = ERROR_WORDS.concat(['OK']).map((w) => Uint8Array.from(w, (ch) => ch.charCodeAt(0)));
  let carry = new Uint8Array(0);
  let line = 0;
  this.counts = {};
  this.first = [];
  this.wrong = [];
  this.lines = 0;
  const count = (key) => { this.counts[key] = (this.counts[key] || 0) + 1; };
  const same = (bytes, from, to, word) => {
    if (to - from !== word.length) return false;
    for (let k = 0; k < word.length; ++k) if (bytes[from + k] !== word[k]) return false;
    return true;
  };
  const one = (bytes, from, to) => {  // a line without its LF
    ++line;
    if (this.first.length < PREVIEW_LINES) this.first.push(latin1.decode(bytes.subarray(from, to)) + '\n');
    if (line === 1 && header) return;
    ++this.lines;
    if (to > from && bytes[to - 1] === 13) --to;
    let start = from;
    let end = to;
    if (column >= 0) {
      let field = 0;
      let at = from;
      while (field < column && at < to) { if (bytes[at++] === 44) { ++field; start = at; } }
      if (field === column) {
        end = start;
        while (end < to && bytes[end] !== 44) ++end;
      } else {
        start = from;  // no field r: the result follows the last field
      }
    }
    if (column < 0 || start === from && column > 0) {
      start = to;
      while (start > from && bytes[start - 1] !== 44) --start;
      end = to;
    }
    const word = words.find((w) => same(bytes, start, end, w));
    if (word === words[words.length - 1]) count('OK');
    else if (word) count(latin1.decode(word));
    else if (!settings.validate) count('付与');
    else {
      count('誤り');
      if (this.wrong.length < LISTED_LINES) this.wrong.push([line, latin1.decode(bytes.subarray(start, end))]);
    }
  };
  this.add = (chunk) => {
    let bytes = chunk;
    if (carry.length) {
      bytes = new Uint8Array(carry.length + chunk.length);
      bytes.set(carry);
      bytes.set(chunk, carry.length);
    }
    let from = 0;
    for (let lf = bytes.indexOf(10); lf >= 0; lf = bytes.indexOf(10, from)) {
      one(bytes, from, lf);
      from = lf + 1;
    }
    carry = bytes.slice(from);
  };
}

self.onmessage = (event) => {
  const job = event.data;
  ready.then((core) => {
    const started = performance.now();
    const reader = new FileReaderSync();
    const file = job.file;
    const tally = new Tally(job);
    let position = 0;
    let written = 0;
    let part = [];
    let partBytes = 0;
    let lastProgress = 0;
    const handOut = () => {
      if (partBytes === 0) return;
      const bytes = new Uint8Array(partBytes);
      let at = 0;
      for (const piece of part) {
        bytes.set(piece, at);
        at += piece.length;
      }
      part = [];
      partBytes = 0;
      self.postMessage({ id: job.id, part: bytes }, [bytes.buffer]);
    };
    const run = TalvoRun.runStream(core, {
      read(size) {
        const slice = reader.readAsArrayBuffer(file.slice(position, position + size));
        position += slice.byteLength;
        const now = performance.now();
        if (now - lastProgress > 200) {
          lastProgress = now;
          self.postMessage({ id: job.id, progress: position, size: file.size });
        }
        return new Uint8Array(slice);
      },
      rewind() {
        position = 0;
      },
      write(bytes) {
        const copy = bytes.slice();
        tally.add(copy);
        part.push(copy);
        partBytes += copy.length;
        written += copy.length;
        if (partBytes >= PART_BYTES) handOut();
      },
      truncate(size) {
        // The whole lines written before a failure: the page cuts what it holds back to them.
        handOut();
        written = size;
        self.postMessage({ id: job.id, truncate: size });
      },
    }, job.f, job.r, job.w, job.c, { validate: job.validate,
      module: job.validate ? 'talvo-validate' : 'talvo' });
    handOut();
    self.postMessage({
      id: job.id, done: true, outcome: run.outcome, status: run.status, message: run.message,
      milliseconds: performance.now() - started, size: file.size, written,
      counts: tally.counts, lines: tally.lines, first: tally.first, wrong: tally.wrong,
    });
  }).catch((error) => {
    self.postMessage({ id: job.id, error: String(error && error.message ? error.message : error) });
  });
};
