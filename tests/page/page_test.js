// The page in headless Chromium (Debian's chromium, driven by puppeteer-core; no browser is
// downloaded), opened from file://: each case sets a file through the real file input and the
// settings through the page's controls, runs, and takes the download, which must equal the
// native program's output file byte for byte; the console text shown must be the program's.
// A screenshot after a run is kept.
//
//   node tests/page/page_test.js --page build-page/talvo.html --program build/talvo \
//     --screenshot build-page/talvo-page.png
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

const puppeteer = require(option('--puppeteer', 'puppeteer-core'));
const sjis = (hex) => Buffer.from(hex.replace(/ /g, ''), 'hex');
const ROOT = path.resolve(__dirname, '..', '..');

// name, input bytes, f, r, w, c, validate
const CASES = [
  ['sample', fs.readFileSync(path.join(ROOT, 'examples', 'sample.csv')), '1', '1', '1', '6', false],
  ['quoted cells', Buffer.from('code,name\r\n490123456789,"a, b"\r\n"4901234567894",x\r\n'),
    '1', '1', '1', '6', false],
  ['multi-line cell', Buffer.from('490123456789,"one\r\ntwo"\r\n12,x\r\n'), '0', '1', '0', '6', false],
  ['byte-order mark', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]),
    Buffer.from('code,name\n490123456789,\u307f\u304b\u3093\n')]), '1', '1', '1', '6', false],
  ['UTF-8 Japanese', Buffer.from('\u5546\u54c1,\u30b3\u30fc\u30c9\n\u308a\u3093\u3054,A1234B\n'),
    '1', '2', '0', '9', false],
  ['code page 932 names, M43', Buffer.concat([sjis('8f a4 95 69'), Buffer.from(',CODE 39\r\n')]),
    '0', '2', '1', '10', false],
  ['validate JAN', Buffer.from('code\n4901234567894\n4901234567895\n0\n'), '1', '1', '1', '6', true],
  ['refused r', Buffer.from('a\n1\n'), '1', '0', '1', '6', false],
  // Over several parts of the worker's output and many slices of its reads.
  ['20 MB', Buffer.concat([Buffer.from('code,name,qty\n'),
    Buffer.from('623347347957,item0,0\n490123456789,\x82\xa0,3\n'.repeat(450000), 'latin1')]),
  '1', '1', '1', '6', false],
  ['failure: r not integer with w 0', Buffer.from('a\n1\n'), '1', 'x', '0', '6', false],
];

// What the page's tables show for some cases: the fields of the first records before and after,
// and the counts.
const TABLES = {
  'quoted cells': {
    before: [['code', 'name'], ['490123456789', '"a, b"'], ['"4901234567894"', 'x']],
    after: [['code', 'name', 'OutPut'], ['490123456789', '"a, b"', '4901234567894'],
      ['"4901234567894"', 'x', '49012345678942']],
  },
  'multi-line cell': {
    before: [['490123456789', '"one\r\ntwo"'], ['12', 'x']],
    after: [['4901234567894', '"one\r\ntwo"'], ['123', 'x']],
    counts: [['処理した行', '2'], ['付与', '2']],
  },
};

function native(program, input, f, r, w, c, validate, work) {
  const inPath = path.join(work, 'native-in.csv');
  const outPath = path.join(work, 'native-out.csv');
  fs.writeFileSync(inPath, input);
  fs.rmSync(outPath, { force: true });
  const run = spawnSync(validate ? path.join(path.dirname(program), 'talvo-validate') : program,
    [inPath, outPath, f, r, w, c], { env: { ...process.env, LC_ALL: 'C' }, input: '' });
  return { status: run.status, stderr: run.stderr,
    output: fs.existsSync(outPath) ? fs.readFileSync(outPath) : null };
}

async function waitForFile(file, ms) {
  for (let t = 0; t < ms; t += 50) {
    if (fs.existsSync(file) && !fs.existsSync(file + '.crdownload')) return true;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return false;
}

async function main() {
  const page_ = path.resolve(option('--page', 'build-page/talvo.html'));
  const program = path.resolve(option('--program', 'build/talvo'));
  const screenshot = option('--screenshot', null);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'talvo-page-test-'));
  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads);
  const browser = await puppeteer.launch({
    executablePath: option('--chromium', '/usr/bin/chromium'),
    headless: true,
    args: ['--no-sandbox', '--disable-gpu'],
  });
  let failed = 0;
  const requests = [];
  try {
    const page = await browser.newPage();
    page.on('request', (request) => {
      if (!request.url().startsWith('file:') && !request.url().startsWith('blob:') &&
          !request.url().startsWith('data:')) requests.push(request.url());
    });
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.goto('file://' + page_);
    for (const [name, input, f, r, w, c, validate] of CASES) {
      const problems = [];
      const fileName = 'in ' + name.replace(/[^A-Za-z0-9]+/g, '-') + '.csv';
      const inPath = path.join(work, fileName);
      fs.writeFileSync(inPath, input);
      await page.evaluate(() => { document.getElementById('status').textContent = ''; });
      const fileInput = await page.$('#file');
      await fileInput.uploadFile(inPath);
      await page.waitForFunction(() => !document.getElementById('run').disabled);
      await page.select('#f', f);
      await page.$eval('#r', (el, value) => { el.value = value; }, r);
      await page.select('#w', w);
      await page.select('#c', c);
      await page.click(validate ? '#mode-validate' : '#mode-add');
      await page.evaluate(() => { delete document.getElementById('message').dataset.outcome; });
      await page.click('#run');
      await page.waitForFunction(() => document.getElementById('message').dataset.outcome,
        { timeout: 60000 });
      const shown = await page.evaluate(() => ({
        outcome: document.getElementById('message').dataset.outcome,
        status: Number(document.getElementById('message').dataset.status),
        message: document.getElementById('message').textContent,
        download: document.getElementById('download').download,
        hidden: document.getElementById('download').classList.contains('hidden'),
      }));
      const expected = native(program, input, f, r, w, c, validate, work);
      if (shown.status !== expected.status) problems.push(`status ${shown.status}, native ${expected.status}`);
      const nativeText = new TextDecoder('shift_jis').decode(expected.stderr)
        .replace(/ [0-9A-F]{8} /, ' ADDRESS ');
      if (shown.message.replace(/ [0-9A-F]{8} /, ' ADDRESS ') !== nativeText) {
        problems.push(`console text ${JSON.stringify(shown.message)}, native ${JSON.stringify(nativeText)}`);
      }
      if (shown.outcome === 'refused') {
        if (!shown.hidden) problems.push('a refused run offers a download');
        if (expected.output !== null) problems.push('the native program wrote a file');
      } else {
        const want = fileName.replace(/\.csv$/, '') + (validate ? '_検証' : '_チェックデジット') + '.csv';
        if (shown.download !== want) problems.push(`download named ${shown.download}, not ${want}`);
        const target = path.join(downloads, want);
        fs.rmSync(target, { force: true });
        await page.click('#download');
        if (!(await waitForFile(target, 15000))) {
          problems.push('no download arrived');
        } else if (!fs.readFileSync(target).equals(expected.output)) {
          problems.push(`download ${JSON.stringify(fs.readFileSync(target).toString('latin1'))}` +
            `, native ${JSON.stringify(expected.output.toString('latin1'))}`);
        }
      }
      // The tables split records as the program does: a quoted cell is one cell, whatever commas
      // or line ends it holds, and a record over two lines is one row.
      const tables = await page.evaluate(() => {
        const rows = (id) => Array.from(document.getElementById(id).rows)
          .map((tr) => Array.from(tr.cells).map((td) => td.textContent));
        return { before: rows('before'), after: rows('after'), counts: rows('counts') };
      });
      const wantTables = TABLES[name];
      if (wantTables) {
        for (const key of Object.keys(wantTables)) {
          if (JSON.stringify(tables[key]) !== JSON.stringify(wantTables[key])) {
            problems.push(`${key} table ${JSON.stringify(tables[key])}, not ${JSON.stringify(wantTables[key])}`);
          }
        }
      }
      if (name === 'validate JAN' && screenshot) {
        await page.screenshot({ path: screenshot, fullPage: true });
      }
      if (problems.length) {
        ++failed;
        console.log(`FAIL ${name}`);
        problems.forEach((p) => console.log('    ' + p));
      } else {
        console.log(`ok ${name}`);
      }
    }
    // Stopped while it runs: no result, and the page can run again.
    {
      const big = path.join(work, 'big.csv');
      const line = Buffer.from('623347347957,item0,0\n');
      fs.writeFileSync(big, Buffer.concat([Buffer.from('code,name,qty\n'),
        Buffer.alloc(line.length * 4000000, line)]));
      await (await page.$('#file')).uploadFile(big);
      await page.select('#f', '1');
      await page.$eval('#r', (el) => { el.value = '1'; });
      await page.click('#mode-add');
      await page.evaluate(() => { delete document.getElementById('message').dataset.outcome; });
      await page.click('#run');
      await page.waitForFunction(() => document.getElementById('progress').value > 0.05);
      await page.click('#cancel');
      const after = await page.evaluate(() => ({
        status: document.getElementById('status').textContent,
        run: !document.getElementById('run').disabled,
        outcome: document.getElementById('message').dataset.outcome,
      }));
      if (after.status !== '中止しました' || !after.run || after.outcome !== undefined) {
        ++failed;
        console.log('FAIL cancel: ' + JSON.stringify(after));
      } else {
        console.log('ok cancel');
      }
      fs.rmSync(big);
    }
    if (errors.length) {
      ++failed;
      console.log('FAIL the page raised: ' + errors.join('; '));
    }
    if (requests.length) {
      ++failed;
      console.log('FAIL the page asked the network for: ' + requests.join(', '));
    }
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${CASES.length + 1 - failed} of ${CASES.length + 1} page cases as the native program's`);
  process.exitCode = failed ? 1 : 0;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
