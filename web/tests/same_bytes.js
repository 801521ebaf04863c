// The page's conversion against the native tool, byte for byte: node web/tests/same_bytes.js BUILD_WEB BUILD_NATIVE
//
// Runs build/web/kobu.js (the page's WebAssembly) and the native kobu on the same TWL files with the same switches
// and compares every file written and every report. The files: the example walk, cuts of it, odd inputs, and the
// whole grid area every 5 km, so that a printed digit that WebAssembly's mathematics changed would be found and its
// point named. Ends with "N passed, N failed".
'use strict';

const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [webBuild, nativeBuild] = process.argv.slice(2).map((p) => path.resolve(p));
const nativeKobu = path.join(nativeBuild, 'kobu');
const makeTwl = path.join(nativeBuild, 'tools', 'make_twl');
const example = path.join(__dirname, '..', '..', 'examples', 'old-city-walk.txt');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kobu-same-bytes-'));

let passed = 0;
let failed = 0;
function check(what, ok, detail) {
  if (ok) {
    passed++;
  } else {
    failed++;
    console.log(`FAILED: ${what}${detail ? `\n  ${detail}` : ''}`);
  }
}

function twlFrom(listText, name) {
  const list = path.join(work, `${name}.txt`);
  const twl = path.join(work, `${name}.twl`);
  fs.writeFileSync(list, listText);
  execFileSync(makeTwl, [list, twl]);
  return fs.readFileSync(twl);
}

// The native tool in a folder of its own: its files and what it printed on standard output.
function native(name, bytes, flags) {
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(folder, name), bytes);
  const run = spawnSync(nativeKobu, [...flags, name], { cwd: folder, input: '' });
  const files = {};
  for (const file of fs.readdirSync(folder).filter((file) => file !== name)) {
    files[file] = fs.readFileSync(path.join(folder, file));
  }
  return { status: run.status === 255 ? -1 : run.status, files, printed: run.stdout.toString('latin1') };
}

// The command line's flags as the page's switches, from the tool's defaults.
function switchesOf(converter, flags) {
  const switches = {};
  for (const flag of converter.formats.switches) {
    switches[flag.letter] = flag.on;
  }
  for (const flag of flags) {
    switches[flag[1]] = flag[0] === '+';
  }
  return switches;
}

async function main() {
  // The page's own converter.js over the page's WebAssembly, as the page loads them.
  globalThis.createKobu = require(path.join(webBuild, 'kobu.js'));
  require(path.join(webBuild, 'converter.js'));
  const { converter } = await globalThis.Kobu.loadConverter();

  function web(name, bytes, flags) {
    const result = converter.convert(name, bytes, switchesOf(converter, flags));
    const files = {};
    for (const output of result.outputs) {
      files[output.name] = Buffer.from(output.bytes);
    }
    return { status: result.summary.status, files, reports: result.reports };
  }

  function compare(what, name, bytes, flags, points) {
    const a = native(name, bytes, flags);
    const b = web(name, bytes, flags);
    check(`${what}: exit status`, a.status === b.status, `native ${a.status}, page ${b.status}`);
    check(`${what}: the same files`, Object.keys(a.files).sort().join() === Object.keys(b.files).sort().join(),
      `native ${Object.keys(a.files)}, page ${Object.keys(b.files)}`);
    for (const [file, bytesNative] of Object.entries(a.files)) {
      const bytesWeb = b.files[file];
      const same = bytesWeb !== undefined && bytesNative.equals(bytesWeb);
      let detail = '';
      if (!same && bytesWeb !== undefined) {
        const lineNative = bytesNative.toString('latin1').split('\r\n');
        const lineWeb = bytesWeb.toString('latin1').split('\r\n');
        const at = lineNative.findIndex((line, i) => line !== lineWeb[i]);
        detail = `first difference in line ${at + 1}:\n  native ${lineNative[at]}\n  page   ${lineWeb[at]}`;
        if (points && file.endsWith('.wpt') && at >= 4) {
          detail += `\n  the grid point: easting ${points[at - 4][0]}, northing ${points[at - 4][1]}`;
        }
      }
      check(`${what}: ${file} byte for byte`, same, detail);
    }
    // The page keeps each printed line that holds anything, without its line end and surrounding spaces.
    const nativeReports = a.printed.split('\r\n').map((line) => line.trim()).filter((line) => line !== '');
    check(`${what}: the same reports`, JSON.stringify(nativeReports) === JSON.stringify(b.reports),
      `native ${JSON.stringify(nativeReports)}, page ${JSON.stringify(b.reports)}`);
  }

  const walk = twlFrom(fs.readFileSync(example, 'latin1'), 'walk');
  for (const flags of [[], ['+G'], ['-h', '+D', '+G'], ['-W', '-K'], ['-W', '-R', '-K'], ['+C', '+G'], ['-h', '+D', '+C']]) {
    compare(`the example walk ${flags.join(' ')}`, 'old-city-walk.twl', walk, flags);
  }
  for (const cut of [0, 5, 21, 40, 200, walk.length - 1]) {
    compare(`the example walk cut at ${cut}`, 'cut.twl', walk.subarray(0, cut), ['+G']);
  }
  const odd = twlFrom(
    'a\\x00b, <c> & d | 2147483647 | 2147483647 | -237 | \\xF9\\xF2\\xF8\\x0D\\x0A\\xFF\n' +
    'far | 170000 | 20000000 | 1 | x\n' +
    'edge | 0 | 0 | 654553015 | \\xD7\\xA9\\xD7\\xA2\\xD7\\xA8\n', 'odd');
  compare('odd texts, values and positions', 'odd.twl', odd, ['+G']);
  compare('odd texts, values and positions with D', 'odd.twl', odd, ['+G', '+D']);
  compare('a Hebrew file name', '\u05e9\u05e2\u05e8 1.twl', walk, ['+G']);

  // The grid's area every 5 km, 255 points a file, with both datum transformations.
  const points = [];
  for (let easting = 100000; easting <= 280000; easting += 5000) {
    for (let northing = 900000; northing <= 1350000; northing += 5000) {
      points.push([easting, northing]);
    }
  }
  for (let start = 0; start < points.length; start += 255) {
    const some = points.slice(start, start + 255);
    const twl = twlFrom(some.map(([e, n], i) => `P${start + i} | ${e} | ${n} | ${i} | grid`).join('\n'), 'area');
    compare(`the grid area from point ${start}`, 'area.twl', twl, ['+G'], some);
    compare(`the grid area from point ${start} with D`, 'area.twl', twl, ['+G', '+D'], some);
  }

  fs.rmSync(work, { recursive: true, force: true });
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main();
