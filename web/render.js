// The one way from the state to the screen: `render(state, change)`, which `Kobu.set` calls after every change,
// says the status and the map's choice, and places the results again where what they show has changed.
// Adds to Kobu: render.
// Uses of Kobu: byId, wordsFor, applyLanguage, showSwitches, showStatus, showMapChoice, showResults,
// mapSourceChanged, drawEverySection, afterPrinting.
'use strict';

(function (Kobu) {
  const { byId } = Kobu;

  function render(state, change) {
    const words = Kobu.wordsFor(state.language);
    if ('language' in change) {
      Kobu.applyLanguage(words);
    }
    if ('converter' in change && state.converter !== null) {
      Kobu.showSwitches(state.converter.formats, words);
    }
    if ('switches' in change) {
      for (const box of document.querySelectorAll('#switches input')) {
        box.checked = state.switches[box.dataset.flag];
      }
    }
    const ready = state.loading === 'ready';
    byId('file').disabled = !ready;
    byId('folder').disabled = !ready;
    Kobu.showStatus(state, words);
    Kobu.showMapChoice(state, words);
    if ('entries' in change || 'files' in change || 'switches' in change || 'language' in change ||
        'reading' in change || ('map' in change && Kobu.mapSourceChanged(state.map))) {
      Kobu.showResults(state, words);
    }
    if (state.printing) {
      Kobu.drawEverySection();
    } else if (change.printing === false) {
      Kobu.afterPrinting();
    }
    if (change.moveFocus) {
      const target = state.entries.length > 1 ? byId('overview-title') : byId('results').querySelector('h2');
      if (target) {
        target.focus({ preventScroll: true });
        // Several files: the status, its links and "Download all" above the overview, on screen with it.
        (state.entries.length > 1 ? byId('outcome-bar') : target).scrollIntoView({ block: 'start' });
      }
    }
    document.body.dataset.ready = String(ready);
  }

  Kobu.render = render;
})(globalThis.Kobu = globalThis.Kobu || {});
