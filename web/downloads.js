// The files to take: a link for each file written, made when first used; Share for the GPX; one .zip of them all.
// Adds to Kobu: downloadName, downloadSet, downloadsOf, zipOf, zipLinkOf.
// Uses of Kobu: make, fill, isolated, verdictOf.
'use strict';

(function (Kobu) {
  const longestDownloadName = 200; // bytes of UTF-8: every browser and file system saves a name this long
  // Marks that only steer the direction of text: in a saved file's name they would show it reversed ("gpj.twl").
  const directionMarks = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

  // A download name every browser saves: a base name always (".twl" gives "waypoints.wpt"), no marks of direction,
  // and at most longestDownloadName bytes, cut before the extension at a whole character.
  function downloadName(name) {
    const plain = name.replace(directionMarks, '');
    const dot = plain.lastIndexOf('.');
    let base = dot > 0 ? plain.slice(0, dot) : (dot === 0 ? '' : plain);
    const extension = dot >= 0 ? plain.slice(dot) : '';
    if (base === '') {
      base = 'waypoints';
    }
    const encoder = new TextEncoder();
    const room = longestDownloadName - encoder.encode(extension).length;
    while (encoder.encode(base).length > room) {
      base = Array.from(base).slice(0, -1).join('');
    }
    return base + extension;
  }

  // The links of one set of results, whose files are let go of together when the next results come.
  function downloadSet() {
    const urls = [];
    // A link whose file is made when it is first used (pointed at, focused or clicked): a file costs nothing until
    // somebody wants it, the .zip included, and a long list paints sooner. The address is in place before the
    // click's own action, which then saves it.
    const link = (name, makeBytes, label) => {
      const anchor = Kobu.make('a', { href: '#', download: downloadName(name) }, label);
      const prepare = () => {
        if (anchor.getAttribute('href') === '#') {
          const url = URL.createObjectURL(new Blob([makeBytes()], { type: 'application/octet-stream' }));
          urls.push(url);
          anchor.href = url;
        }
      };
      for (const event of ['pointerdown', 'focus', 'click']) {
        anchor.addEventListener(event, prepare);
      }
      return anchor;
    };
    const release = () => {
      for (const url of urls.splice(0)) {
        URL.revokeObjectURL(url);
      }
    };
    return { link, release };
  }

  function outputLabel(output, words) {
    const size = Kobu.fill(Kobu.make('span', { class: 'size' }), words.text('size'), words.formatted(output.size, 0));
    return Kobu.make('span', {}, Kobu.isolated(output.name, words.direction), ' ', size);
  }

  // Share, where the browser can hand a file to another app (a phone's map app): the GPX, made when it is shared
  // (whether such a file can be shared at all is asked of an empty one of the same name and type).
  function shareButton(output, makeBytes, words) {
    if (typeof navigator.canShare !== 'function' || typeof File !== 'function') {
      return null;
    }
    const fileOf = (bytes) => new File([bytes], downloadName(output.name), { type: 'application/gpx+xml' });
    if (!navigator.canShare({ files: [fileOf(new Uint8Array(0))] })) {
      return null;
    }
    const button = Kobu.make('button', { type: 'button', class: 'share' }, words.text('share'));
    button.addEventListener('click', () => {
      // a share called off is no fault
      navigator.share({ files: [fileOf(makeBytes())], title: output.name }).catch(() => {});
    });
    return button;
  }

  // The files of one conversion's result to take, the one for a phone first and saying so, then the .zip of one
  // file's, then the rest in the tool's order.
  function downloadsOf(result, zipLink, links, words) {
    const { make } = Kobu;
    const { outputs } = result;
    const bytesOf = (output) => () => result.outputBytes()[outputs.indexOf(output)];
    const list = make('ul', { class: 'downloads', 'aria-label': words.text('downloadsTitle') });
    const gpx = outputs.find((o) => /\.gpx$/i.test(o.name));
    if (gpx) {
      const item = make('li', { class: 'gpx' }, links.link(gpx.name, bytesOf(gpx),
        make('span', {}, make('strong', {}, words.text('gpxFor')), ' ', outputLabel(gpx, words))));
      const share = shareButton(gpx, bytesOf(gpx), words);
      if (share) {
        item.append(share);
      }
      list.append(item);
    }
    if (zipLink) {
      list.append(make('li', { class: 'all' }, zipLink));
    }
    for (const output of outputs.filter((o) => o !== gpx)) {
      list.append(make('li', {}, links.link(output.name, bytesOf(output), outputLabel(output, words))));
    }
    return list;
  }

  // Every file written for the files taken, in a .zip: each under the tool's name, in a folder per input where two
  // inputs would give the same name. `files()` makes the zip library's list of them, converting each file again.
  function zipOf(entries) {
    const offered = entries.filter((e) => e.result && Kobu.verdictOf(e.result.summary) === 'twl' &&
      e.result.outputs.length > 0);
    const names = offered.flatMap((e) => e.result.outputs.map((o) => o.name.replace(directionMarks, '')));
    // Names that differ only in case are one file on Windows and macOS: a clash as well.
    const clash = new Set(names.map((n) => n.toLowerCase())).size !== names.length;
    const files = () => {
      const list = {};
      const folders = new Set();
      offered.forEach((entry, position) => {
        let folder = entry.name.replace(directionMarks, '');
        if (folders.has(folder.toLowerCase())) {
          folder = `${position + 1} ${folder}`;
        }
        folders.add(folder.toLowerCase());
        const bytes = entry.result.outputBytes();
        entry.result.outputs.forEach((output, i) => {
          const name = output.name.replace(directionMarks, '');
          // Made on Unix, a plain file readable by all: every unzip then takes the names as the UTF-8 they are.
          list[clash ? `${folder}/${name}` : name] = [bytes[i], { level: 0, os: 3, attrs: 0o100644 << 16 }];
        });
      });
      return list;
    };
    return { count: names.length, files };
  }

  // "Download all": null where there is nothing to take; a note where the page has no zip library.
  function zipLinkOf(entries, links, words) {
    const zip = zipOf(entries);
    if (zip.count === 0) {
      return null;
    }
    if (typeof fflate !== 'object' || fflate === null) {
      return Kobu.make('span', { class: 'note' }, words.text('noZip'));
    }
    const name = entries.length === 1 ? `${downloadName(entries[0].name).replace(/\.[^.]*$/, '')}.zip` :
      'kobu-files.zip';
    return links.link(name, () => fflate.zipSync(zip.files()),
      Kobu.fill(document.createElement('span'), words.text('downloadAll'), zip.count));
  }

  Object.assign(Kobu, { downloadName, downloadSet, downloadsOf, zipOf, zipLinkOf });
})(globalThis.Kobu = globalThis.Kobu || {});
