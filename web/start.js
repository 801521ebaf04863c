// The page's start: the events (a pick, a drop, a launch or a share, the map's choice, the language, print)
// listened for, the first render in the page's language, the map's scripts where the map was left on, the converter
// loaded, and where the page is served, its manifest and its offline worker. It runs last, once every other part is
// there.
// Adds to Kobu: nothing.
// Uses of Kobu: make, byId, listenForFiles, listenForMapChoice, listenForLaunches, loadMapScripts, loadConverter,
// set, state.
'use strict';

(function (Kobu) {
  const { make, byId } = Kobu;

  // Files taken before the converter has loaded wait for it.
  let converterLoaded;
  const converterLoad = new Promise((resolve) => {
    converterLoaded = resolve;
  });
  Kobu.listenForFiles(converterLoad);
  Kobu.listenForLaunches(converterLoad);
  Kobu.listenForMapChoice();
  byId('language').addEventListener('click', () => {
    Kobu.set({ language: Kobu.state.language === 'he' ? 'en' : 'he' });
  });
  window.addEventListener('beforeprint', () => Kobu.set({ printing: true }));
  window.addEventListener('afterprint', () => Kobu.set({ printing: false }));
  window.matchMedia('print').addEventListener('change', (query) => Kobu.set({ printing: query.matches }));

  Kobu.set({ language: Kobu.state.language });
  if (Kobu.state.map.on) { // turned on at an earlier visit
    Kobu.loadMapScripts();
  }
  Kobu.loadConverter().then((loaded) => {
    Kobu.set(loaded.converter ? { converter: loaded.converter, loading: 'ready' } : { loading: loaded.problem });
    converterLoaded();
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
