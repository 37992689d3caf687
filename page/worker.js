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

// Records and their fields as the program reads them, by the core's own rule (a quoted field
// holds commas and line ends): the page holds no rule of its own.
function Splitter(core) {
  const place = core._malloc(8);  // where a field lies: two 32-bit numbers
  // Calls each(at, from, to) for the records of `bytes` (up to `most`), each without its line
  // end, `at` being where the bytes lie in the core's memory while it runs; a record that does
  // not end in them counts only when they are the whole file. Returns where the records end.
  this.records = (bytes, whole, most, each) => {
    const at = core._malloc(bytes.length + 1);
    core.HEAPU8.set(bytes, at);
    let from = 0;
    for (let n = 0; n < most && from < bytes.length; ++n) {
      let size = core._talvo_record_size(at + from, bytes.length - from);
      let to = from + size - 1;  // its LF
      if (size === 0) {
        if (!whole) break;
        size = bytes.length - from;
        to = bytes.length;
      }
      if (to > from && bytes[to - 1] === 13) --to;
      each(at, from, to);
      from += size;
    }
    core._free(at);
    return from;
  };
  // The fields of the record [from, to) at `at`: how many, and where field n lies (from 1).
  this.count = (at, from, to) => core._talvo_record_field(at + from, to - from, 0, 0, 0);
  this.field = (at, from, to, n) => {
    core._talvo_record_field(at + from, to - from, n, place, place + 4);
    const lies = new Uint32Array(core.HEAPU8.buffer, place, 2);
    return [from + lies[0], from + lies[0] + lies[1]];
  };
  // The first records of `bytes` as lists of their fields' bytes.
  this.rows = (bytes, whole, most) => {
    const rows = [];
    this.records(bytes, whole, most, (at, from, to) => {
      const row = [];
      const count = this.count(at, from, to);
      for (let n = 1; n <= count; ++n) {
        const [start, end] = this.field(at, from, to, n);
        row.push(bytes.slice(start, end));
      }
      rows.push(row);
    });
    return rows;
  };
}

// Counts of the result words, the first output records and the records whose code was wrong,
// from the output as it is written: the result is field r (w = 0, when the record has it) or
// the last field. It looks at bytes, not text: only a listed record is decoded.
function Tally(settings, split) {
  const header = settings.f === '1';
  const column = settings.w === '0' ? parseInt(settings.r, 10) : 0;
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
  const one = (bytes, at, from, to) => {  // a record without its line end
    ++line;
    if (line === 1 && header) return;
    ++this.lines;
    const fields = split.count(at, from, to);
    const [start, end] = split.field(at, from, to, column >= 1 && column <= fields ? column : fields);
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
    if (this.first.length < PREVIEW_LINES) {
      split.rows(bytes, false, PREVIEW_LINES - this.first.length).forEach((row) => this.first.push(row));
    }
    const end = split.records(bytes, false, Infinity, (at, from, to) => one(bytes, at, from, to));
    carry = bytes.slice(end);
  };
}

self.onmessage = (event) => {
  const job = event.data;
  if (job.preview) {
    // The first records of the chosen file, split for the page's table before any run.
    ready.then((core) => {
      const rows = new Splitter(core).rows(job.preview, job.whole, PREVIEW_LINES);
      self.postMessage({ preview: job.id, rows });
    });
    return;
  }
  ready.then((core) => {
    const started = performance.now();
    const reader = new FileReaderSync();
    const file = job.file;
    const tally = new Tally(job, new Splitter(core));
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
