// The page's parts without a browser: the geometry of the drawing and the profile, the figures of a walk, the words
// of lengths and heights, the table's keys and the download names, against known figures.
// node --test web/tests/parts_test.js
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

for (const part of ['texts', 'converter', 'state', 'picture', 'table', 'downloads']) {
  require(path.join(__dirname, '..', `${part}.js`));
}
const { Kobu } = globalThis;

// Positions `north` and `east` metres from a point on WGS 84 (a = 6378137 m, f = 1/298.257223563), by the radii of
// curvature of the meridian and of the parallel there: within a millimetre for a kilometre.
const e2 = (2 - 1 / 298.257223563) / 298.257223563;
const degree = Math.PI / 180;
const meridianDegree = (lat) => 6378137 * (1 - e2) / (1 - e2 * Math.sin(lat * degree) ** 2) ** 1.5 * degree;
const parallelDegree = (lat) => 6378137 / Math.sqrt(1 - e2 * Math.sin(lat * degree) ** 2) * Math.cos(lat * degree) *
  degree;
const from = (lat, lon, north, east) => {
  const there = lat + north / meridianDegree(lat + north / meridianDegree(lat) / 2);
  return { latitude: String(there), longitude: String(lon + east / parallelDegree(there)) };
};
const waypoint = (number, position, altitude = null) => ({ number, record: number, name: `P${number}`,
  description: '', altitude, ...position });

// A walk of two legs of 1 km: north from A to B, then east from B to C; altitudes 700, none, 900.
const legs = [waypoint(1, from(31.7, 35.2, 0, 0), 700), waypoint(2, from(31.7, 35.2, 1000, 0)),
  waypoint(3, from(31.7, 35.2, 1000, 1000), 900)];

test('the drawing: north up, east to the right, equal legs drawn equal', () => {
  const layout = Kobu.layoutOf(Kobu.walkOf(legs));
  const [a, b, c] = [0, 1, 2].map((i) => ({ x: layout.x[i], y: layout.y[i] }));
  assert.ok(b.y < a.y, 'B, north of A, is drawn above it');
  assert.ok(Math.abs(b.x - a.x) < 0.01, 'B, due north of A, is drawn straight above it');
  assert.ok(c.x > b.x && Math.abs(c.y - b.y) < 0.01, 'C, due east of B, is drawn straight to its right');
  const north = Math.hypot(b.x - a.x, b.y - a.y);
  const east = Math.hypot(c.x - b.x, c.y - b.y);
  assert.ok(Math.abs(north / east - 1) < 0.001, `the legs of 1 km drawn ${north} and ${east} long`);
  assert.ok(Math.abs(layout.scale * 1000 - north) < 0.5, 'the scale is drawing units per metre');
  for (const i of [0, 1, 2]) {
    assert.ok(layout.x[i] >= 0 && layout.x[i] <= Kobu.drawingSize && layout.y[i] >= 0 &&
      layout.y[i] <= Kobu.drawingSize, 'every point inside the drawing');
  }
});

test('the scale bar: the largest of 1, 2 and 5 times a power of ten within the metres', () => {
  const cases = [[1, 1], [1.9, 1], [2, 2], [4.99, 2], [5, 5], [9.9, 5], [10, 10], [150, 100], [250, 200],
    [300, 200], [600, 500], [999, 500], [0.7, 0.5], [12345, 10000]];
  for (const [metres, bar] of cases) {
    assert.ok(Math.abs(Kobu.roundMetres(metres) - bar) < 1e-9, `${metres} m: ${Kobu.roundMetres(metres)}`);
  }
  const layout = Kobu.layoutOf(Kobu.walkOf(legs)); // 1 km across: a quarter is 250 m, so a bar of 200 m
  const bar = Kobu.scaleBarOf(layout);
  assert.ok(Math.abs(bar.metres - 200) < 1e-9, `${bar.metres} m`);
  assert.ok(Math.abs(bar.length - 200 * layout.scale) < 1e-9, 'drawn to the drawing\'s scale');
  assert.equal(Kobu.scaleBarOf(Kobu.layoutOf(Kobu.walkOf([legs[0]]))), null, 'one point: no bar');
});

test('the End label keeps off the scale bar', () => {
  // The walk ends at its south-west corner, where the scale bar is drawn.
  const walk = Kobu.walkOf([waypoint(1, from(31.7, 35.2, 1000, 1000)), waypoint(2, from(31.7, 35.2, 0, 0))]);
  const layout = Kobu.layoutOf(walk);
  const bar = Kobu.scaleBarOf(layout);
  const width = 3 * 7.5;
  const [x, y] = Kobu.labelPlace(layout, 1, width, layout.radius + 5);
  const barTop = Kobu.drawingSize - 24;
  const overBar = y > barTop && x - width / 2 < 34 + bar.length + 90;
  assert.ok(!overBar, `End at ${x}, ${y}`);
});

test('the profile: the highest point highest, along the walk left to right; none for one altitude', () => {
  const walk = Kobu.walkOf(legs);
  const layout = Kobu.profileLayoutOf(legs, walk);
  assert.deepEqual(layout.known, [0, 2], 'only the waypoints with an altitude');
  assert.ok(layout.y[1] < layout.y[0], 'the 900 m point above the 700 m one');
  assert.ok(layout.x[1] > layout.x[0], 'the later point to the right');
  assert.equal(layout.high, 900);
  assert.equal(layout.low, 700);
  const one = [legs[0], legs[1], { ...legs[2], altitude: null }];
  assert.equal(Kobu.profileLayoutOf(one, Kobu.walkOf(one)), null);
});

test('the figures of a walk: lengths along the legs, climbs across waypoints without altitude', () => {
  const walk = Kobu.walkOf(legs);
  assert.ok(Math.abs(walk.along[1] - 1000) < 0.01 && Math.abs(walk.along[2] - 2000) < 0.05, `${walk.along}`);
  assert.equal(walk.length, walk.along[2]);
  const heights = [700, null, 800, null, 600].map((h, i) => waypoint(i + 1, from(31.7, 35.2, i * 100, 0), h));
  const gaps = Kobu.walkOf(heights);
  assert.deepEqual([gaps.climb, gaps.descent, gaps.hasClimb], [100, 200, true]);
  assert.equal(Kobu.walkOf([legs[0], legs[1]]).hasClimb, false, 'one known altitude: no climb');
});

// The geodesic's length between each pair of positions (degrees) on WGS 84, as PROJ's geod computes it
// (GeographicLib's algorithm): metres, to the micrometre.
function geodMetres(pairs) {
  const run = require('node:child_process').spawnSync('geod', ['-I', '+ellps=WGS84', '-f', '%.12f', '-F', '%.6f'],
    { input: `${pairs.map(([a, b]) => `${a.lat} ${a.lon} ${b.lat} ${b.lon}`).join('\n')}\n`, encoding: 'utf8' });
  assert.equal(run.status, 0, `geod: ${run.error || run.stderr}`);
  return run.stdout.trim().split('\n').map((line) => Number(line.trim().split(/\s+/)[2]));
}

test('lengths on the WGS 84 ellipsoid: each leg within 1 mm of PROJ\'s geodesic', () => {
  const at = (lat, lon) => ({ lat, lon });
  const walks = [
    Kobu.walkOf(legs).points,
    [at(33.205082, 35.531853), at(29.597511, 34.900483)], // the grid's north to its south, 400 km: 0.2 % off a sphere
    [at(31.776713, 35.227855), at(31.776713, 35.227855), at(31.776714, 35.227855)], // no leg, then 11 cm
    [at(31.7, 35.2), at(-31.7, -144.8)], // opposite on the earth: over a pole
    [at(-36.112234, 15.507753), at(36.095248, 194.570986)], // nearly opposite: the iteration does not settle
    [at(0, 0), at(0, 90), at(89.9, 10), at(-89.9, -170)], // along the equator, to a pole, across the other
    [at(0, 0), at(0, 179.5), at(0.001, 0), at(-0.001, 179.7), at(30, 0), at(-30, 179.99)], // opposite latitudes, all
    // but opposite longitudes: any great circle of the auxiliary sphere joins them
  ];
  for (const points of walks) {
    const reference = geodMetres(points.slice(1).map((p, i) => [points[i], p]));
    const walk = Kobu.walkOf(points.map((p, i) => waypoint(i + 1, { latitude: String(p.lat),
      longitude: String(p.lon) })));
    reference.forEach((metres, i) => {
      const leg = walk.along[i + 1] - walk.along[i];
      assert.ok(Math.abs(leg - metres) < 0.001, `leg ${i + 1} of ${JSON.stringify(points)}: ${leg} m, not ${metres} m`);
      assert.ok(Math.abs(Kobu.legMetres(points[i + 1], points[i]) - metres) < 0.001, 'the same length backwards');
    });
  }
});

test('lengths and heights in words: rounded, kilometres from 1 km, heights in metres', () => {
  const en = Kobu.wordsFor('en');
  const cases = [[0, '0 m'], [400.4, '400 m'], [400.6, '401 m'], [999.4, '999 m'], [999.6, '1 km'],
    [1234, '1.23 km'], [6254, '6.25 km'], [12345, '12.3 km']];
  for (const [metres, said] of cases) {
    assert.equal(en.distance(metres), said);
  }
  assert.equal(en.height(1590), '1,590 m');
  assert.equal(Kobu.wordsFor('he').height(1590), '\u2067\u20661,590\u2069 מ׳\u2069', 'number first in Hebrew');
});

test('the drawing\'s keys and pointer', () => {
  const steps = [['ArrowRight', 0, 1], ['ArrowDown', 0, 1], ['ArrowLeft', 1, 0], ['ArrowUp', 1, 0],
    ['ArrowRight', -1, 1], ['ArrowLeft', 0, 0], ['ArrowRight', 4, 4], ['Home', 3, 0], ['End', 0, 4], ['a', 2, null]];
  for (const [key, current, next] of steps) {
    assert.equal(Kobu.stepTo(key, current, 5), next, `${key} from ${current}`);
  }
  const layout = { count: 2, x: [100, 200], y: [100, 100] };
  assert.equal(Kobu.nearestPoint(layout, { x: 110, y: 100 }, 16), 0);
  assert.equal(Kobu.nearestPoint(layout, { x: 117, y: 100 }, 16), -1, 'beyond the reach: none');
  assert.equal(Kobu.nearestPoint(layout, { x: 160, y: 100 }, 100), 1, 'the nearest of two within reach');
});

test('the table\'s keys: rows up and down, stops along the row in the page\'s direction', () => {
  const moves = [['ArrowDown', 'ltr', [3, 1]], ['ArrowUp', 'ltr', [1, 1]], ['ArrowRight', 'ltr', [2, 2]],
    ['ArrowLeft', 'ltr', [2, 0]], ['ArrowLeft', 'rtl', [2, 2]], ['ArrowRight', 'rtl', [2, 0]], ['Home', 'ltr', [0, 1]],
    ['End', 'ltr', [9, 1]], ['PageDown', 'ltr', [9, 1]], ['PageUp', 'ltr', [0, 1]], ['Tab', 'ltr', null]];
  for (const [key, direction, to] of moves) {
    assert.deepEqual(Kobu.moveOf(key, 2, 1, 10, 3, direction), to, `${key} ${direction}`);
  }
  assert.deepEqual(Kobu.moveOf('ArrowRight', 2, 2, 10, 3, 'ltr'), [2, 2], 'the last stop stays');
});

test('download names: a base name, no marks of direction, at most 200 bytes', () => {
  assert.equal(Kobu.downloadName('.wpt'), 'waypoints.wpt');
  assert.equal(Kobu.downloadName('holiday\u202Egpj.wpt'), 'holidaygpj.wpt');
  assert.equal(Kobu.downloadName('\u2067נחל\u2069.gpx'), 'נחל.gpx');
  const long = Kobu.downloadName(`${'ש'.repeat(120)}.gpx`);
  assert.ok(Buffer.byteLength(long) <= 200 && long.endsWith('.gpx'), long);
});

test('the map\'s tile address: http or https with {z}, {x} and {y}, the server named by its host', () => {
  const cases = [
    ['https://tile.openstreetmap.org/{z}/{x}/{y}.png', 'tile.openstreetmap.org'],
    ['http://127.0.0.1:8123/{z}/{x}/{y}.png', '127.0.0.1:8123'],
    ['https://{s}.tiles.example.org/map/{z}/{x}/{-y}{r}.jpg?key=1', '{s}.tiles.example.org'],
    ['https://tiles.example.org/{z}/{y}/{x}', 'tiles.example.org'],
    ['https://tiles.example.org/{z}/{x}.png', null], // no row
    ['https://tiles.example.org/{x}/{y}.png', null], // no zoom
    ['https://tiles.example.org/{z}/{x}/{y}/{style}.png', null], // a placeholder no map fills
    ['javascript:alert(1)//{z}/{x}/{y}', null],
    ['data:image/png;base64,{z}{x}{y}', null],
    ['file:///tiles/{z}/{x}/{y}.png', null],
    ['//tiles.example.org/{z}/{x}/{y}.png', null], // no scheme: the page's own, on file://
    ['https://user:secret@tiles.example.org/{z}/{x}/{y}.png', null],
    ['', null],
  ];
  for (const [template, host] of cases) {
    const source = Kobu.tilesSource(template);
    assert.equal(source && source.host, host, template);
  }
  assert.equal(Kobu.tilesSource(Kobu.osmTemplate).osm, true);
});

// --- What each part says it adds to Kobu and uses of it -----------------------------------------------------------

const fs = require('node:fs');
const vm = require('node:vm');

const web = path.join(__dirname, '..');
// The parts in the order the page loads them (kobu.html's scripts but the converter's and the zip library's), the
// map's last, as it is loaded when the map is first wanted.
const partFiles = [...fs.readFileSync(path.join(web, 'kobu.html'), 'utf8').matchAll(/<script src="([^"]+)"/g)]
  .map((m) => m[1]).filter((name) => !['kobu.js', 'fflate.js'].includes(name)).concat(['map.js']);

// A part's opening words on Kobu: "Adds to Kobu: a, b." and "Uses of Kobu: c, d." ("nothing" for none).
function claimsOf(text) {
  const opening = text.slice(0, text.indexOf("'use strict';")).replace(/\n\/\/ ?/g, ' ');
  const list = (label) => {
    const found = new RegExp(`${label}: ([^.]*)\\.`).exec(opening);
    assert.ok(found, `no "${label}:" in the part's opening`);
    return found[1].trim() === 'nothing' ? [] : found[1].split(',').map((name) => name.trim());
  };
  return { adds: list('Adds to Kobu'), uses: list('Uses of Kobu') };
}

// What a part's code names of Kobu: `Kobu.name` read, and `const { a, b } = Kobu`; outside its comments.
function namedIn(text) {
  const code = text.split('\n').filter((line) => !/^\s*\/\//.test(line)).map((line) => line.replace(/\s\/\/\s.*$/, ''))
    .join('\n');
  const names = new Set();
  for (const [, name] of code.matchAll(/\bKobu\.(\w+)\b(?!\s*=[^=>])/g)) {
    names.add(name);
  }
  for (const [, inside] of code.matchAll(/const\s*\{([^}]*)\}\s*=\s*Kobu\b/g)) {
    inside.split(',').map((name) => name.split(':')[0].trim()).filter(Boolean).forEach((name) => names.add(name));
  }
  return names;
}

// Anything at all: every property a function that gives one, for the start's calls into the browser and the parts.
const anything = new Proxy(function () {}, {
  get: (target, key) => (key === Symbol.toPrimitive ? () => '' : anything),
  apply: () => anything,
});

// Runs every part in a namespace of its own, the way the page loads them, watching which names of Kobu each one
// sets and reads as it loads. The start, which calls into the browser and the other parts, runs with each of their
// functions, and the browser's, standing for anything.
function loadParts() {
  const namespace = {};
  const runs = [];
  for (const file of partFiles) {
    const text = fs.readFileSync(path.join(web, file), 'utf8');
    const run = { file, text, added: [], readAtLoad: new Set() };
    const start = file === 'start.js';
    const watched = new Proxy(namespace, {
      get(target, key) {
        if (typeof key === 'string') {
          run.readAtLoad.add(key);
        }
        return start && typeof target[key] === 'function' ? anything : target[key];
      },
      set(target, key, value) {
        run.added.push(key);
        target[key] = value;
        return true;
      },
    });
    const browser = start ? { window: anything, document: anything, navigator: {}, location: { protocol: 'file:' } } :
      {};
    vm.runInNewContext(text, { Kobu: watched, TextEncoder, URL, URLSearchParams, ...browser }, { filename: file });
    runs.push(run);
  }
  return { namespace, runs };
}

test('each part says what it adds to Kobu and what it uses of it, as it does', () => {
  const { namespace, runs } = loadParts();
  assert.ok(partFiles.length >= 14 && partFiles.includes('start.js') && partFiles.includes('sections.js'),
    `${partFiles}`);
  const addedBy = new Map();
  for (const run of runs) {
    const claims = claimsOf(run.text);
    const added = [...new Set(run.added)].filter((name) => name !== 'Kobu');
    assert.deepEqual([...added].sort(), [...claims.adds].sort(), `${run.file}: what it adds to Kobu`);
    for (const name of added) {
      assert.ok(!addedBy.has(name), `${run.file} adds ${name}, which ${addedBy.get(name)} added`);
      addedBy.set(name, run.file);
    }
    const used = [...namedIn(run.text)].filter((name) => !claims.adds.includes(name));
    assert.deepEqual(used.sort(), [...claims.uses].sort(), `${run.file}: what it uses of Kobu`);
    for (const name of run.readAtLoad) {
      if (!claims.adds.includes(name)) {
        assert.ok(addedBy.has(name), `${run.file} reads ${name} as it loads, which no part before it adds`);
      }
    }
  }
  for (const run of runs) {
    for (const name of claimsOf(run.text).uses) {
      assert.ok(name in namespace && addedBy.has(name), `${run.file} uses ${name}, which no part adds`);
    }
  }
});

test('a label\'s box: the first clear one inside the area, else the one covering least, else the first', () => {
  const box = (left, top) => ({ left, top, right: left + 10, bottom: top + 10 });
  const area = { left: 0, top: 0, right: 100, bottom: 100 };
  const cases = [
    ['the first where it is clear', [box(10, 10), box(50, 50)], [], 0],
    ['the next where the first covers a mark', [box(10, 10), box(50, 50)], [box(12, 12)], 1],
    ['one outside the area never, though clear', [box(95, 95), box(10, 10)], [box(12, 12)], 1],
    ['where none is clear, the one covering least', [box(10, 10), box(50, 50)], [box(10, 10), box(58, 58)], 1],
    ['where none is inside, the first', [box(-5, 10), box(95, 95)], [], 0],
  ];
  for (const [what, candidates, obstacles, expected] of cases) {
    assert.equal(Kobu.clearBox(candidates, area, obstacles), candidates[expected], what);
  }
});

test('the offline worker keeps every file the page loads, at once or when the map is first wanted', () => {
  const web = path.join(__dirname, '..');
  const read = (file) => require('node:fs').readFileSync(path.join(web, file), 'utf8');
  const worker = read('kobu-worker.js');
  const kept = JSON.parse(/const pageFiles = (\[[^\]]*\]);/.exec(worker)[1].replace(/'/g, '"'));
  const page = read('kobu.html');
  const loaded = new Set(['kobu.html']);
  for (const [, file] of page.matchAll(/(?:src|href)="([^":]+)"/g)) {
    loaded.add(file);
  }
  for (const part of require('node:fs').readdirSync(web).filter((name) => name.endsWith('.js'))) {
    for (const [, file] of read(part).matchAll(/Kobu\.load(?:Script|Style)\('([^']+)'\)/g)) {
      loaded.add(file);
    }
  }
  assert.ok(loaded.has('start.js') && loaded.has('map.js') && loaded.has('pmtiles.js'), [...loaded].join(' '));
  for (const file of loaded) {
    assert.ok(kept.includes(file), `${file} is loaded by the page but not kept for offline use`);
  }
});

test('a row\'s map link and Copy are named by the word they show, whole, then by their point', () => {
  for (const language of ['en', 'he']) {
    const words = Kobu.wordsFor(language);
    // What follows the visible word in the name: a space or a mark first, so that the word stays a word of its own.
    for (const [shown, rest] of [['map', 'openMap'], ['copy', 'copyLabel']].map((keys) => keys.map(words.text))) {
      assert.match(shown, /^\p{L}+$/u, `${language}: the word shown`);
      assert.match(rest, /^[\s:,.]/u, `${language}: "${shown}" then "${rest}" keeps the word whole`);
      assert.ok(rest.includes('{0}'), `${language}: "${rest}" names the point`);
    }
  }
});
