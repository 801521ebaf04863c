// The page around the tool's conversion: the events (a pick, a drop, a switch, the language, print) change the
// state through Kobu.set, and `render` is the one way from the state to the screen: the status, the map's choice, and
// for each file its section with its summary, the tool's reports, the downloads, the walk on a map where it is
// wanted, a drawing of the walk, its profile and its table.
'use strict';

(function (Kobu) {
  const { make, isolated, fill } = Kobu;
  const element = (id) => document.getElementById(id);
  const isTwlName = (name) => /\.twl$/i.test(name);
  const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

  function applyLanguage(words) {
    document.documentElement.lang = words.language;
    document.documentElement.dir = words.direction;
    for (const node of document.querySelectorAll('[data-text]')) {
      node.textContent = words.text(node.dataset.text);
    }
    const button = element('language');
    button.textContent = words.text('language');
    button.lang = words.language === 'he' ? 'en' : 'he';
    button.title = words.text('languageHint');
  }

  function summaryOf(waypoints, walk, words) {
    const line = make('p', { class: 'summary' }, words.text('waypoints')(waypoints.length));
    const figure = (value) => make('span', { class: 'figure' }, value);
    if (waypoints.length >= 2) {
      line.append(' ', fill(make('span'), words.text('length'), figure(words.distance(walk.length))));
    }
    if (walk.hasClimb) {
      line.append(' ', fill(make('span'), words.text('climb'), figure(words.height(walk.climb)),
        figure(words.height(walk.descent))));
    }
    return line;
  }

  function reportsOf(reports, id, words) {
    const block = make('div', { class: 'reports' },
      make('h3', { id }, words.text('reportsTitle')), make('p', { class: 'note' }, words.text('reportsNote')));
    const list = make('ul', { 'aria-labelledby': id, lang: 'en', dir: 'ltr' });
    for (const line of reports) {
      list.append(make('li', {}, isolated(line)));
    }
    block.append(list);
    return block;
  }

  // The map (where there is one to draw from), the drawing, the profile and the table of a file, each marking the
  // point the others show.
  function walkPartOf(summary, walk, id, words, mapSource) {
    let drawing = null;
    let map = null;
    const table = Kobu.tableOf(summary.waypoints, walk, words, `${id}-table`, (i) => {
      drawing.show(i);
      if (map) {
        map.show(i);
      }
    });
    drawing = Kobu.drawingOf(summary.waypoints, walk, words, (i) => table.mark(i));
    const pictures = make('div', { class: 'pictures' });
    if (mapSource) {
      map = Kobu.mapOf(summary.waypoints, walk, words, mapSource, (i) => table.mark(i));
      pictures.append(map);
    }
    pictures.append(drawing);
    const profile = Kobu.profileOf(summary.waypoints, walk, words);
    if (profile) {
      pictures.append(profile);
    }
    return make('div', { class: 'walk' }, pictures, make('div', { class: 'table-wrap' }, table));
  }

  // Lets go of the maps under `root` (each holds its map's listeners and tiles) before it leaves the page.
  function disposeMaps(root) {
    for (const figure of root.querySelectorAll('figure.walk-map')) {
      figure.dispose();
    }
  }

  // A section's walk in a light form, while it is far from the screen: its names as plain text, so that find-in-page
  // finds every name.
  function lightFormOf(waypoints) {
    return make('p', { class: 'light' }, waypoints.map((w) => `${w.number}. ${w.name}`).join(' · '));
  }

  // What the section says first of its file.
  function verdictLine(entry, words) {
    const { summary, reports } = entry.result;
    if (entry.outcome === 'notTwl') {
      return make('p', { class: 'problem' }, words.text('notTwl'));
    }
    if (entry.outcome === 'noWaypoint') {
      return make('p', { class: 'problem' }, summary.offGrid > 0 ? words.text('leftOut')(summary.offGrid) :
        words.text('noWaypoint'));
    }
    return reports.length > 0 ? make('p', { class: 'problem' }, words.text('withProblems')) : null;
  }

  // One file's section: its title, what the conversion says, the downloads, the reports, and the walk. The walk
  // is drawn at once for one file; of several, as it comes near the screen, and let go of far from it.
  function sectionOf(entry, index, zipLink, links, words, mapSource) {
    const id = `file-${index}`;
    const section = make('section', { class: 'file', id, 'aria-labelledby': `${id}-title` },
      make('h2', { id: `${id}-title`, tabindex: '-1' }, isolated(entry.name, words.direction)));
    if (entry.error) {
      section.append(make('p', { class: 'problem', role: 'alert' },
        words.text(entry.error === 'folder' ? 'emptyFolder' : 'readFailed')));
      return section;
    }
    const { outputs, summary, reports } = entry.result;
    const verdict = verdictLine(entry, words);
    if (entry.walk) {
      section.append(summaryOf(summary.waypoints, entry.walk, words));
    }
    if (verdict) {
      section.append(verdict);
    }
    if (entry.walk) {
      section.append(outputs.length === 0 ? make('p', { class: 'note' }, words.text('allOff')) :
        Kobu.downloadsOf(outputs, zipLink, links, words));
    }
    if (reports.length > 0) {
      section.append(reportsOf(reports, `${id}-reports`, words));
    }
    if (entry.walk) {
      const place = make('div', { class: 'walk-place' });
      section.append(place);
      section.draw = () => {
        if (!place.firstChild || place.firstChild.classList.contains('light')) {
          place.replaceChildren(walkPartOf(summary, entry.walk, id, words, mapSource));
          place.style.minHeight = '';
        }
      };
      section.release = () => {
        if (place.firstChild && !place.firstChild.classList.contains('light')) {
          place.style.minHeight = `${place.getBoundingClientRect().height}px`;
          disposeMaps(place);
          place.replaceChildren(lightFormOf(summary.waypoints));
        }
      };
      section.waitToDraw = () => {
        place.style.minHeight = `${Math.min(40 + summary.waypoints.length * 2, 60)}rem`;
        place.replaceChildren(lightFormOf(summary.waypoints));
      };
    }
    return section;
  }

  // Sections of several files are drawn as they come near the screen, so that a hundred files paint as fast as one,
  // and let go of their drawings and rows far from it, so that a long list keeps to little memory. For print, every
  // one is drawn.
  function watchSections(sections) {
    const drawn = sections.filter((s) => s.draw);
    if (typeof IntersectionObserver !== 'function') {
      drawn.forEach((s) => s.draw());
      return () => {};
    }
    drawn.forEach((s) => s.waitToDraw());
    const near = new IntersectionObserver((seen) => {
      for (const sighting of seen) {
        if (sighting.isIntersecting) {
          sighting.target.draw();
        }
      }
    }, { rootMargin: '600px 0px' });
    const far = new IntersectionObserver((seen) => {
      for (const sighting of seen) {
        if (!sighting.isIntersecting && !Kobu.state.printing) {
          sighting.target.release();
        }
      }
    }, { rootMargin: '4000px 0px' });
    drawn.forEach((s) => {
      near.observe(s);
      far.observe(s);
    });
    return () => {
      near.disconnect();
      far.disconnect();
    };
  }

  // What the results on screen hold: the watch over their sections, and their download links.
  let shown = { stopWatching: () => {}, links: Kobu.downloadSet(), mapSource: null };

  // What became of several files, counted: "28 converted, 1 with problems, 1 not a TWL file." Only what happened is
  // named.
  function countedOutcome(entries, words) {
    const counts = { converted: 0, problems: 0, notTwl: 0, noWaypoint: 0, unread: 0 };
    const keys = { twl: 'converted', problems: 'problems', notTwl: 'notTwl', noWaypoint: 'noWaypoint',
      unread: 'unread' };
    for (const entry of entries) {
      counts[keys[entry.outcome]] += 1;
    }
    const said = Object.keys(counts).filter((k) => counts[k] > 0).map((k) => words.text('counted')[k](counts[k]));
    return `${said.join(', ')}.`;
  }

  // The status, read aloud: the converter's loading, the files being read, or what became of them: for one file its
  // name and outcome, for several a count with links to the sections that need a look.
  function showStatus(state, words) {
    const status = element('status');
    const links = element('outcome');
    links.replaceChildren();
    if (state.loading !== 'ready') {
      status.textContent = words.text(state.loading);
    } else if (state.reading !== null) {
      if (state.reading.length === 1) {
        fill(status, words.text('reading'), isolated(state.reading[0], words.direction));
      } else {
        fill(status, words.text('readingMany'), state.reading.length);
      }
    } else if (state.entries.length === 1) {
      const [entry] = state.entries;
      const leftOut = entry.outcome === 'noWaypoint' && entry.result.summary.offGrid > 0;
      fill(status, words.text('one')[leftOut ? 'leftOut' : entry.outcome], isolated(entry.name, words.direction),
        leftOut ? entry.result.summary.offGrid : '');
    } else if (state.entries.length > 1) {
      status.textContent = countedOutcome(state.entries, words);
      const needing = state.entries.map((entry, index) => [entry, index]).filter(([entry]) => entry.outcome !== 'twl');
      if (needing.length > 0) {
        links.append(words.text('withProblemsAt'), ' ');
        needing.forEach(([entry, index], n) => {
          links.append(...(n > 0 ? [', '] : []), make('a', { href: `#file-${index}` },
            isolated(entry.name, words.direction)));
        });
      }
    } else {
      status.textContent = words.text('ready');
    }
    element('new-version').textContent = state.newVersion ? words.text('newVersion') : '';
    const names = state.picked;
    if (names.length === 0) {
      element('picked').replaceChildren();
    } else {
      fill(element('picked'), words.text('picked'), isolated(names.length > 3 ? `${names.slice(0, 3).join(', ')}, …` :
        names.join(', '), words.direction));
    }
  }

  function showResults(state, words) {
    shown.stopWatching();
    shown.links.release();
    disposeMaps(element('results'));
    const mapSource = Kobu.mapSourceOf(state.map);
    const links = Kobu.downloadSet();
    const { entries } = state;
    const several = entries.length > 1;
    const zipLink = Kobu.zipLinkOf(entries, links, words);
    element('all').replaceChildren(...(several && zipLink ? [zipLink] : []));
    const parts = [];
    if (several) {
      parts.push(make('h2', { id: 'overview-title', tabindex: '-1' }, words.text('overviewTitle')),
        Kobu.overviewOf(entries, words));
    }
    const sections = entries.map((entry, index) => sectionOf(entry, index, several ? null : zipLink, links, words,
      mapSource));
    parts.push(...sections);
    element('results').replaceChildren(...parts);
    shown = { stopWatching: several ? watchSections(sections) : () => {}, links, mapSource };
    if (!several) {
      sections.forEach((s) => s.draw && s.draw());
    }
  }

  // The switches, one for each of the tool's: its words in the page's language (the usage text's where the page has
  // none), and the command's flag beside it. A note whose data-flag names a switch describes it.
  function showSwitches(formats, words) {
    const boxes = formats.switches.map((flag) => {
      const key = `flag${flag.letter}`;
      const box = make('input', { type: 'checkbox', 'data-flag': flag.letter });
      const note = document.querySelector(`#switches p[data-flag="${flag.letter}"]`);
      if (note) {
        box.setAttribute('aria-describedby', note.id);
      }
      box.addEventListener('change', () => {
        Kobu.set({ switches: { ...Kobu.state.switches, [flag.letter]: box.checked } });
      });
      const label = words.has(key) ? make('span', { 'data-text': key }, words.text(key)) : make('span', {}, flag.words);
      return make('label', {}, box, ' ', label, ' ', make('code', { class: 'flag' }, `+${flag.letter}`));
    });
    element('switches').querySelector('legend').after(...boxes);
  }

  // Whether two of the map's sources are one: the same map file, or the same tile address.
  const sameSource = (a, b) => a === b || (a !== null && b !== null && a.kind === 'tiles' && b.kind === 'tiles' &&
    a.template === b.template);

  // The map's choice: the switch, and beside it which server would see the area looked at; the tile address; the
  // map file of the user's own, or why one could not be used.
  function showMapChoice(state, words) {
    const { map } = state;
    element('map-on').checked = map.on;
    const tiles = element('map-tiles');
    if (document.activeElement !== tiles) {
      tiles.value = map.tiles;
    }
    const source = Kobu.tilesSource(map.tiles);
    const note = element('map-note');
    fill(note, words.text('mapNote'), isolated((source || Kobu.tilesSource(Kobu.osmTemplate)).host, 'ltr'));
    if (!source) {
      note.append(' ', words.text('mapBadTiles'));
    }
    const fileNote = element('map-file-shown');
    const forget = element('map-file-forget');
    forget.hidden = !map.file;
    if (map.opening) {
      fill(fileNote, words.text('mapOpening'), isolated(map.opening, words.direction));
    } else if (map.file) {
      fill(fileNote, words.text('mapFileShown'), isolated(map.file.name, words.direction));
    } else if (map.fileProblem) {
      fill(fileNote, words.text('mapFileProblems')[map.fileProblem.problem], isolated(map.fileProblem.name,
        words.direction));
    } else {
      fileNote.replaceChildren();
    }
    element('map-status').textContent = { loading: words.text('mapLoading'), missing: words.text('mapMissing') }[
      map.library] || '';
  }

  function render(state, change) {
    const words = Kobu.wordsFor(state.language);
    if ('language' in change) {
      applyLanguage(words);
    }
    if ('converter' in change && state.converter !== null) {
      showSwitches(state.converter.formats, words);
    }
    if ('switches' in change) {
      for (const box of document.querySelectorAll('#switches input')) {
        box.checked = state.switches[box.dataset.flag];
      }
    }
    const ready = state.loading === 'ready';
    element('file').disabled = !ready;
    element('folder').disabled = !ready;
    showStatus(state, words);
    showMapChoice(state, words);
    if ('entries' in change || 'files' in change || 'switches' in change || 'language' in change ||
        'reading' in change || ('map' in change && !sameSource(Kobu.mapSourceOf(state.map), shown.mapSource))) {
      showResults(state, words);
    }
    if (state.printing) { // on paper every section whole, every row made, and none lets go of its drawing meanwhile
      for (const section of document.querySelectorAll('#results section.file')) {
        if (section.draw) {
          section.draw();
        }
      }
      for (const table of document.querySelectorAll('#results table.waypoints')) {
        table.makeAll();
      }
    }
    if (change.moveFocus) {
      const target = state.entries.length > 1 ? element('overview-title') : element('results').querySelector('h2');
      if (target) {
        target.focus({ preventScroll: true });
        // Several files: the status, its links and "Download all" above the overview, on screen with it.
        (state.entries.length > 1 ? element('outcome-bar') : target).scrollIntoView({ block: 'start' });
      }
    }
    document.body.dataset.ready = String(ready);
  }

  // --- Taking files ----------------------------------------------------------------------------------------------

  // The files of a drop: a folder dropped gives its .twl files (and those of its folders), as a folder picker does;
  // one with none is said to be so. Where the browser shows no folders, the files as given.
  async function droppedFiles(transfer) {
    const entries = Array.from(transfer.items || []).map((item) =>
      (typeof item.webkitGetAsEntry === 'function' ? item.webkitGetAsEntry() : null));
    if (entries.length === 0 || entries.some((entry) => entry === null)) {
      return Array.from(transfer.files || []);
    }
    const files = [];
    for (const entry of entries) {
      if (entry.isDirectory) {
        const inside = (await filesUnder(entry)).filter((file) => isTwlName(file.name));
        files.push(...(inside.length > 0 ? inside : [{ name: `${entry.name}/`, folder: true }]));
      } else {
        files.push(await new Promise((resolve, reject) => entry.file(resolve, reject)));
      }
    }
    return files;
  }

  async function filesUnder(folder) {
    const reader = folder.createReader();
    const found = [];
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) {
        break;
      }
      for (const entry of batch) {
        if (entry.isDirectory) {
          found.push(...await filesUnder(entry));
        } else {
          found.push(await new Promise((resolve, reject) => entry.file(resolve, reject)));
        }
      }
    }
    return found.sort(byName);
  }

  async function take(fileList) {
    const mine = Kobu.state.generation + 1;
    Kobu.set({ generation: mine }); // at once, so that a pick made meanwhile overtakes this one
    const files = await fileList;
    if (files.length === 0 || mine !== Kobu.state.generation || Kobu.state.converter === null) {
      return;
    }
    // Nothing of the files before stays on screen while these are read.
    const names = files.map((f) => f.name);
    Kobu.set({ reading: names, picked: names, files: [] });
    const limit = Kobu.state.converter.readLimit; // the conversion never looks further into a file
    const read = [];
    for (const file of files) {
      if (file.folder) {
        read.push({ name: file.name, error: 'folder' });
        continue;
      }
      try {
        read.push({ name: file.name, bytes: new Uint8Array(await file.slice(0, limit).arrayBuffer()) });
      } catch (error) {
        read.push({ name: file.name, error: String(error && error.name) });
      }
      if (mine !== Kobu.state.generation) {
        return;
      }
    }
    Kobu.set({ reading: null, files: read, moveFocus: true });
  }

  const input = element('file');
  input.addEventListener('change', () => {
    const files = Array.from(input.files);
    input.value = ''; // so that picking the same file again, changed or not, is a new pick
    take(files);
  });
  const folderInput = element('folder');
  folderInput.addEventListener('change', () => {
    // in the order a dropped folder gives
    const files = Array.from(folderInput.files).filter((file) => isTwlName(file.name)).sort(byName);
    folderInput.value = '';
    take(files.length > 0 ? files : [{ name: '/', folder: true }]);
  });
  // Files dropped anywhere on the page are taken, rather than opened by the browser in place of the page.
  const drop = element('drop');
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) {
      drop.classList.remove('over');
    }
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    take(droppedFiles(event.dataTransfer));
  });
  element('language').addEventListener('click', () => {
    Kobu.set({ language: Kobu.state.language === 'he' ? 'en' : 'he' });
  });
  // --- The map -----------------------------------------------------------------------------------------------------

  const setMap = (change) => Kobu.set({ map: { ...Kobu.state.map, ...change } });

  // The map's scripts, loaded when the map is first wanted: nothing of them, and no tile, before. Every caller waits
  // for the one load, however early it asks.
  let mapLoad = null;
  function mapLibrary() {
    if (mapLoad === null) {
      setMap({ library: 'loading' });
      mapLoad = Promise.all([Kobu.loadStyle('leaflet.css'), Kobu.loadStyle('map.css'), Kobu.loadScript('leaflet.js')])
        .then(() => Kobu.loadScript('map.js'))
        .then(() => setMap({ library: 'ready' }), () => setMap({ library: 'missing' }))
        .then(() => Kobu.state.map.library === 'ready');
    }
    return mapLoad;
  }

  element('map-on').addEventListener('change', (event) => {
    setMap({ on: event.target.checked });
    if (event.target.checked) {
      mapLibrary();
    }
  });
  element('map-tiles').addEventListener('change', (event) => {
    setMap({ tiles: event.target.value.trim() || Kobu.osmTemplate, linked: false });
  });
  const mapFile = element('map-file');
  mapFile.addEventListener('change', async () => {
    const [file] = mapFile.files;
    mapFile.value = '';
    if (!file || !(await mapLibrary())) {
      return;
    }
    setMap({ opening: file.name });
    const opened = await Kobu.openMapFile(file).catch(() => ({ problem: 'unread' }));
    const before = Kobu.state.map.file;
    setMap(opened.source ? { file: { name: file.name, source: opened.source }, fileProblem: null, opening: null } :
      { fileProblem: { name: file.name, problem: opened.problem }, opening: null });
    if (opened.source && before) {
      before.source.close();
    }
  });
  element('map-file-forget').addEventListener('click', () => {
    const before = Kobu.state.map.file;
    setMap({ file: null, fileProblem: null });
    if (before) {
      before.source.close();
    }
  });
  window.addEventListener('beforeprint', () => Kobu.set({ printing: true }));
  window.addEventListener('afterprint', () => Kobu.set({ printing: false }));
  window.matchMedia('print').addEventListener('change', (query) => Kobu.set({ printing: query.matches }));

  Kobu.render = render;
  Kobu.set({ language: Kobu.state.language });
  if (Kobu.state.map.on) { // turned on at an earlier visit
    mapLibrary();
  }
  Kobu.loadConverter().then((loaded) => {
    Kobu.set(loaded.converter ? { converter: loaded.converter, loading: 'ready' } : { loading: loaded.problem });
  });

  // Offline after the first visit, where the page is served (a phone without signal): the web app manifest and the
  // worker that keeps the page's files, and says when it has fetched a newer page for the next load. From file://
  // neither is needed, nor allowed.
  if (/^https?:$/.test(location.protocol) && 'serviceWorker' in navigator) {
    document.head.append(make('link', { rel: 'manifest', href: 'kobu.webmanifest' }));
    navigator.serviceWorker.addEventListener('message', (event) => {
      if (event.data === 'new-version') {
        Kobu.set({ newVersion: true });
      }
    });
    navigator.serviceWorker.register('kobu-worker.js').catch(() => {}); // online it works the same without
  }
})(globalThis.Kobu = globalThis.Kobu || {});
