// The page in headless Chromium on large files: input MB/s as the page reports it, and the
// peak resident memory of all the browser's processes together, sampled every 100 ms, for
// files of the sizes given (in MB) of M10W3 lines; beside the native program's MB/s on the
// same file (one thread through the same core is bench/page_speed.py's figure).
//
//   node bench/page_files.js --puppeteer build-page/node/node_modules/puppeteer-core \
//     --page build-page/talvo.html --program build/talvo --sizes 100,1000
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync, execFileSync } = require('child_process');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

const puppeteer = require(path.resolve(option('--puppeteer', 'build-page/node/node_modules/puppeteer-core')));

// Resident kilobytes of a process and all its descendants.
function treeRss(root) {
  const out = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,rss=']).toString();
  const rows = out.trim().split('\n').map((l) => l.trim().split(/\s+/).map(Number));
  const children = new Map();
  rows.forEach(([pid, ppid]) => { if (!children.has(ppid)) children.set(ppid, []); children.get(ppid).push(pid); });
  const rss = new Map(rows.map(([pid, , kb]) => [pid, kb]));
  let total = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    total += rss.get(pid) || 0;
    (children.get(pid) || []).forEach((c) => stack.push(c));
  }
  return total;
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'talvo-page-files-'));
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage();
    await page.goto('file://' + path.resolve(option('--page', 'build-page/talvo.html')));
    const idle = treeRss(browser.process().pid);
    for (const mb of option('--sizes', '100,1000').split(',').map(Number)) {
      const file = path.join(work, `in-${mb}.csv`);
      const line = Buffer.from('623347347957,item0,0\n');
      const fd = fs.openSync(file, 'w');
      fs.writeSync(fd, 'code,name,qty\n');
      const chunk = Buffer.alloc(line.length * 100000, line);
      for (let left = mb * 1e6; left > 0; left -= chunk.length) fs.writeSync(fd, chunk);
      fs.closeSync(fd);
      const size = fs.statSync(file).size;
      const started = Date.now();
      const nat = spawnSync(path.resolve(option('--program', 'build/talvo')),
        [file, path.join(work, 'out.csv'), '1', '1', '1', '6']);
      const nativeMbps = size / 1e6 / ((Date.now() - started) / 1000);
      fs.rmSync(path.join(work, 'out.csv'), { force: true });
      if (nat.status !== 0) throw new Error('the native run failed');

      await (await page.$('#file')).uploadFile(file);
      await page.select('#f', '1');
      await page.$eval('#r', (el) => { el.value = '1'; });
      await page.select('#w', '1');
      await page.select('#c', '6');
      await page.click('#mode-add');
      await page.evaluate(() => { delete document.getElementById('message').dataset.outcome; });
      let peak = 0;
      const sampler = setInterval(() => { peak = Math.max(peak, treeRss(browser.process().pid)); }, 100);
      await page.click('#run');
      await page.waitForFunction(() => document.getElementById('message').dataset.outcome,
        { timeout: 0, polling: 500 });
      clearInterval(sampler);
      const mbps = await page.evaluate(() => Number(document.getElementById('message').dataset.mbps));
      console.log(`${(size / 1e6).toFixed(0)} MB: page ${mbps.toFixed(1)} MB/s, native program ` +
        `${nativeMbps.toFixed(1)} MB/s (all threads); browser peak RSS ${(peak / 1024).toFixed(0)} MiB ` +
        `(idle ${(idle / 1024).toFixed(0)} MiB)`);
      fs.rmSync(file);
    }
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exitCode = 1; });
