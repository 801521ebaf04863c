// The walk on a map: Leaflet over the tiles of a server the user chose, or of a map file of their own (MBTiles, read
// with sql.js; PMTiles, read in parts with pmtiles, its vector tiles drawn by protomaps-leaflet) with no network at
// all. Loaded with Leaflet only when the map is first wanted. Each waypoint is a numbered circle centred where Web
// Mercator puts the latitude and longitude the GPX holds; the map is one tab stop, its arrow keys going from point to
// point as the drawing's do.
// Adds to Kobu: openMapFile, mapOf.
// Uses of Kobu: make, isolated, loadScript, pointSpoken, stepTo.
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

  async function openMbtiles(file) {
    if (file.size > mbtilesLimit) {
      return { problem: 'tooBig' };
    }
    const SQL = await globalThis.initSqlJs();
    let database;
    try {
      database = new SQL.Database(new Uint8Array(await file.arrayBuffer()));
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
      const query = database.prepare('SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND ' +
        'tile_row = ?');
      return {
        source: {
          kind: 'mbtiles',
          name: file.name,
          attribution: metadata.attribution || metadata.name || file.name,
          mime: { jpg: 'image/jpeg', jpeg: 'image/jpeg', webp: 'image/webp' }[format] || 'image/png',
          minZoom: Number(low),
          maxZoom: Number(high),
          // MBTiles rows count from the south (TMS), Leaflet's from the north.
          tile(z, x, y) {
            query.bind([z, x, (1 << z) - 1 - y]);
            const data = query.step() ? query.get()[0] : null;
            query.reset();
            return data;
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
      return { problem: 'notMap' };
    }
  }

  async function openPmtiles(file) {
    const archive = new globalThis.pmtiles.PMTiles(new globalThis.pmtiles.FileSource(file));
    try {
      const header = await archive.getHeader();
      const metadata = await archive.getMetadata().catch(() => ({}));
      const vector = header.tileType === 1;
      if (vector) {
        await Kobu.loadScript('protomaps-leaflet.js');
      }
      return {
        source: {
          kind: 'pmtiles', name: file.name, archive, vector,
          attribution: (metadata && (metadata.attribution || metadata.name)) || file.name,
          minZoom: header.minZoom, maxZoom: header.maxZoom, close() {},
        },
      };
    } catch (error) {
      return { problem: 'notMap' };
    }
  }

  // A map file the user picked, by what its first bytes say: SQLite's header for MBTiles, "PMTiles" for PMTiles.
  // Gives { source } or { problem }.
  async function openMapFile(file) {
    let start;
    try {
      start = new TextDecoder('latin1').decode(await file.slice(0, 16).arrayBuffer());
    } catch (error) {
      return { problem: 'unread' };
    }
    if (start.startsWith('SQLite format 3')) {
      await Kobu.loadScript('sql-wasm-inline.js');
      return openMbtiles(file);
    }
    if (start.startsWith('PMTiles')) {
      await Kobu.loadScript('pmtiles.js');
      return openPmtiles(file);
    }
    return { problem: 'notMap' };
  }

  // Leaflet's layer of a source's tiles.
  function layerOf(source, dark) {
    const L = globalThis.L;
    if (source.kind === 'tiles') {
      const attribution = source.osm ?
        '© <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors' : asMarkup(source.host);
      return L.tileLayer(source.template, { attribution, maxZoom: 19, subdomains: 'abc' });
    }
    const options = { attribution: asMarkup(source.attribution), maxNativeZoom: source.maxZoom, maxZoom: 19,
      minNativeZoom: source.minZoom };
    if (source.kind === 'mbtiles') {
      const MbtilesLayer = L.GridLayer.extend({
        createTile(coords, done) {
          const image = document.createElement('img');
          image.alt = '';
          const data = source.tile(coords.z, coords.x, coords.y);
          if (!data) {
            setTimeout(() => done(null, image), 0);
            return image;
          }
          const url = URL.createObjectURL(new Blob([data], { type: source.mime }));
          image.onload = image.onerror = () => {
            URL.revokeObjectURL(url);
            done(null, image);
          };
          image.src = url;
          return image;
        },
      });
      return new MbtilesLayer(options);
    }
    if (source.vector) {
      return globalThis.protomapsL.leafletLayer({ url: source.archive, flavor: dark ? 'dark' : 'light', ...options });
    }
    return globalThis.pmtiles.leafletRasterLayer(source.archive, options);
  }

  // --- The map ---------------------------------------------------------------------------------------------------

  // The map of a walk in its figure: the route, a numbered mark centred on each point, Start and End, the scale in
  // metres, fitted to the walk. `onShow(i)` hears of each point shown (-1 for none); the figure's `show(i)` shows one
  // from outside, and `dispose()` lets the map go.
  function mapOf(waypoints, walk, words, source, onShow) {
    const L = globalThis.L;
    const dark = window.matchMedia('(prefers-color-scheme: dark)').matches;
    const figure = make('figure', { class: 'walk-map', dir: 'ltr' });
    const box = make('div', { class: 'map-box', tabindex: '0', role: 'application',
      'aria-label': words.text('mapLabel') });
    const spoken = make('p', { class: 'visually-hidden', 'aria-live': 'polite' });
    figure.append(box, make('figcaption', { dir: words.direction }, words.text('mapCaption')), spoken);
    const map = L.map(box, { keyboard: false, zoomSnap: 1, zoomControl: true, maxZoom: 19, minZoom: 2 });
    map.attributionControl.setPrefix('<a href="https://leafletjs.com">Leaflet</a>');
    layerOf(source, dark).addTo(map);
    L.control.scale({ imperial: false }).addTo(map);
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
      mark.bindTooltip(make('span', {}, Kobu.isolated(`${w.number}. ${w.name}`)), { direction: 'top',
        offset: [0, -size / 2] });
      mark.on('add', () => {
        const element = mark.getElement();
        element.setAttribute('role', 'img');
        element.setAttribute('aria-label', Kobu.pointSpoken(w, words));
        element.textContent = count > manyPoints ? '' : String(w.number);
        if (kinds.length > 1) {
          element.append(make('span', { class: 'map-end-label', 'aria-hidden': 'true' },
            words.text(i === 0 ? 'start' : 'end')));
        }
      });
      mark.on('click', () => show(i, false));
      return mark.addTo(map);
    });
    const show = (i, say) => {
      if (current >= 0) {
        marks[current].getElement()?.classList.remove('shown');
        marks[current].closeTooltip();
      }
      current = i;
      if (i >= 0) {
        marks[i].getElement()?.classList.add('shown');
        if (say) {
          map.panInside(positions[i], { padding: [size * 2, size * 2] });
          spoken.textContent = Kobu.pointSpoken(waypoints[i], words);
        }
        marks[i].openTooltip();
      }
      onShow(i);
    };
    // A zoom asked for while the map is still zooming waits for it (Leaflet lets it go otherwise), so that every
    // press counts.
    let zoomsAsked = 0;
    let zooming = false;
    const zoomOn = () => {
      const target = Math.min(Math.max(map.getZoom() + zoomsAsked, map.getMinZoom()), map.getMaxZoom());
      zoomsAsked = 0;
      zooming = target !== map.getZoom();
      if (zooming) {
        map.setZoom(target);
      }
    };
    const zoomBy = (steps) => {
      zoomsAsked += steps;
      if (!zooming) {
        zoomOn();
      }
    };
    map.on('zoomend', () => {
      zooming = false;
      if (zoomsAsked !== 0) {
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
        const size = map.getSize();
        map.panBy([pan[0] * size.x / 4, pan[1] * size.y / 4]);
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
    });
    resized.observe(box);
    // The zoom buttons are for the mouse and touch: the keys zoom with + and -, so the map stays one tab stop.
    for (const button of box.querySelectorAll('.leaflet-control-zoom a')) {
      button.setAttribute('tabindex', '-1');
    }
    figure.show = (i) => show(i, false);
    figure.dispose = () => {
      resized.disconnect();
      map.remove();
    };
    figure.map = map;
    return figure;
  }

  Object.assign(Kobu, { openMapFile, mapOf });
})(globalThis.Kobu = globalThis.Kobu || {});
