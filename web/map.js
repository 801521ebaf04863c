// The walk on a map: Leaflet over the tiles of a server the user chose, or of a map file of their own (MBTiles, read
// with sql.js; PMTiles, read in parts with pmtiles, its vector tiles drawn by protomaps-leaflet) with no network at
// all. Loaded with Leaflet only when the map is first wanted. Each waypoint is a numbered circle centred where Web
// Mercator puts the latitude and longitude the GPX holds; the map is one tab stop, its arrow keys going from point to
// point as the drawing's do.
// Adds to Kobu: openMapFile, mapOf.
// Uses of Kobu: make, isolated, loadScript, pointSpoken, stepTo, clearBox, roundMetres, captionOf.
'use strict';

(function (Kobu) {
  const { make } = Kobu;
  const manyPoints = 40; // beyond this many, smaller marks without numbers, as in the drawing
  const mbtilesLimit = 512 * 1024 * 1024; // an MBTiles file is read whole into memory

  // Text for Leaflet's attribution, which it takes as markup: a map file's or a server's words go in as text only.
  function asMarkup(text) {
    const holder = document.createElement('span');
    holder.textContent = text;
    return holder.innerHTML;
  }

  // --- Sources ---------------------------------------------------------------------------------------------------

  // How many bytes an SQLite database says it holds (its page size times its pages, from its 100-byte header), or
  // null where its header does not say (an older writer, or no header at all).
  function sqliteLength(header) {
    if (header.byteLength < 100) {
      return null;
    }
    const view = new DataView(header.buffer, header.byteOffset, header.byteLength);
    const pageSize = view.getUint16(16) === 1 ? 65536 : view.getUint16(16);
    const pages = view.getUint32(28);
    return pages > 0 && view.getUint32(92) === view.getUint32(24) ? pageSize * pages : null;
  }

  async function openMbtiles(file) {
    if (file.size > mbtilesLimit) {
      return { problem: 'tooBig' };
    }
    const SQL = await globalThis.initSqlJs();
    const bytes = new Uint8Array(await file.arrayBuffer());
    const whole = sqliteLength(bytes.subarray(0, 100));
    const damaged = bytes.byteLength < 100 || (whole !== null && bytes.byteLength < whole);
    let database;
    try {
      database = new SQL.Database(bytes);
      const metadata = {};
      for (const [name, value] of database.exec('SELECT name, value FROM metadata')[0]?.values || []) {
        metadata[String(name)] = String(value);
      }
      const format = (metadata.format || 'png').toLowerCase();
      if (format === 'pbf') {
        database.close();
        return { problem: 'vectorMbtiles' };
      }
      const [[low, high]] = database.exec('SELECT MIN(zoom_level), MAX(zoom_level) FROM tiles')[0].values;
      if (low === null) {
        throw new Error('no tiles');
      }
      const query = database.prepare('SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND ' +
        'tile_row = ?');
      return {
        source: {
          kind: 'mbtiles',
          name: file.name,
          damaged,
          attribution: metadata.attribution || metadata.name || file.name,
          mime: { jpg: 'image/jpeg', jpeg: 'image/jpeg', webp: 'image/webp' }[format] || 'image/png',
          minZoom: Number(low),
          maxZoom: Number(high),
          // MBTiles rows count from the south (TMS), Leaflet's from the north. A page of the file that is not there
          // fails the query: that tile cannot be drawn.
          tile(z, x, y) {
            try {
              query.bind([z, x, (1 << z) - 1 - y]);
              return query.step() ? query.get()[0] : null;
            } finally {
              query.reset();
            }
          },
          close() {
            query.free();
            database.close();
          },
        },
      };
    } catch (error) {
      if (database) {
        database.close();
      }
      // An SQLite file that no query can read: cut short (a copy or a download that stopped) or harmed.
      return { problem: damaged || /malformed|corrupt|not a database|no such table/i.test(String(error)) ?
        'damagedMbtiles' : 'notMap' };
    }
  }

  async function openPmtiles(file) {
    const archive = new globalThis.pmtiles.PMTiles(new globalThis.pmtiles.FileSource(file));
    try {
      const header = await archive.getHeader();
      // Every part the header places must lie inside the file: else it was cut short, and the tiles past its end
      // cannot be drawn.
      const ends = [header.rootDirectoryOffset + header.rootDirectoryLength,
        header.jsonMetadataOffset + header.jsonMetadataLength, header.leafDirectoryOffset + header.leafDirectoryLength,
        header.tileDataOffset + header.tileDataLength];
      const damaged = ends.some((end) => end > file.size);
      if (header.rootDirectoryOffset + header.rootDirectoryLength > file.size) {
        return { problem: 'damagedPmtiles' };
      }
      const metadata = await archive.getMetadata().catch(() => ({}));
      const vector = header.tileType === 1;
      if (vector) {
        await Kobu.loadScript('protomaps-leaflet.js');
      }
      const mime = { 3: 'image/jpeg', 4: 'image/webp', 5: 'image/avif' }[header.tileType] || 'image/png';
      return {
        source: {
          kind: 'pmtiles', name: file.name, archive, vector, damaged, mime,
          attribution: (metadata && (metadata.attribution || metadata.name)) || file.name,
          minZoom: header.minZoom, maxZoom: header.maxZoom,
          tile: (z, x, y) => archive.getZxy(z, x, y).then((found) => (found ? found.data : null)),
          close() {},
        },
      };
    } catch (error) {
      return { problem: 'damagedPmtiles' };
    }
  }

  // A map file the user picked, by what its first bytes say: SQLite's header for MBTiles, "PMTiles" for PMTiles; a
  // file too short to say, by its name's ending. Gives { source } or { problem }.
  async function openMapFile(file) {
    let start;
    try {
      start = new TextDecoder('latin1').decode(await file.slice(0, 16).arrayBuffer());
    } catch (error) {
      return { problem: 'unread' };
    }
    if (start.startsWith('SQLite format 3') || (start.length < 16 && /\.mbtiles$/i.test(file.name))) {
      if (start.length < 16) {
        return { problem: 'damagedMbtiles' };
      }
      await Kobu.loadScript('sql-wasm-inline.js');
      return openMbtiles(file);
    }
    if (start.startsWith('PMTiles') || (start.length < 16 && /\.pmtiles$/i.test(file.name))) {
      if (start.length < 16) {
        return { problem: 'damagedPmtiles' };
      }
      await Kobu.loadScript('pmtiles.js');
      return openPmtiles(file);
    }
    return { problem: 'notMap' };
  }

  // What a tile that could not be drawn shows: hatched, so that a hole in the map is never taken for blank land.
  const missingTile = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" ' +
    'width="256" height="256"><rect width="256" height="256" fill="#e6e2d8"/><path d="M-32 32l64-64M0 256L256 0' +
    'M-32 288L288-32M64 288L288 64M-32 192L192-32M160 288L288 160M-32 96L96-32" stroke="#b0a890" ' +
    'stroke-width="6"/></svg>');

  // Leaflet's layer of a source's tiles. A tile that fails is hatched and heard of as Leaflet's "tileerror".
  function layerOf(source, dark) {
    const L = globalThis.L;
    if (source.kind === 'tiles') {
      const attribution = source.osm ?
        '© <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors' : asMarkup(source.host);
      return L.tileLayer(source.template, { attribution, maxZoom: 19, subdomains: 'abc', errorTileUrl: missingTile });
    }
    const options = { attribution: asMarkup(source.attribution), maxNativeZoom: source.maxZoom, maxZoom: 19,
      minNativeZoom: source.minZoom };
    if (source.vector) {
      return globalThis.protomapsL.leafletLayer({ url: source.archive, flavor: dark ? 'dark' : 'light', ...options });
    }
    // A map file's raster tiles: their bytes as the file holds them, none where it has no tile there.
    const FileLayer = L.GridLayer.extend({
      createTile(coords, done) {
        const image = document.createElement('img');
        image.alt = '';
        const failed = (error) => {
          image.onload = image.onerror = null;
          image.src = missingTile;
          done(error, image);
        };
        new Promise((resolve) => resolve(source.tile(coords.z, coords.x, coords.y))).then((data) => {
          if (!data) {
            done(null, image);
            return;
          }
          const url = URL.createObjectURL(new Blob([data], { type: source.mime }));
          image.onload = () => {
            URL.revokeObjectURL(url);
            done(null, image);
          };
          image.onerror = () => {
            URL.revokeObjectURL(url);
            failed(new Error('a tile that is no picture'));
          };
          image.src = url;
        }, failed);
        return image;
      },
    });
    return new FileLayer(options);
  }

  // --- The map ---------------------------------------------------------------------------------------------------

  // The scale bar in the page's words and units ("200 m", "200 מ׳", "50 ק״מ"): the length of 1, 2 or 5 times a
  // power of ten, the largest at most `widest` px across the map's middle, as the drawing's bar is chosen.
  function scaleOf(words, widest) {
    const L = globalThis.L;
    return new (L.Control.extend({
      options: { position: 'bottomleft' },
      onAdd(map) {
        const holder = L.DomUtil.create('div', 'leaflet-control-scale leaflet-control');
        const line = L.DomUtil.create('div', 'leaflet-control-scale-line', holder);
        const update = () => {
          const y = map.getSize().y / 2;
          const across = map.distance(map.containerPointToLatLng([0, y]), map.containerPointToLatLng([widest, y]));
          if (!(across > 0)) {
            return;
          }
          const metres = Kobu.roundMetres(across);
          line.style.width = `${Math.round(widest * metres / across)}px`;
          line.textContent = words.distance(metres);
        };
        map.on('move zoomend resize', update);
        this.update = update;
        map.whenReady(update);
        return holder;
      },
    }))();
  }

  // Where the name shown is placed: above its mark where there is room, else below, shifted sideways to stay
  // inside the map, its width at most the map's less a margin (so that a long name wraps). Container pixels.
  function calloutPlace(mark, size, callout, map) {
    const margin = 4;
    const above = mark.y - size / 2 - 6 - callout.height;
    const below = mark.y + size / 2 + 6;
    const top = above >= margin || below + callout.height > map.height - margin ?
      Math.max(above, margin) : below;
    const left = Math.min(Math.max(mark.x - callout.width / 2, margin), map.width - margin - callout.width);
    return { left: Math.max(left, margin), top };
  }

  // The map of a walk in its figure: the route, a numbered mark centred on each point, Start and End beside theirs,
  // the scale in the page's words, fitted to the walk, the figure's id `id`. `onShow(i)` hears of each point shown
  // (-1 for none); the figure's `show(i)` shows one from outside, `tilesDrawn()` says whether every tile in view is
  // drawn (or has failed), and `dispose()` lets the map go.
  function mapOf(waypoints, walk, words, source, onShow, id) {
    const L = globalThis.L;
    const dark = window.matchMedia('(prefers-color-scheme: dark)').matches;
    const figure = make('figure', { class: 'walk-map', dir: 'ltr' });
    const box = make('div', { class: 'map-box', tabindex: '0', role: 'application',
      'aria-label': words.text('mapLabel') });
    const spoken = make('p', { class: 'visually-hidden', 'aria-live': 'polite' });
    const failures = make('p', { class: 'map-failures', dir: words.direction });
    const unprinted = make('p', { class: 'map-unprinted', dir: words.direction }, words.text('mapUnprinted'));
    figure.append(box, failures, unprinted, spoken,
      Kobu.captionOf(figure, id, words, 'mapCaption'));
    const map = L.map(box, { keyboard: false, zoomSnap: 1, zoomControl: true, maxZoom: 19, minZoom: 2 });
    map.attributionControl.setPrefix('<a href="https://leafletjs.com">Leaflet</a>');
    const layer = layerOf(source, dark).addTo(map);
    // The attribution's links are read and clicked, never a tab stop: the map is one.
    const quiet = () => {
      for (const link of map.attributionControl.getContainer().querySelectorAll('a')) {
        link.setAttribute('tabindex', '-1');
      }
    };
    quiet();
    map.on('layeradd', quiet);
    scaleOf(words, 100).addTo(map);
    // Tiles that could not be drawn, counted once each and said under the map; until every tile in view is drawn
    // or failed, the figure is left out of the paper (an empty frame says nothing).
    const failed = new Set();
    layer.on('tileerror', (event) => {
      event.tile.classList.add('map-tile-missing');
      failed.add(`${event.coords.z}/${event.coords.x}/${event.coords.y}`);
      failures.textContent = words.text('mapTilesFailed')(failed.size);
    });
    figure.classList.add('tiles-loading'); // none asked for yet: the map has no size until it is placed
    layer.on('loading', () => figure.classList.add('tiles-loading'));
    layer.on('load', () => figure.classList.remove('tiles-loading'));
    const positions = walk.points.map((p) => [p.lat, p.lon]);
    L.polyline(positions, { className: 'map-route', interactive: false }).addTo(map);
    const count = waypoints.length;
    const last = count - 1;
    const size = count > manyPoints ? 14 : 26;
    let current = -1;
    const marks = waypoints.map((w, i) => {
      const kinds = ['map-mark', i === 0 ? 'start' : '', i === last && last > 0 ? 'end' : ''].filter(Boolean);
      const icon = L.divIcon({ className: kinds.join(' '), iconSize: [size, size], iconAnchor: [size / 2, size / 2],
        html: '' });
      const mark = L.marker(positions[i], { icon, keyboard: false });
      mark.on('add', () => {
        const element = mark.getElement();
        element.setAttribute('role', 'img');
        element.setAttribute('aria-label', Kobu.pointSpoken(w, words));
        element.textContent = count > manyPoints ? '' : String(w.number);
      });
      mark.on('click', () => show(i, false));
      mark.on('mouseover', () => show(i, false));
      mark.on('mouseout', () => {
        if (document.activeElement !== box) {
          show(-1, false);
        }
      });
      return mark.addTo(map);
    });

    // The name of the point shown, over the map and inside it, wrapped at its spaces.
    const callout = make('div', { class: 'map-callout', 'aria-hidden': 'true' });
    callout.hidden = true;
    box.append(callout);
    const placeCallout = () => {
      if (current < 0) {
        return;
      }
      const at = map.latLngToContainerPoint(positions[current]);
      const room = map.getSize();
      const shown = at.x >= 0 && at.y >= 0 && at.x <= room.x && at.y <= room.y;
      callout.hidden = !shown;
      if (shown) {
        callout.style.maxWidth = `min(20rem, ${Math.max(room.x - 8, 0)}px)`;
        const place = calloutPlace(at, size, { width: callout.offsetWidth, height: callout.offsetHeight },
          { width: room.x, height: room.y });
        callout.style.left = `${place.left}px`;
        callout.style.top = `${place.top}px`;
      }
    };
    map.on('move zoom viewreset resize', placeCallout);

    // Start and End beside their marks, below, above, after or before, the first place that covers no mark and
    // stays in view; on a pane of their own over the marks, so that where no place is clear they still read whole.
    const labelPane = map.createPane('map-labels');
    const ends = last > 0 ? [[0, 'start'], [last, 'end']] : [[0, 'start']];
    const labels = ends.map(([i, key]) => {
      const label = make('span', { class: 'map-end-label', 'aria-hidden': 'true' }, words.text(key));
      labelPane.append(label);
      return { i, label };
    });
    const placeLabels = () => {
      const half = size / 2 + 1;
      const points = positions.map((p) => map.latLngToLayerPoint(p));
      const taken = points.map((p) => ({ left: p.x - half, top: p.y - half, right: p.x + half, bottom: p.y + half }));
      const topLeft = map.containerPointToLayerPoint([0, 0]);
      const room = map.getSize();
      const area = { left: topLeft.x + 2, top: topLeft.y + 2, right: topLeft.x + room.x - 2,
        bottom: topLeft.y + room.y - 2 };
      for (const { i, label } of labels) {
        const width = label.offsetWidth;
        const height = label.offsetHeight;
        const { x, y } = points[i];
        const gap = size / 2 + 3;
        const boxAt = (left, top) => ({ left, top, right: left + width, bottom: top + height });
        const place = Kobu.clearBox([boxAt(x - width / 2, y + gap), boxAt(x - width / 2, y - gap - height),
          boxAt(x + gap, y - height / 2), boxAt(x - gap - width, y - height / 2)], area, taken);
        L.DomUtil.setPosition(label, L.point(place.left, place.top));
        taken.push(place);
      }
    };
    map.on('zoomend viewreset resize', placeLabels);

    const show = (i, say) => {
      if (current >= 0) {
        marks[current].getElement()?.classList.remove('shown');
      }
      current = i;
      callout.hidden = i < 0;
      if (i >= 0) {
        marks[i].getElement()?.classList.add('shown');
        callout.replaceChildren(Kobu.isolated(`${waypoints[i].number}. ${waypoints[i].name}`));
        if (say) {
          map.panInside(positions[i], { padding: [size * 2, size * 2] });
          spoken.textContent = Kobu.pointSpoken(waypoints[i], words);
        }
        placeCallout();
      }
      onShow(i);
    };
    // A zoom asked for while the map is still zooming waits for it (Leaflet lets it go otherwise), so that every
    // press counts, each from the zoom the presses before it asked for; none past the largest or the smallest zoom,
    // so that the press after one too many turns back at once.
    let aim = null; // the zoom last asked of the map, while it zooms
    let wanted = null; // the zoom the keys asked for meanwhile
    const zoomOn = () => {
      const target = wanted;
      wanted = null;
      aim = target !== null && target !== map.getZoom() ? target : null;
      if (aim !== null) {
        map.setZoom(aim);
      }
    };
    const zoomBy = (steps) => {
      const from = wanted ?? aim ?? map.getZoom();
      wanted = Math.min(Math.max(from + steps, map.getMinZoom()), map.getMaxZoom());
      if (aim === null) {
        zoomOn();
      }
    };
    map.on('zoomend', () => {
      aim = null;
      if (wanted !== null) {
        zoomOn();
      }
    });
    box.addEventListener('focus', () => show(current >= 0 ? current : 0, true));
    box.addEventListener('blur', () => show(-1, false));
    box.addEventListener('keydown', (event) => {
      const zoom = { '+': 1, '=': 1, '-': -1, '_': -1 }[event.key];
      if (zoom) {
        event.preventDefault();
        zoomBy(zoom);
        return;
      }
      if (event.key === 'Escape') {
        show(-1, false);
        return;
      }
      // Shift and an arrow pan by a quarter of the map; the arrows alone go from point to point.
      const pan = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[event.key];
      if (pan && event.shiftKey) {
        event.preventDefault();
        const room = map.getSize();
        map.panBy([pan[0] * room.x / 4, pan[1] * room.y / 4]);
        return;
      }
      const next = Kobu.stepTo(event.key, current, count);
      if (next !== null) {
        event.preventDefault();
        show(next, true);
      }
    });
    // Fitted once the map has a size (it is made before it is placed), and kept whole as its box changes.
    let fitted = false;
    const resized = new ResizeObserver(() => {
      if (box.clientWidth === 0) {
        return;
      }
      map.invalidateSize(false);
      if (!fitted) {
        fitted = true;
        map.fitBounds(L.latLngBounds(positions), { padding: [size * 1.5, size * 1.5], maxZoom: 17, animate: false });
      }
      placeLabels();
      placeCallout();
    });
    resized.observe(box);
    // The zoom buttons are for the mouse and touch: the keys zoom with + and -, so the map stays one tab stop.
    for (const button of box.querySelectorAll('.leaflet-control-zoom a')) {
      button.setAttribute('tabindex', '-1');
    }
    figure.show = (i) => show(i, false);
    figure.tilesDrawn = () => !figure.classList.contains('tiles-loading');
    figure.dispose = () => {
      resized.disconnect();
      map.remove();
    };
    figure.map = map;
    return figure;
  }

  Object.assign(Kobu, { openMapFile, mapOf });
})(globalThis.Kobu = globalThis.Kobu || {});
