// The map's loading: its scripts and styles fetched when the map is first wanted (nothing of them, and no tile,
// before), and the map's choice (the switch, the tile address, a map file of the user's own) taken into the state;
// printing with every map's tiles.
// Adds to Kobu: loadMapScripts, listenForMapChoice.
// Uses of Kobu: byId, set, state, loadStyle, loadScript, osmTemplate, openMapFile.
'use strict';

(function (Kobu) {
  const { byId } = Kobu;

  const setMap = (change) => Kobu.set({ map: { ...Kobu.state.map, ...change } });

  // The map's scripts, loaded when the map is first wanted: nothing of them, and no tile, before. Every caller waits
  // for the one load, however early it asks: a promise of whether they are there. (The state says how far the load
  // has come, in `map.library`; this is the load itself, which the state does not hold.)
  let mapScriptsLoad = null;
  function loadMapScripts() {
    if (mapScriptsLoad === null) {
      setMap({ library: 'loading' });
      mapScriptsLoad = Promise.all([Kobu.loadStyle('leaflet.css'), Kobu.loadStyle('map.css'), Kobu.loadScript('leaflet.js')])
        .then(() => Kobu.loadScript('map.js'))
        .then(() => setMap({ library: 'ready' }), () => setMap({ library: 'missing' }))
        .then(() => Kobu.state.map.library === 'ready');
    }
    return mapScriptsLoad;
  }

  function listenForMapChoice() {
    byId('map-on').addEventListener('change', (event) => {
      setMap({ on: event.target.checked });
      if (event.target.checked) {
        loadMapScripts();
      }
    });
    byId('map-tiles').addEventListener('change', (event) => {
      setMap({ tiles: event.target.value.trim() || Kobu.osmTemplate, linked: false });
    });
    const mapFile = byId('map-file');
    mapFile.addEventListener('change', async () => {
      const [file] = mapFile.files;
      mapFile.value = '';
      if (!file || !(await loadMapScripts())) {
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
    byId('map-file-forget').addEventListener('click', () => {
      const before = Kobu.state.map.file;
      setMap({ file: null, fileProblem: null });
      if (before) {
        before.source.close();
      }
    });
    // Print with every map: every section drawn for the paper, then printed once each map's tiles have come (or
    // failed, hatched), or after a minute, when a map still without them is left out with a word.
    byId('print-with-maps').addEventListener('click', async () => {
      Kobu.set({ printing: true });
      const drawn = () => [...document.querySelectorAll('#results figure.walk-map')].every((f) => f.tilesDrawn());
      for (const until = Date.now() + 60000; !drawn() && Date.now() < until;) {
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
      window.print();
    });
  }

  Object.assign(Kobu, { loadMapScripts, listenForMapChoice });
})(globalThis.Kobu = globalThis.Kobu || {});
