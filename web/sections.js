// The results: the overview of several files, and for each file its section with its summary, what the conversion
// says of it, the downloads, the tool's reports and the walk (on a map where one is wanted, a drawing, its profile
// and its table). Of several files, a section is drawn as it comes near the screen and let go of far from it.
// Adds to Kobu: showResults, mapSourceChanged, drawEverySection, afterPrinting.
// Uses of Kobu: make, isolated, fill, byId, tableOf, drawingOf, mapOf, profileOf, downloadsOf, downloadSet,
// zipLinkOf, overviewOf, mapSourceOf, state.
'use strict';

(function (Kobu) {
  const { make, isolated, fill, byId } = Kobu;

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
    drawing = Kobu.drawingOf(summary.waypoints, walk, words, (i) => table.mark(i), `${id}-drawing`);
    const pictures = make('div', { class: 'pictures' });
    if (mapSource) {
      map = Kobu.mapOf(summary.waypoints, walk, words, mapSource, (i) => table.mark(i), `${id}-map`);
      pictures.append(map);
    }
    pictures.append(drawing);
    const profile = Kobu.profileOf(summary.waypoints, walk, words, `${id}-profile`);
    if (profile) {
      pictures.append(profile);
    }
    return make('div', { class: 'walk' }, pictures, make('div', { class: 'table-wrap' }, table));
  }

  // Lets go of the maps and tables under `root` before it leaves the page: a map holds its listeners and tiles, a
  // table its watch over its rows.
  function disposeWalks(root) {
    for (const walkPart of root.querySelectorAll('figure.walk-map, table.waypoints')) {
      walkPart.dispose();
    }
  }

  // A section's walk in a light form, while it is far from the screen: its names as plain text that is never laid
  // out, yet found by find-in-page, which shows it.
  function lightFormOf(waypoints) {
    return make('p', { class: 'light', hidden: 'until-found' }, waypoints.map((w) => `${w.number}. ${w.name}`)
      .join(' · '));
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
        Kobu.downloadsOf(entry.result, zipLink, links, words));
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
          disposeWalks(place);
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
      return { stop: () => {}, again: () => {} };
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
    return {
      stop: () => {
        near.disconnect();
        far.disconnect();
      },
      again: () => drawn.forEach((s) => {
        far.unobserve(s);
        far.observe(s);
      }),
    };
  }

  // What the results on screen hold, let go of when others replace them: the watch over their sections, their
  // download links, and the map's source they are drawn from.
  let onScreen = { watch: { stop: () => {}, again: () => {} }, links: Kobu.downloadSet(), mapSource: null };

  function showResults(state, words) {
    onScreen.watch.stop();
    onScreen.links.release();
    disposeWalks(byId('results'));
    const mapSource = Kobu.mapSourceOf(state.map);
    const links = Kobu.downloadSet();
    const { entries } = state;
    const several = entries.length > 1;
    const zipLink = Kobu.zipLinkOf(entries, links, words);
    byId('all').replaceChildren(...(several && zipLink ? [zipLink] : []));
    const parts = [];
    if (several) {
      parts.push(make('h2', { id: 'overview-title', tabindex: '-1' }, words.text('overviewTitle')),
        Kobu.overviewOf(entries, words));
    }
    const sections = entries.map((entry, index) => sectionOf(entry, index, several ? null : zipLink, links, words,
      mapSource));
    parts.push(...sections);
    byId('results').replaceChildren(...parts);
    onScreen = { watch: several ? watchSections(sections) : { stop: () => {}, again: () => {} }, links, mapSource };
    if (!several) {
      sections.forEach((s) => s.draw && s.draw());
    }
  }

  // Whether two of the map's sources are one: the same map file, or the same tile address.
  const sameSource = (a, b) => a === b || (a !== null && b !== null && a.kind === 'tiles' && b.kind === 'tiles' &&
    a.template === b.template);

  // Whether the map's choice gives another source than the one the results on screen are drawn from.
  const mapSourceChanged = (map) => !sameSource(Kobu.mapSourceOf(map), onScreen.mapSource);

  // On paper every section whole, every row made, and none lets go of its drawing meanwhile.
  function drawEverySection() {
    for (const section of document.querySelectorAll('#results section.file')) {
      if (section.draw) {
        section.draw();
      }
    }
    for (const table of document.querySelectorAll('#results table.waypoints')) {
      table.makeAll();
    }
  }

  // Back on screen from paper: the sections and rows far from the screen let go of what printing made.
  function afterPrinting() {
    onScreen.watch.again();
    for (const table of document.querySelectorAll('#results table.waypoints')) {
      table.lookAgain();
    }
  }

  Object.assign(Kobu, { showResults, mapSourceChanged, drawEverySection, afterPrinting });
})(globalThis.Kobu = globalThis.Kobu || {});
