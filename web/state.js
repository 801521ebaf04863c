// The page's one state, and the one way to change it: `Kobu.set(change)`, which converts again where the files or
// the switches changed, keeps the settings, then renders. Only the events call it.
// Adds to Kobu: osmTemplate, tilesSource, mapSourceOf, state, set.
// Uses of Kobu: languages, entryOf, render.
'use strict';

(function (Kobu) {
  // A change may also say `moveFocus: true`: the results are new, and focus goes to them.

  // Settings kept between visits where the browser allows it (some do not on file://).
  const stored = {
    get(key) {
      try {
        return window.localStorage.getItem(`kobu.${key}`);
      } catch (error) {
        return null;
      }
    },
    set(key, value) {
      try {
        window.localStorage.setItem(`kobu.${key}`, value);
      } catch (error) {
        // not kept: the page works the same
      }
    },
  };

  const osmTemplate = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';

  // A tile server's address template on http or https, with {z}, {x} and {y} ({-y} for a server that counts rows
  // from the south, {s} for its subdomains, {r} for its tiles of a screen's finer pixels) and no other placeholder:
  // { template, host }, or null for anything else, which is never asked.
  function tilesSource(template) {
    const placeholders = typeof template === 'string' ? template.match(/\{[^}]*\}/g) || [] : null;
    if (placeholders === null || !placeholders.includes('{z}') || !placeholders.includes('{x}') ||
        !(placeholders.includes('{y}') || placeholders.includes('{-y}')) ||
        placeholders.some((p) => !['{s}', '{z}', '{x}', '{y}', '{-y}', '{r}'].includes(p))) {
      return null;
    }
    let url;
    try {
      url = new URL(template.replace(/\{s\}/g, 'a').replace(/\{[^}]*\}/g, '0'));
    } catch (error) {
      return null;
    }
    if (!/^https?:$/.test(url.protocol) || url.username !== '' || url.password !== '') {
      return null;
    }
    const host = template.slice(url.protocol.length + 2).split(/[/?#]/)[0];
    return { kind: 'tiles', template, host, osm: template === osmTemplate };
  }

  // The map: off until asked, and then remembered; its tiles from the address's ?tiles= where given (a club's shared
  // link), else the template the user last set, else OpenStreetMap's. A map file picked is kept for the visit only.
  function firstMap() {
    const linked = new URLSearchParams(globalThis.location ? location.search : '').get('tiles');
    return {
      on: stored.get('map.on') === 'on',
      tiles: linked ?? stored.get('map.tiles') ?? osmTemplate,
      linked: linked !== null,
      file: null,        // { name, source } of the map file picked
      fileProblem: null, // { name, problem } of one that could not be used
      opening: null,     // the name of a map file being opened
      library: 'none',   // the map's scripts: 'none' until wanted, 'loading', 'ready', or 'missing'
    };
  }

  // What the map is drawn from, or null for no map: the map file, else the tile server where the map is on.
  function mapSourceOf(map) {
    if (map.library !== 'ready') {
      return null;
    }
    if (map.file) {
      return map.file.source;
    }
    return map.on ? tilesSource(map.tiles) || tilesSource(osmTemplate) : null;
  }

  // Where the page's defaults differ from the tool's: GPX on, as phones read it; the Survey of Israel's
  // transformation on, as today's maps and phones need it (the tool keeps 0.93's default).
  const pageDefaults = { G: true, D: true };

  function firstLanguage() {
    const kept = stored.get('language');
    if (Kobu.languages.includes(kept)) {
      return kept;
    }
    const asked = globalThis.navigator ? navigator.languages || [navigator.language] : []; // none outside a browser
    return asked.some((l) => /^he\b|^iw\b/i.test(l || '')) ? 'he' : 'en';
  }

  // The switches of the tool's registry, each as the user last left it, else the page's default, else the tool's.
  function firstSwitches(formats) {
    const switches = {};
    for (const flag of formats.switches) {
      const kept = stored.get(`switch.${flag.letter}`);
      switches[flag.letter] = kept !== null ? kept === 'on' : (pageDefaults[flag.letter] ?? flag.on);
    }
    return switches;
  }

  const state = {
    language: firstLanguage(),
    switches: {},        // by flag letter, once the converter has said which there are
    converter: null,     // once loaded
    loading: 'loading',  // 'loading', 'ready', or why there is no converter: 'noWasm', 'missing'
    generation: 0,       // each pick or drop is one; a read that a newer one overtook is dropped
    reading: null,       // the names of the files being read, or null
    picked: [],          // the names of the last pick or drop
    files: [],           // the files of the last pick or drop, in order: { name, bytes } or { name, error }
    entries: [],         // those files converted with the switches: Kobu.entryOf's
    newVersion: false,   // a newer page was fetched, for the next load
    printing: false,     // on paper: every section drawn
    map: firstMap(),
  };

  function set(change) {
    if ('converter' in change && change.converter !== null && !('switches' in change)) {
      change = { ...change, switches: firstSwitches(change.converter.formats) };
    }
    Object.assign(state, change);
    if ('language' in change) {
      stored.set('language', state.language);
    }
    if ('switches' in change) {
      for (const [letter, on] of Object.entries(state.switches)) {
        stored.set(`switch.${letter}`, on ? 'on' : 'off');
      }
    }
    if ('map' in change) {
      stored.set('map.on', state.map.on ? 'on' : 'off');
      if (!state.map.linked) {
        stored.set('map.tiles', state.map.tiles);
      }
    }
    if (('files' in change || 'switches' in change || 'converter' in change) && state.converter !== null) {
      state.entries = state.files.map((file) => Kobu.entryOf(file, state.converter, state.switches));
    }
    Kobu.render(state, change);
  }

  Object.assign(Kobu, { osmTemplate, tilesSource, mapSourceOf });
  Kobu.state = state;
  Kobu.set = set;
})(globalThis.Kobu = globalThis.Kobu || {});
