// The tool's conversion, compiled to WebAssembly in kobu.js: loading it, converting one file's bytes with the
// switches, and what the result says of the file (its outcome and the figures of its walk).
// Adds to Kobu: loadConverter, verdictOf, outcomeOf, legMetres, earthRadius, walkOf, entryOf.
// Uses of Kobu: nothing.
'use strict';

(function (Kobu) {
  // Every report the tool prints reaches standard output once (standard error has the same): one per line.
  // Emscripten's releases differ in what the factory gives: a promise of the module, the module with a `ready`
  // promise, or the module itself; all of them call onRuntimeInitialized on the settings, which become the module.
  // Gives a promise of { converter } or { problem: 'noWasm' | 'missing' }; the converter is handed on inside an
  // object, since a module with a `then` would be taken for a promise.
  function loadConverter() {
    return new Promise((resolve) => {
      if (typeof WebAssembly !== 'object') {
        resolve({ problem: 'noWasm' });
        return;
      }
      if (typeof createKobu !== 'function') {
        resolve({ problem: 'missing' });
        return;
      }
      const printed = []; // what the running conversion printed
      const settings = {
        print: (line) => {
          const report = line.replace(/\r$/, '').trim();
          if (report !== '') {
            printed.push(report);
          }
        },
        printErr: () => {},
      };
      let adopted = false;
      const adopt = (module) => {
        if (!adopted && module && typeof module._kobu_convert === 'function') {
          adopted = true;
          resolve({ converter: converterOf(module, printed) });
        }
      };
      settings.onRuntimeInitialized = () => adopt(settings);
      const made = createKobu(settings);
      if (made && made.ready && typeof made.ready.then === 'function') {
        made.ready.then(adopt);
      } else if (made instanceof Promise) {
        made.then(adopt);
      } else {
        adopt(made);
      }
    });
  }

  function converterOf(kobu, printed) {
    // The tool's outputs and switches, from its one registry of them: { outputs: [{ letter }], switches: [{ letter,
    // bit, on, words }] }, the switches in the usage text's order.
    const formats = JSON.parse(kobu.UTF8ToString(kobu._kobu_formats()));
    // The switches as the converter takes them: each on switch's bit set.
    const bitsOf = (switches) => formats.switches.reduce((bits, flag) => (switches[flag.letter] ? bits | (1 << flag.bit) :
      bits), 0);
    return {
      formats,
      // How many of a file's first bytes the conversion can ever look at: the page reads no more.
      readLimit: kobu._kobu_read_limit(),
      // Runs the tool's conversion on the bytes: its files, what it printed, and its summary of the waypoints.
      convert(name, bytes, switches) {
        printed.length = 0;
        const input = kobu._malloc(Math.max(bytes.length, 1));
        kobu.HEAPU8.set(bytes, input);
        const nameSize = kobu.lengthBytesUTF8(name) + 1;
        const namePointer = kobu._malloc(nameSize);
        kobu.stringToUTF8(name, namePointer, nameSize);
        kobu._kobu_convert(input, bytes.length, namePointer, bitsOf(switches));
        kobu._free(namePointer);
        kobu._free(input);
        const outputs = [];
        formats.outputs.forEach((output, i) => {
          const fileName = kobu.UTF8ToString(kobu._kobu_output_name(i));
          if (fileName !== '') {
            const start = kobu._kobu_output_bytes(i);
            outputs.push({ name: fileName, bytes: kobu.HEAPU8.slice(start, start + kobu._kobu_output_size(i)) });
          }
        });
        const summary = JSON.parse(kobu.UTF8ToString(kobu._kobu_summary()));
        return { outputs, summary, reports: printed.slice() };
      },
    };
  }

  // What a conversion says of its file: a TWL file, one that is not (as the conversion tells them apart, the GDAL
  // driver too: cut or going on, with nothing or mostly nonsense read), or one without waypoints.
  function verdictOf(summary) {
    if (!summary.twl) {
      return 'notTwl';
    }
    return summary.waypoints.length === 0 ? 'noWaypoint' : 'twl';
  }

  // What became of one file, as the status and the overview say it: twl, problems, notTwl, noWaypoint or unread.
  function outcomeOf(entry) {
    if (entry.error) {
      return 'unread';
    }
    const verdict = verdictOf(entry.result.summary);
    if (verdict !== 'twl') {
      return verdict;
    }
    return entry.result.summary.status === 0 ? 'twl' : 'problems';
  }

  const earthRadius = 6371008.8; // metres: the earth's mean radius, for lengths on a sphere
  const radians = Math.PI / 180;

  // Great-circle metres between two positions (degrees), on a sphere of the earth's mean radius.
  function legMetres(a, b) {
    const sinLatitude = Math.sin((b.lat - a.lat) * radians / 2);
    const sinLongitude = Math.sin((b.lon - a.lon) * radians / 2);
    const h = sinLatitude * sinLatitude +
      Math.cos(a.lat * radians) * Math.cos(b.lat * radians) * sinLongitude * sinLongitude;
    return 2 * earthRadius * Math.asin(Math.min(1, Math.sqrt(h)));
  }

  // The figures of a walk, once per file: each waypoint's position as numbers, its metres from the start along the
  // straight legs, and the climb and descent, each known altitude against the last known one (a gap between two is
  // still a climb).
  function walkOf(waypoints) {
    const points = waypoints.map((w) => ({ lat: Number(w.latitude), lon: Number(w.longitude), alt: w.altitude }));
    const along = [0];
    let climb = 0;
    let descent = 0;
    let hasClimb = false; // a leg between two known altitudes, anywhere
    let lastKnown = null;
    points.forEach((point, i) => {
      if (i > 0) {
        along.push(along[i - 1] + legMetres(points[i - 1], point));
      }
      if (point.alt === null) {
        return;
      }
      if (lastKnown !== null) {
        hasClimb = true;
        climb += Math.max(point.alt - lastKnown, 0);
        descent += Math.max(lastKnown - point.alt, 0);
      }
      lastKnown = point.alt;
    });
    return { points, along, length: along[along.length - 1], climb, descent, hasClimb };
  }

  // One file converted: its result, its outcome and, for a TWL file, the figures of its walk.
  function entryOf(file, converter, switches) {
    if (file.error) {
      return { ...file, outcome: 'unread' };
    }
    const result = converter.convert(file.name, file.bytes, switches);
    const entry = { ...file, result };
    entry.outcome = outcomeOf(entry);
    entry.walk = verdictOf(result.summary) === 'twl' ? walkOf(result.summary.waypoints) : null;
    return entry;
  }

  Object.assign(Kobu, { loadConverter, verdictOf, outcomeOf, legMetres, earthRadius, walkOf, entryOf });
})(globalThis.Kobu = globalThis.Kobu || {});
