// A file's table of waypoints, and the overview of several files. A table is one tab stop: the arrow keys go from
// row to row and, within a row, to its map link and Copy (a roving tab index, as a grid has it).
// Adds to Kobu: columnsOf, moveOf, tableOf, overviewOf.
// Uses of Kobu: make, isolated.
'use strict';

(function (Kobu) {
  // Rows made before the first paint of a table, a screen's worth; the rest are made after it, so that a long list
  // paints in one frame (web/bench-page).
  const firstRows = 8;

  // The columns of a file's table. The record's place in the file only where it differs from the number somewhere,
  // which is where a waypoint was left out: the tool's reports name records.
  function columnsOf(waypoints) {
    const leftOut = waypoints.some((w) => w.record !== w.number);
    return ['number', ...(leftOut ? ['record'] : []), 'name', 'description', 'fromStart', 'latitude', 'longitude',
      'altitude', 'grid', 'itm', 'map'];
  }

  function rowOf(body, w, columns, walk, words) {
    const { make } = Kobu;
    const row = body.insertRow();
    row.dataset.index = String(w.number - 1);
    const label = `${w.number}. ${w.name}`;
    for (const column of columns) {
      const cell = row.insertCell();
      cell.className = column;
      if (column === 'grid' || column === 'itm') {
        // easting over northing, so that a narrow column has room (a line break that the cell keeps, and a space
        // where the text is copied as one line)
        const keys = column === 'grid' ? ['easting', 'northing'] : ['itmEasting', 'itmNorthing'];
        cell.textContent = keys.map((key) => (w[key] === null ? '' : String(w[key]))).join(' \n');
      } else if (column === 'name') {
        // with the description again, shown under the name where the description's column gives way
        const under = Kobu.isolated(w.description);
        under.className = 'under';
        cell.append(Kobu.isolated(w.name), under);
      } else if (column === 'description') {
        cell.append(Kobu.isolated(w.description));
      } else if (column === 'fromStart') {
        cell.textContent = words.distance(walk.along[w.number - 1]);
      } else if (column === 'map') {
        // Where the latitude and longitude columns give way, the link shows the position itself.
        // Each control's name is the word it shows, then, unseen, which point it is for: a user who says the word
        // reaches it (and the position, where the link shows it instead, is its name's start then).
        const which = (key) => make('span', { class: 'visually-hidden' }, words.text(key).replace('{0}', label));
        cell.append(make('a', { href: `geo:${w.latitude},${w.longitude}`, tabindex: '-1' },
          make('span', { class: 'word' }, words.text('map')),
          make('span', { class: 'position' }, `${w.latitude}\n${w.longitude}`), which('openMap')), ' ',
        make('button', { type: 'button', class: 'copy', tabindex: '-1', 'data-position': `${w.latitude}, ${w.longitude}` },
          make('span', { class: 'word' }, words.text('copy')), which('copyLabel')));
      } else {
        cell.textContent = w[column] === null ? '' : String(w[column]);
      }
    }
    return row;
  }

  // Copies a position: the clipboard where the page may write it, else the selection's copy command.
  function copyText(value) {
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      return navigator.clipboard.writeText(value).catch(() => copyBySelection(value));
    }
    return Promise.resolve(copyBySelection(value));
  }

  function copyBySelection(value) {
    const area = Kobu.make('textarea', { class: 'visually-hidden', readonly: '' });
    area.value = value;
    document.body.append(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  }

  // The places a key can reach in a row: its name, its map link and Copy, those that are shown.
  const stopsOf = (row) => [row.querySelector('td.name'), ...row.querySelectorAll('td.map a, td.map button')]
    .filter((stop) => stop !== null && stop.getClientRects().length > 0);

  // Where a key takes focus in the table, from stop `stop` of row `row`: null for a key the table leaves alone.
  function moveOf(key, row, stop, rowCount, stopCount, direction) {
    const forward = direction === 'rtl' ? 'ArrowLeft' : 'ArrowRight';
    const back = direction === 'rtl' ? 'ArrowRight' : 'ArrowLeft';
    const moves = {
      ArrowDown: [row + 1, stop], ArrowUp: [row - 1, stop], PageDown: [row + 10, stop], PageUp: [row - 10, stop],
      Home: [0, stop], End: [rowCount - 1, stop], [forward]: [row, stop + 1], [back]: [row, stop - 1],
    };
    if (!(key in moves)) {
      return null;
    }
    const [toRow, toStop] = moves[key];
    return [Math.min(Math.max(toRow, 0), rowCount - 1), Math.min(Math.max(toStop, 0), stopCount - 1)];
  }

  // The first rows at once, the rest after the first paint, a batch a task, or all at once by the table's
  // `makeAll()`. `onShow(i)` hears of the row taken (by focus, a tap or the mouse); the table's `mark(i)` marks the
  // row of a point shown elsewhere.
  function tableOf(waypoints, walk, words, id, onShow) {
    const { make } = Kobu;
    const columns = columnsOf(waypoints);
    const table = make('table', { class: 'waypoints', id, role: 'grid', 'aria-readonly': 'true',
      'aria-rowcount': String(waypoints.length + 1), 'aria-describedby': `${id}-keys` },
    make('caption', { class: 'visually-hidden' }, words.text('tableCaption'),
      make('span', { id: `${id}-keys` }, ` ${words.text('table')}`)),
    make('thead', {}, make('tr', {}, ...columns.map((c) => make('th', { scope: 'col', class: c },
      words.text(c))))));
    const body = table.createTBody();
    let made = 0;
    const makeRows = (until) => {
      for (; made < Math.min(until, waypoints.length); made++) {
        rowOf(body, waypoints[made], columns, walk, words);
      }
      if (made === waypoints.length) {
        table.dataset.complete = 'true';
      }
    };
    const more = () => {
      if (table.isConnected) { // else newer results took the page's place, or the section let go of it
        makeRows(made + 64);
        if (made < waypoints.length) {
          setTimeout(more, 0);
        }
      }
    };
    makeRows(firstRows);
    if (made < waypoints.length) {
      requestAnimationFrame(() => setTimeout(more, 0));
    }
    // The table's one tab stop: at first the first name, shown at every width.
    let stop = body.rows[0] ? body.rows[0].querySelector('td.name') : null;
    if (stop) {
      stop.tabIndex = 0;
    }
    const takeStop = (next) => {
      if (stop !== next) {
        if (stop) {
          stop.tabIndex = -1;
        }
        stop = next;
        stop.tabIndex = 0;
      }
    };
    body.addEventListener('keydown', (event) => {
      const row = event.target.closest('tr');
      if (!row || event.altKey || event.ctrlKey || event.metaKey) {
        return;
      }
      const stops = stopsOf(row);
      const move = moveOf(event.key, row.sectionRowIndex, Math.max(stops.indexOf(event.target), 0), made,
        stops.length, words.direction);
      if (move === null) {
        return;
      }
      event.preventDefault();
      const toStops = stopsOf(body.rows[move[0]]);
      const next = toStops[Math.min(move[1], toStops.length - 1)];
      takeStop(next);
      next.focus();
    });
    body.addEventListener('focusin', (event) => {
      const row = event.target.closest('tr');
      if (row && stopsOf(row).includes(event.target)) {
        takeStop(event.target);
        onShow(Number(row.dataset.index));
      }
    });
    body.addEventListener('mouseover', (event) => {
      const row = event.target.closest('tr');
      if (row) {
        onShow(Number(row.dataset.index));
      }
    });
    body.addEventListener('click', (event) => {
      const button = event.target.closest('button.copy');
      if (button) {
        copyText(button.dataset.position).then(() => {
          const word = button.querySelector('.word');
          word.textContent = words.text('copied');
          setTimeout(() => { word.textContent = words.text('copy'); }, 2000);
        });
        return;
      }
      const row = event.target.closest('tr');
      if (row && !event.target.closest('a')) {
        onShow(Number(row.dataset.index));
      }
    });
    table.makeAll = () => makeRows(waypoints.length); // every row now: the page is about to be printed
    let marked = null;
    table.mark = (i) => {
      if (marked) {
        marked.classList.remove('current');
      }
      marked = i < 0 ? null : body.querySelector(`tr[data-index="${i}"]`);
      if (marked) {
        marked.classList.add('current');
      }
    };
    return table;
  }

  // Several files: one row each, name (a link to its section), waypoints, length and outcome, before the sections.
  function overviewOf(entries, words) {
    const { make } = Kobu;
    // (count, not "waypoints", which is the class of a file's table)
    const columns = ['file', 'count', 'length', 'outcome'];
    const heads = { file: words.text('file'), count: words.text('waypointsColumn'), length: words.text('lengthColumn'),
      outcome: words.text('outcome') };
    const table = make('table', { class: 'overview', 'aria-labelledby': 'overview-title' },
      make('thead', {}, make('tr', {}, ...columns.map((c) => make('th', { scope: 'col', class: c }, heads[c])))));
    const body = table.createTBody();
    entries.forEach((entry, index) => {
      const row = body.insertRow();
      const [file, count, length, said] = columns.map((column) => {
        const cell = row.insertCell();
        cell.className = column;
        return cell;
      });
      const waypoints = entry.walk ? entry.walk.points.length : 0;
      file.append(make('a', { href: `#file-${index}` }, Kobu.isolated(entry.name, words.direction)));
      const walkLength = waypoints >= 2 ? words.distance(entry.walk.length) : '';
      // the length again, shown under the count where the length's column gives way
      count.append(entry.walk ? String(waypoints) : '', make('span', { class: 'under' }, walkLength));
      length.textContent = walkLength;
      said.textContent = words.text('outcomes')[entry.outcome];
      if (entry.outcome !== 'twl') {
        said.classList.add('problem');
      }
    });
    return make('div', { class: 'overview-wrap' }, table);
  }

  Object.assign(Kobu, { columnsOf, moveOf, tableOf, overviewOf });
})(globalThis.Kobu = globalThis.Kobu || {});
