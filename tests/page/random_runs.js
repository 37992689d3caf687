// Random whole runs through the page's core in node, each against the native program on the
// same bytes and settings: the output file byte for byte, the exit status, and the console text
// (a failure report's place, 8 hexadecimal digits, may differ; the program's name is "talvo"
// for both). Half the runs are talvo-validate's.
//
//   node tests/page/random_runs.js --core build-page/talvo-core.js --program build/talvo [--runs 500]
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { runCsv } = require('../../page/run.js');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

// A small seeded generator (mulberry32), so that a failing run can be given again by its seed.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const PIECES = [
  '490123456789', '4901234567894', '4901234567895', '12', '0', '', 'A1234B', 'A12345B',
  'CODE 39', '-123', '-12311', '$FF', ' 123', '12a', '123456xyz', '60', '195749005210',
  '"a,b"', '"', '""', 'abc', '１２３', '\u307f\u304b\u3093', '\u8868', 'x'.repeat(40),
  '9'.repeat(37), '80x7FFFFFFFFFFFFFFF',
];
const SETTINGS = {
  f: ['0', '1', '1', '2', 'x'],
  r: ['1', '1', '2', '3', '0', '-1', 'x', ' 2', '$2', '\uff12'],
  w: ['0', '1', '1', '2', 'a', ' 1'],
  c: ['0', '1', '2', '3', '4', '5', '6', '6', '7', '8', '9', '10', '11', '-1', '$A', 'z', '\uff16'],
};

function pick(rand, list) {
  return list[Math.floor(rand() * list.length)];
}

function randomInput(rand) {
  const lines = [];
  const count = Math.floor(rand() * 12);
  for (let k = 0; k < count; ++k) {
    const fields = [];
    const width = 1 + Math.floor(rand() * 4);
    for (let j = 0; j < width; ++j) fields.push(pick(rand, PIECES));
    lines.push(fields.join(','));
  }
  let text = lines.map((l) => l + pick(rand, ['\r\n', '\n', '\r\n'])).join('');
  if (rand() < 0.2 && text.length > 0) text = text.replace(/\r?\n$/, '');
  const body = Buffer.from(text.replace(/[^\x00-\x7f]/g, (ch) => {
    // Code page 932 for the few Japanese characters used, as a file from Windows holds them.
    const cp932 = { '\uff11': '8250', '\uff12': '8251', '\uff13': '8252', '\u307f': '82dd',
      '\u304b': '82a9', '\u3093': '82f1', '\u8868': '955c' };
    return Buffer.from(cp932[ch], 'hex').toString('latin1');
  }), 'latin1');
  const bom = rand() < 0.1 ? Buffer.from([0xef, 0xbb, 0xbf]) : Buffer.alloc(0);
  return Buffer.concat([bom, body]);
}

function settingBytes(s) {
  return Buffer.from(s.replace(/[\uff10-\uff19]/g,
    (ch) => Buffer.from([0x82, 0x4f + ch.charCodeAt(0) - 0xff10]).toString('latin1')), 'latin1');
}

function main() {
  const core = require(path.resolve(option('--core', 'build-page/talvo-core.js')));
  const program = path.resolve(option('--program', 'build/talvo'));
  const runs = Number(option('--runs', '500'));
  const seed = Number(option('--seed', '27'));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'talvo-page-'));
  const validateProgram = path.join(path.dirname(program), 'talvo-validate');
  return core().then((instance) => {
    let failed = 0;
    for (let k = 0; k < runs; ++k) {
      const rand = generator(seed + k);
      const input = randomInput(rand);
      const settings = ['f', 'r', 'w', 'c'].map((n) => settingBytes(pick(rand, SETTINGS[n])));
      const validate = k % 2 === 1;
      const page = runCsv(instance, new Uint8Array(input), ...settings.map((s) => new Uint8Array(s)),
        { validate, module: validate ? 'talvo-validate' : 'talvo' });
      const inPath = path.join(work, 'in.csv');
      const outPath = path.join(work, 'out.csv');
      fs.writeFileSync(inPath, input);
      fs.rmSync(outPath, { force: true });
      // node hands arguments over as UTF-8: the settings' code-page-932 bytes go through the
      // shell's printf instead, as octal escapes.
      const escaped = settings.map((s) => [...s].map((b) => '\\0' + b.toString(8)).join(''));
      const native = spawnSync('sh', ['-c', 'f=$(printf "%b" "$3"); r=$(printf "%b" "$4"); ' +
        'w=$(printf "%b" "$5"); c=$(printf "%b" "$6"); exec "$0" "$1" "$2" "$f" "$r" "$w" "$c"',
      validate ? validateProgram : program, inPath, outPath, ...escaped],
      { env: { ...process.env, LC_ALL: 'C' }, input: '' });
      const output = fs.existsSync(outPath) ? fs.readFileSync(outPath) : Buffer.alloc(0);
      const masked = (b) => Buffer.from(b).toString('latin1').replace(/ [0-9A-F]{8} /, ' ADDRESS ');
      const problems = [];
      if (native.status !== page.status) problems.push(`status ${page.status}, native ${native.status}`);
      if (!output.equals(Buffer.from(page.output))) problems.push('output differs');
      if (masked(native.stderr) !== masked(page.message)) problems.push('console text differs');
      if (problems.length) {
        ++failed;
        console.log(`FAIL run ${k} (seed ${seed + k}): ${problems.join('; ')}`);
        console.log(`  settings ${JSON.stringify(settings.map((s) => s.toString('latin1')))} validate ${validate}`);
        console.log(`  page   ${JSON.stringify(masked(page.output).slice(0, 300))} ${JSON.stringify(masked(page.message))}`);
        console.log(`  native ${JSON.stringify(masked(output).slice(0, 300))} ${JSON.stringify(masked(native.stderr))}`);
      }
    }
    fs.rmSync(work, { recursive: true, force: true });
    console.log(`${runs - failed} of ${runs} random runs as the native program's`);
    process.exitCode = failed ? 1 : 0;
  });
}

main();
