// What the page says around the results: the page's language applied to its fixed texts, the status read aloud
// (the converter's loading, the files being read, what became of them), the switches, and the map's choice.
// Adds to Kobu: applyLanguage, showStatus, showSwitches, showMapChoice.
// Uses of Kobu: make, isolated, fill, byId, set, state, tilesSource, osmTemplate, mapSourceOf.
'use strict';

(function (Kobu) {
  const { make, isolated, fill, byId } = Kobu;

  function applyLanguage(words) {
    document.documentElement.lang = words.language;
    document.documentElement.dir = words.direction;
    // A text already in the page's words is left as it is: a text put in again is painted again, and the largest
    // of them would be the page's largest paint once the scripts have run, rather than at the first paint.
    const put = (node, text) => {
      if (node.textContent.replace(/\s+/g, ' ').trim() !== text) {
        node.textContent = text;
      }
    };
    for (const node of document.querySelectorAll('[data-text]')) {
      put(node, words.text(node.dataset.text));
    }
    const button = byId('language');
    put(button, words.text('language'));
    button.lang = words.language === 'he' ? 'en' : 'he';
    button.title = words.text('languageHint');
  }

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
    const status = byId('status');
    const links = byId('outcome');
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
    byId('new-version').textContent = state.newVersion ? words.text('newVersion') : '';
    const names = state.picked;
    if (names.length === 0) {
      byId('picked').replaceChildren();
    } else {
      fill(byId('picked'), words.text('picked'), isolated(names.length > 3 ? `${names.slice(0, 3).join(', ')}, …` :
        names.join(', '), words.direction));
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
    byId('switches').querySelector('legend').after(...boxes);
  }

  // The map's choice: the switch, and beside it which server would see the area looked at; the tile address; the
  // map file of the user's own, or why one could not be used.
  function showMapChoice(state, words) {
    const { map } = state;
    byId('map-on').checked = map.on;
    const tiles = byId('map-tiles');
    if (document.activeElement !== tiles) {
      tiles.value = map.tiles;
    }
    const source = Kobu.tilesSource(map.tiles);
    const note = byId('map-note');
    fill(note, words.text('mapNote'), isolated((source || Kobu.tilesSource(Kobu.osmTemplate)).host, 'ltr'));
    if (!source) {
      note.append(' ', words.text('mapBadTiles'));
    }
    const fileNote = byId('map-file-shown');
    const forget = byId('map-file-forget');
    forget.hidden = !map.file;
    if (map.opening) {
      fill(fileNote, words.text('mapOpening'), isolated(map.opening, words.direction));
    } else if (map.file) {
      fill(fileNote, words.text('mapFileShown'), isolated(map.file.name, words.direction));
      if (map.file.source.damaged) { // a file cut short: the map still draws what it holds, and says so
        fileNote.append(' ', fill(make('span'), words.text('mapFileDamaged'), isolated(map.file.name,
          words.direction)));
      }
    } else if (map.fileProblem) {
      fill(fileNote, words.text('mapFileProblems')[map.fileProblem.problem], isolated(map.fileProblem.name,
        words.direction));
    } else {
      fileNote.replaceChildren();
    }
    // Printing that waits for the maps' tiles, where there are maps to print.
    byId('print-maps').hidden = !(Kobu.mapSourceOf(map) && state.entries.some((entry) => entry.walk));
    byId('map-status').textContent = { loading: words.text('mapLoading'), missing: words.text('mapMissing') }[
      map.library] || '';
  }

  Object.assign(Kobu, { applyLanguage, showStatus, showSwitches, showMapChoice });
})(globalThis.Kobu = globalThis.Kobu || {});
