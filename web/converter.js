// The tool's conversion, compiled to WebAssembly in kobu.js: loading it, converting one file's bytes with the
// switches, and what the result says of the file (its outcome and the figures of its walk).
// Adds to Kobu: loadConverter, verdictOf, outcomeOf, legMetres, metresPerDegreeAt, walkOf, entryOf.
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
      // Runs the tool's conversion on the bytes: its files (each its name, size and, unless `withBytes` is false,
      // its bytes), what it printed, and its summary of the waypoints.
      convert(name, bytes, switches, withBytes = true) {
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
            const size = kobu._kobu_output_size(i);
            const start = kobu._kobu_output_bytes(i);
            outputs.push(withBytes ? { name: fileName, size, bytes: kobu.HEAPU8.slice(start, start + size) } :
              { name: fileName, size });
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

  // The WGS 84 ellipsoid, on which the positions are written and the lengths measured.
  const semiMajor = 6378137; // metres
  const flattening = 1 / 298.257223563;
  const semiMinor = semiMajor * (1 - flattening); // metres
  const secondEccentricity2 = (semiMajor * semiMajor - semiMinor * semiMinor) / (semiMinor * semiMinor);
  const eccentricity2 = flattening * (2 - flattening);
  const radians = Math.PI / 180;

  // Metres of a degree of latitude and of longitude at a latitude (degrees): the radii of curvature of the meridian
  // and of the prime vertical, the second times the parallel's cosine.
  function metresPerDegreeAt(latitude) {
    const sin = Math.sin(latitude * radians);
    const w2 = 1 - eccentricity2 * sin * sin;
    return { north: semiMajor * (1 - eccentricity2) / (w2 * Math.sqrt(w2)) * radians,
      east: semiMajor / Math.sqrt(w2) * Math.cos(latitude * radians) * radians };
  }

  // Vincenty's A and B for the geodesic's azimuth at the equator: cos²α.
  function seriesOf(cos2Alpha) {
    const u2 = cos2Alpha * secondEccentricity2;
    return { A: 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2))),
      B: u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2))) };
  }

  // Two points of opposite latitudes whose longitudes are nearly opposite: at λ = π they are opposite on the
  // auxiliary sphere, where every great circle joins them (σ = π), and the geodesic is the one whose azimuth α gives
  // the longitude L: π(1 - (1 - C) f sin α) = L, sin α found by halving [0, cos U], as no great circle through the
  // reduced latitude U has a larger one. Null where L is too small for any: the geodesic is then another.
  function acrossTheAuxiliarySphere(L, cosU) {
    const longitudeOf = (sinAlpha) => {
      const cos2Alpha = 1 - sinAlpha * sinAlpha;
      const C = flattening / 16 * cos2Alpha * (4 + flattening * (4 - 3 * cos2Alpha));
      return Math.PI * (1 - (1 - C) * flattening * sinAlpha);
    };
    if (longitudeOf(cosU) > L) {
      return null;
    }
    let [low, high] = [0, cosU];
    for (let step = 0; step < 60; step += 1) {
      const sinAlpha = (low + high) / 2;
      [low, high] = longitudeOf(sinAlpha) > L ? [sinAlpha, high] : [low, sinAlpha];
    }
    const sinAlpha = (low + high) / 2;
    return semiMinor * seriesOf(1 - sinAlpha * sinAlpha).A * Math.PI;
  }

  // The length (metres) of the geodesic between two positions (degrees) on WGS 84, by Vincenty's inverse solution
  // (Survey Review 23 (176), 1975): on the auxiliary sphere of reduced latitudes, (1) the longitude there, λ, found
  // from the longitude difference L, then (2) the arc σ there turned into metres by the series in u². Within 0.1 mm
  // of GeographicLib's geodesics for any two points of the grid's area, and for points anywhere else but nearly
  // opposite on the earth. For those, where λ's iteration does not settle, λ is the root of the same equation found
  // by halving [L, π], and points of opposite latitudes (within 1e-8°, a millimetre) are taken apart. That too is
  // within 0.1 mm, except where the latitudes are 1e-8° to 1e-7° from opposite, for which λ cannot be had closely
  // enough in doubles: there within 3 cm.
  function legMetres(from, to) {
    const longitude = (to.lon - from.lon) * radians;
    const L = Math.abs(Math.atan2(Math.sin(longitude), Math.cos(longitude))); // the same length east or west
    const U1 = Math.atan((1 - flattening) * Math.tan(from.lat * radians));
    const U2 = Math.atan((1 - flattening) * Math.tan(to.lat * radians));
    const [sinU1, cosU1, sinU2, cosU2] = [Math.sin(U1), Math.cos(U1), Math.sin(U2), Math.cos(U2)];
    // (1) For a λ, the arc and azimuth on the sphere, and the λ they give in turn.
    const arcFor = (lambda) => {
      const sinSigma = Math.hypot(cosU2 * Math.sin(lambda), cosU1 * sinU2 - sinU1 * cosU2 * Math.cos(lambda));
      const cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * Math.cos(lambda);
      const sigma = Math.atan2(sinSigma, cosSigma);
      // along a meridian where λ is 0 or π
      const sinAlpha = sinSigma === 0 || Math.abs(Math.sin(lambda)) < 1e-15 ? 0 :
        cosU1 * cosU2 * Math.sin(lambda) / sinSigma;
      const cos2Alpha = 1 - sinAlpha * sinAlpha;
      const cos2SigmaM = cos2Alpha === 0 ? 0 : cosSigma - 2 * sinU1 * sinU2 / cos2Alpha; // 0 along the equator
      const C = flattening / 16 * cos2Alpha * (4 + flattening * (4 - 3 * cos2Alpha));
      const next = L + (1 - C) * flattening * sinAlpha * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma *
        (-1 + 2 * cos2SigmaM * cos2SigmaM)));
      return { sinSigma, cosSigma, sigma, cos2Alpha, cos2SigmaM, next };
    };
    let lambda = L;
    let arc = arcFor(lambda);
    let settled = false;
    for (let step = 0; step < 30 && !settled && arc.next <= Math.PI; step += 1) { // beyond π it has gone astray
      settled = Math.abs(arc.next - lambda) < 1e-13;
      lambda = arc.next;
      arc = arcFor(lambda);
    }
    const across = !settled && Math.abs(from.lat + to.lat) < 1e-8 ? acrossTheAuxiliarySphere(L, cosU1) : null;
    if (across !== null) {
      return across;
    }
    if (!settled) {
      let [low, high] = [L, Math.PI];
      for (let step = 0; step < 100 && high - low > 1e-15; step += 1) {
        const middle = (low + high) / 2;
        [low, high] = arcFor(middle).next > middle ? [middle, high] : [low, middle];
      }
      arc = arcFor((low + high) / 2);
    }
    // (2) The arc in metres.
    const { sinSigma, cosSigma, sigma, cos2Alpha, cos2SigmaM } = arc;
    const { A, B } = seriesOf(cos2Alpha);
    const deltaSigma = B * sinSigma * (cos2SigmaM + B / 4 * (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
      B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    return semiMinor * A * (sigma - deltaSigma);
  }

  // The figures of a walk, once per file: each waypoint's position as numbers, its metres from the start along the
  // legs (geodesics on WGS 84), and the climb and descent, each known altitude against the last known one (a gap
  // between two is still a climb).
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

  // One file converted: its result, its outcome and, for a TWL file, the figures of its walk. The result keeps its
  // outputs' names and sizes, not their bytes, which are several times the file's own: a hundred files would hold
  // forty megabytes that nobody may take. `result.outputBytes()` makes them again, by the same conversion of the
  // same bytes with the same switches, in the outputs' order, when a download asks for them.
  function entryOf(file, converter, switches) {
    if (file.error) {
      return { ...file, outcome: 'unread' };
    }
    const taken = { ...switches };
    const { outputs, summary, reports } = converter.convert(file.name, file.bytes, taken, false);
    const result = {
      outputs,
      summary,
      reports,
      outputBytes: () => converter.convert(file.name, file.bytes, taken).outputs.map((output) => output.bytes),
    };
    const entry = { ...file, result };
    entry.outcome = outcomeOf(entry);
    entry.walk = verdictOf(result.summary) === 'twl' ? walkOf(result.summary.waypoints) : null;
    return entry;
  }

  Object.assign(Kobu, { loadConverter, verdictOf, outcomeOf, legMetres, metresPerDegreeAt, walkOf, entryOf });
})(globalThis.Kobu = globalThis.Kobu || {});
