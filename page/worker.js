// The page's worker: loads the core once and runs each CSV it is sent, so that the page stays
// responsive while a file is processed. The core (talvo-core.js) and run.js come before this
// script in the same worker.
/* global TalvoCore, TalvoRun */
'use strict';

const ready = TalvoCore();

self.onmessage = (event) => {
  const job = event.data;
  ready.then((core) => {
    const started = performance.now();
    const result = TalvoRun.runCsv(core, new Uint8Array(job.input), job.f, job.r, job.w, job.c,
      { validate: job.validate, module: job.validate ? 'talvo-validate' : 'talvo' });
    result.milliseconds = performance.now() - started;
    result.id = job.id;
    self.postMessage(result, [result.output.buffer, result.message.buffer]);
  }).catch((error) => {
    self.postMessage({ id: job.id, error: String(error && error.message ? error.message : error) });
  });
};
