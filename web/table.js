// A file's table of waypoints, and the overview of several files. A table is one tab stop: the arrow keys go from
// row to row and, within a row, to its map link and Copy (a roving tab index, as a grid has it). Its rows are made
// near the screen, a few at a time.
// Adds to Kobu: columnsOf, moveOf, tableOf, overviewOf.
// Uses of Kobu: make, isolated, isHebrew, state.
'use strict';

(function (Kobu) {
  // A table's rows come in chunks of this many, each a tbody of its own, made near the screen (web/bench-page).
  const chunkRows = 16;
  // The height of a row not yet seen, until the table's first rows are laid out.
  const guessedRowRem = 3;

  // Rows let go of, by every table of the page, to be filled again by the next made: by the words they were made in,
  // then by their columns. They are as many as were ever shown at once.
  const spareRows = new WeakMap();
  function sparesOf(words, columns) {
    if (!spareRows.has(words)) {
      spareRows.set(words, new Map());
    }
    const byColumns = spareRows.get(words);
    const key = columns.join(' ');
    if (!byColumns.has(key)) {
      byColumns.set(key, []);
    }
    return byColumns.get(key);
  }

  // The columns of a file's table. The record's place in the file only where it differs from the number somewhere,
  // which is where a waypoint was left out: the tool's reports name records.
  function columnsOf(waypoints) {
    const leftOut = waypoints.some((w) => w.record !== w.number);
    return ['number', ...(leftOut ? ['record'] : []), 'name', 'description', 'fromStart', 'latitude', 'longitude',
      'altitude', 'grid', 'itm', 'map'];
  }

  // Puts `value` in a node as its one text, taking again the text node it holds: a row filled again makes no new node.
  function setText(node, value) {
    if (node.firstChild) {
      node.firstChild.data = value;
    } else {
      node.append(value);
    }
  }

  // A waypoint's text, isolated from the words around it and marked Hebrew where it is (as Kobu.isolated makes it).
  function setIsolated(node, value) {
    setText(node, value);
    if (Kobu.isHebrew(value)) {
      node.lang = 'he';
    } else {
      node.removeAttribute('lang');
    }
  }

  // A row's cells and what stays the same from waypoint to waypoint; fillRow puts a waypoint in it.
  function frameOf(columns, words) {
    const { make } = Kobu;
    const row = make('tr');
    for (const column of columns) {
      const cell = row.insertCell();
      cell.className = column;
      if (column === 'name') {
        // with the description again, shown under the name where the description's column gives way
        cell.append(make('bdi'), make('bdi', { class: 'under' }));
      } else if (column === 'description') {
        cell.append(make('bdi'));
      } else if (column === 'map') {
        // Where the latitude and longitude columns give way, the link shows the position itself.
        // Each control's name is the word it shows, then, unseen, which point it is for: a user who says the word
        // reaches it (and the position, where the link shows it instead, is its name's start then).
        cell.append(make('a', { tabindex: '-1' }, make('span', { class: 'word' }, words.text('map')),
          make('span', { class: 'position' }), make('span', { class: 'visually-hidden' })), ' ',
        make('button', { type: 'button', class: 'copy', tabindex: '-1' }, make('span', { class: 'word' }),
          make('span', { class: 'visually-hidden' })));
      }
    }
    return row;
  }

  function fillRow(row, w, columns, walk, words) {
    const index = w.number - 1;
    row.dataset.index = String(index);
    row.setAttribute('aria-rowindex', String(index + 2)); // the header's row is the first
    const label = `${w.number}. ${w.name}`;
    columns.forEach((column, c) => {
      const cell = row.cells[c];
      if (column === 'grid' || column === 'itm') {
        // easting over northing, so that a narrow column has room (a line break that the cell keeps, and a space
        // where the text is copied as one line)
        const keys = column === 'grid' ? ['easting', 'northing'] : ['itmEasting', 'itmNorthing'];
        setText(cell, keys.map((key) => (w[key] === null ? '' : String(w[key]))).join(' \n'));
      } else if (column === 'name') {
        cell.removeAttribute('tabindex'); // (a row filled again may have been a table's tab stop)
        setIsolated(cell.children[0], w.name);
        setIsolated(cell.children[1], w.description);
      } else if (column === 'description') {
        setIsolated(cell.firstChild, w.description);
      } else if (column === 'fromStart') {
        setText(cell, words.distance(walk.along[index]));
      } else if (column === 'map') {
        const [link, button] = cell.children;
        link.tabIndex = -1;
        button.tabIndex = -1;
        link.href = `geo:${w.latitude},${w.longitude}`;
        setText(link.children[1], `${w.latitude}\n${w.longitude}`);
        setText(link.children[2], words.text('openMap').replace('{0}', label));
        button.dataset.position = `${w.latitude}, ${w.longitude}`;
        setText(button.children[0], words.text('copy'));
        setText(button.children[1], words.text('copyLabel').replace('{0}', label));
      } else {
        setText(cell, w[column] === null ? '' : String(w[column]));
      }
    });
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

  // A table's rows, made near the screen and let go of far from it, a chunk of chunkRows at a time, each chunk a tbody
  // of its own: a table holds a few screens of rows however long its walk, so that a hundred walks scrolled through
  // hold no more than a few. A chunk not made is one row as tall as its rows were when last laid out (or, never
  // seen, as the table's first rows are tall), holding its waypoints' numbers and names as plain text that is never
  // laid out, yet found by find-in-page, which shows it. Rows let go of, by a chunk or by a whole table (`release()`),
  // are kept and filled again by the next chunk made, of any table, so that scrolling makes no garbage of them. Never
  // let go of: the chunk that holds the table's tab stop or the focus, and any while the page is printed. The first
  // chunk is made at once; every chunk by `makeAll()`.
  function chunksOf(table, waypoints, columns, walk, words) {
    const { make } = Kobu;
    const spare = sparesOf(words, columns);
    let rowHeight = null; // px, of the first rows laid out
    const chunks = [];
    for (let first = 0; first < waypoints.length; first += chunkRows) {
      const body = table.createTBody();
      const names = waypoints.slice(first, first + chunkRows).map((w) => `${w.number}. ${w.name}`).join(' · ');
      const text = make('div', { class: 'rows-waiting', hidden: 'until-found' }, names);
      chunks.push({ first, count: Math.min(chunkRows, waypoints.length - first), body, made: false, height: null,
        waiting: make('tr', { class: 'waiting', 'aria-hidden': 'true' },
          make('td', { colspan: String(columns.length) }, text)), text });
    }
    const guess = (chunk) => {
      if (chunk.height !== null) {
        chunk.text.style.height = `${chunk.height}px`;
      } else {
        chunk.text.style.height = rowHeight === null ? `${chunk.count * guessedRowRem}rem` :
          `${chunk.count * rowHeight}px`;
      }
    };
    chunks.forEach((chunk) => {
      guess(chunk);
      chunk.body.append(chunk.waiting);
    });
    let marked = -1;
    const makeChunk = (chunk) => {
      if (chunk.made) {
        return;
      }
      const rows = [];
      for (let i = chunk.first; i < chunk.first + chunk.count; i++) {
        const row = fillRow(spare.pop() || frameOf(columns, words), waypoints[i], columns, walk, words);
        row.classList.toggle('current', i === marked);
        rows.push(row);
      }
      chunk.body.replaceChildren(...rows);
      chunk.made = true;
    };
    // `height`: the chunk's as last laid out
    const letGo = (chunk, holds, height) => {
      if (!chunk.made || holds(chunk.body)) {
        return;
      }
      chunk.height = height;
      guess(chunk);
      spare.push(...chunk.body.rows);
      chunk.body.replaceChildren(chunk.waiting);
      chunk.made = false;
    };
    makeChunk(chunks[0]);
    const chunkOf = (i) => (i < 0 ? undefined : chunks[Math.floor(i / chunkRows)]);
    // the row of waypoint i where its chunk is made, else null
    const madeRow = (i) => {
      const chunk = chunkOf(i);
      return chunk && chunk.made ? chunk.body.rows[i - chunk.first] : null;
    };
    // Once rows are laid out (a made chunk `height` px tall), the chunks never seen take their height.
    const measure = (chunk, height) => {
      if (rowHeight === null && chunk.made && height > 0) {
        rowHeight = height / chunk.count;
        chunks.filter((c) => !c.made && c.height === null).forEach(guess);
      }
    };
    return {
      chunks,
      measure,
      make: makeChunk,
      letGo,
      makeAll: () => chunks.forEach(makeChunk),
      // every row let go of, for other tables to take
      release: () => chunks.filter((c) => c.made).forEach((chunk) => {
        spare.push(...chunk.body.rows);
        chunk.body.replaceChildren(chunk.waiting);
        chunk.made = false;
      }),
      // the row of waypoint i, its chunk made first
      row: (i) => {
        const chunk = chunkOf(i);
        makeChunk(chunk);
        return chunk.body.rows[i - chunk.first];
      },
      // marks the row of waypoint i (none for -1), now where it is made, else once it is
      mark: (i) => {
        const before = madeRow(marked);
        if (before) {
          before.classList.remove('current');
        }
        marked = i;
        const now = madeRow(i);
        if (now) {
          now.classList.add('current');
        }
      },
    };
  }

  // Makes the chunks that come near the screen and lets go of those far from it, as long as the table is shown:
  // `stop()` ends the watch; `again()` looks at every chunk anew (after printing, which made them all). Their
  // heights are the ones the observers saw as they laid the page out, so that nothing is laid out again for them.
  function watchChunks(rows, holds) {
    if (typeof IntersectionObserver !== 'function') {
      rows.makeAll();
      return { stop: () => {}, again: () => {} };
    }
    const byBody = new Map(rows.chunks.map((chunk) => [chunk.body, chunk]));
    const near = new IntersectionObserver((seen) => {
      for (const sighting of seen) {
        const chunk = byBody.get(sighting.target);
        rows.measure(chunk, sighting.boundingClientRect.height);
        if (sighting.isIntersecting) {
          rows.make(chunk);
        }
      }
    }, { rootMargin: '100% 0px' });
    const far = new IntersectionObserver((seen) => {
      for (const sighting of seen) {
        if (!sighting.isIntersecting && !Kobu.state.printing) {
          rows.letGo(byBody.get(sighting.target), holds, sighting.boundingClientRect.height);
        }
      }
    }, { rootMargin: '300% 0px' });
    for (const body of byBody.keys()) {
      near.observe(body);
      far.observe(body);
    }
    return {
      stop: () => {
        near.disconnect();
        far.disconnect();
      },
      again: () => {
        for (const body of byBody.keys()) {
          far.unobserve(body);
          far.observe(body);
        }
      },
    };
  }

  // `onShow(i)` hears of the row taken (by focus, a tap or the mouse); the table's `mark(i)` marks the row of a point
  // shown elsewhere; `dispose()` stops its watch over its rows and hands them to other tables, before it leaves the
  // page; `lookAgain()` lets go of the rows far from the screen, after printing.
  function tableOf(waypoints, walk, words, id, onShow) {
    const { make } = Kobu;
    const columns = columnsOf(waypoints);
    const table = make('table', { class: 'waypoints', id, role: 'grid', 'aria-readonly': 'true',
      'aria-rowcount': String(waypoints.length + 1), 'aria-describedby': `${id}-keys` },
    make('caption', { class: 'visually-hidden' }, words.text('tableCaption'),
      make('span', { id: `${id}-keys` }, ` ${words.text('table')}`)),
    make('thead', {}, make('tr', { 'aria-rowindex': '1' }, ...columns.map((c) => make('th', { scope: 'col', class: c },
      words.text(c))))));
    const rows = chunksOf(table, waypoints, columns, walk, words);
    // The table's one tab stop: at first the first name, shown at every width.
    let stop = waypoints.length > 0 ? rows.row(0).querySelector('td.name') : null;
    if (stop) {
      stop.tabIndex = 0;
    }
    const holds = (body) => body.contains(stop) || body.contains(document.activeElement);
    const watch = watchChunks(rows, holds);
    table.dispose = () => {
      watch.stop();
      rows.release();
    };
    table.lookAgain = watch.again;
    const takeStop = (next) => {
      if (stop !== next) {
        if (stop) {
          stop.tabIndex = -1;
        }
        stop = next;
        stop.tabIndex = 0;
      }
    };
    const rowOfEvent = (event) => {
      const row = event.target.closest('tbody tr');
      return row && row.dataset.index !== undefined ? row : null;
    };
    table.addEventListener('keydown', (event) => {
      const row = rowOfEvent(event);
      if (!row || event.altKey || event.ctrlKey || event.metaKey) {
        return;
      }
      const stops = stopsOf(row);
      const move = moveOf(event.key, Number(row.dataset.index), Math.max(stops.indexOf(event.target), 0),
        waypoints.length, stops.length, words.direction);
      if (move === null) {
        return;
      }
      event.preventDefault();
      const toStops = stopsOf(rows.row(move[0]));
      const next = toStops[Math.min(move[1], toStops.length - 1)];
      takeStop(next);
      next.focus();
    });
    table.addEventListener('focusin', (event) => {
      const row = rowOfEvent(event);
      if (row && stopsOf(row).includes(event.target)) {
        takeStop(event.target);
        onShow(Number(row.dataset.index));
      }
    });
    table.addEventListener('mouseover', (event) => {
      const row = rowOfEvent(event);
      if (row) {
        onShow(Number(row.dataset.index));
      }
    });
    table.addEventListener('click', (event) => {
      const button = event.target.closest('tbody button.copy');
      if (button) {
        copyText(button.dataset.position).then(() => {
          const word = button.querySelector('.word');
          const position = button.dataset.position;
          word.textContent = words.text('copied');
          // (unless the row was filled again with another waypoint meanwhile)
          setTimeout(() => {
            if (button.dataset.position === position) {
              word.textContent = words.text('copy');
            }
          }, 2000);
        });
        return;
      }
      const row = rowOfEvent(event);
      if (row && !event.target.closest('a')) {
        onShow(Number(row.dataset.index));
      }
    });
    table.makeAll = rows.makeAll; // every row now: the page is about to be printed
    table.mark = rows.mark;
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
