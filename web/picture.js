// The picture of a walk: the drawing (the route and its points, north up, with a scale bar) and the elevation
// profile. The layouts are pure (figures in, shapes out), so that their geometry can be checked without a browser;
// the rest makes their SVG and answers keys and the pointer.
// Adds to Kobu: drawingSize, layoutOf, roundMetres, scaleBarOf, clearBox, labelPlace, calloutLines, stepTo,
// nearestPoint, profileLayoutOf, drawingOf, profileOf, pointSpoken, captionOf.
// Uses of Kobu: metresPerDegreeAt, make, svg, svgElement.
'use strict';

(function (Kobu) {
  const drawingSize = 400; // drawing units, a square
  const drawingMargin = 34;
  // Beyond this many points the drawing gives them no numbers and the profile no labels: the table is the way to a
  // point there.
  const manyPoints = 40;
  const scaleBarY = drawingSize - 10;

  // North up: east to the right, metres on a plane tangent to the ellipsoid at the walk's middle, fitted into the
  // drawing's square.
  function layoutOf(walk) {
    const latitudes = walk.points.map((p) => p.lat);
    const longitudes = walk.points.map((p) => p.lon);
    const metresPerDegree = Kobu.metresPerDegreeAt((Math.min(...latitudes) + Math.max(...latitudes)) / 2);
    const east = longitudes.map((l) => l * metresPerDegree.east);
    const north = latitudes.map((l) => l * metresPerDegree.north);
    const minEast = Math.min(...east);
    const minNorth = Math.min(...north);
    const extent = Math.max(Math.max(...east) - minEast, Math.max(...north) - minNorth);
    const span = Math.max(extent, 1);
    const scale = (drawingSize - 2 * drawingMargin) / span; // drawing units per metre
    const count = walk.points.length;
    return {
      count,
      x: east.map((e) => drawingMargin + (e - minEast) * scale),
      y: north.map((n) => drawingSize - drawingMargin - (n - minNorth) * scale),
      scale,
      span,
      spread: extent > 0, // a single point, or points on one spot, have no distance to show
      // Smaller points when there are many, so that 255 of them stay apart wherever the walk leaves room.
      radius: Math.max(2.5, Math.min(8, 64 / Math.sqrt(count))),
    };
  }

  // A round length for the scale bar: 1, 2 or 5 times a power of ten, the largest of them at most the given metres.
  function roundMetres(metres) {
    const power = Math.pow(10, Math.floor(Math.log10(metres)));
    for (const step of [5, 2]) {
      if (step * power <= metres) {
        return step * power;
      }
    }
    return power;
  }

  // The scale bar: a round length of about a quarter of the walk's extent, and its length in drawing units; null
  // where the points have no distance between them.
  function scaleBarOf(layout) {
    if (!layout.spread) {
      return null;
    }
    const metres = roundMetres(layout.span / 4);
    return { metres, length: metres * layout.scale };
  }

  // What a label must not cover besides the points: the scale bar with its text, and north.
  function obstaclesOf(layout) {
    const bar = scaleBarOf(layout);
    const obstacles = [{ left: drawingSize - 44, top: 8, right: drawingSize - 6, bottom: 30 }];
    if (bar) {
      obstacles.push({ left: drawingMargin - 4, top: scaleBarY - 14, right: drawingMargin + bar.length + 90,
        bottom: drawingSize });
    }
    return obstacles;
  }

  // Of the candidate boxes ({ left, top, right, bottom }), the first inside `area` that overlaps none of the
  // obstacles; where none is clear, the one inside that overlaps them least (the first of them all where none is
  // inside).
  function clearBox(candidates, area, obstacles) {
    const overlap = (a, b) => Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) *
      Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
    const inside = candidates.filter((c) => c.left >= area.left && c.right <= area.right && c.top >= area.top &&
      c.bottom <= area.bottom);
    let best = null;
    let least = Infinity;
    for (const box of inside) {
      const covered = obstacles.reduce((sum, o) => sum + overlap(box, o), 0);
      if (covered === 0) {
        return box;
      }
      if (covered < least) {
        best = box;
        least = covered;
      }
    }
    return best || candidates[0];
  }

  // A label's place beside a point: below, above, after or before it, the first where it covers no point, neither
  // the scale bar nor north, and stays inside the drawing.
  function labelPlace(layout, i, width, gap) {
    const height = 14;
    const x = layout.x[i];
    const y = layout.y[i];
    const places = [
      [x, y + gap + 11], [x, y - gap - 3], [x + gap + width / 2 + 2, y + 4], [x - gap - width / 2 - 2, y + 4]];
    const r = layout.radius + 1;
    const points = layout.x.map((px, j) => ({ left: px - r, top: layout.y[j] - r, right: px + r,
      bottom: layout.y[j] + r }));
    const candidates = places.map(([cx, cy]) => ({ cx, cy, left: cx - width / 2, top: cy - height + 3,
      right: cx + width / 2, bottom: cy + 3 }));
    const place = clearBox(candidates, { left: 2, top: 2, right: drawingSize - 2, bottom: drawingSize - 2 },
      [...obstaclesOf(layout), ...points]);
    return [place.cx, place.cy];
  }

  // A callout's lines: a long name over several lines of at most 30 characters, four at most, the last ending "…".
  function calloutLines(label) {
    const width = 30;
    const lines = [];
    let rest = label;
    while (rest.length > 0 && lines.length < 4) {
      let cut = rest.length <= width ? rest.length : rest.lastIndexOf(' ', width);
      if (cut <= 0) {
        cut = width;
      }
      lines.push(rest.slice(0, cut));
      rest = rest.slice(cut).trimStart();
    }
    if (rest.length > 0) {
      lines[3] = `${lines[3].slice(0, width - 1)}…`;
    }
    return lines;
  }

  // Where a key takes the picture from the point shown (-1 for none): the arrows one point on or back, Home and End
  // to the first and last; null for any other key.
  function stepTo(key, current, count) {
    const steps = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };
    if (key in steps) {
      return Math.min(Math.max((current < 0 ? 0 : current) + steps[key], 0), count - 1);
    }
    return { Home: 0, End: count - 1 }[key] ?? null;
  }

  // The point nearest to `at` (drawing units) within `reach` (drawing units); -1 where there is none.
  function nearestPoint(layout, at, reach) {
    let best = -1;
    let bestDistance = reach;
    for (let i = 0; i < layout.count; i++) {
      const d = Math.hypot(layout.x[i] - at.x, layout.y[i] - at.y);
      if (d <= bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    return best;
  }

  const profileSize = { width: 400, height: 170, left: 48, right: 12, top: 16, bottom: 26 };

  // The profile's layout: altitude up against the distance from the start to the right, for the waypoints with an
  // altitude, where two or more have one and the walk has a length; null elsewhere.
  function profileLayoutOf(waypoints, walk) {
    const known = waypoints.map((w, i) => i).filter((i) => waypoints[i].altitude !== null);
    if (known.length < 2 || walk.length <= 0) {
      return null;
    }
    const { width, height, left, right, top, bottom } = profileSize;
    const altitudes = known.map((i) => waypoints[i].altitude);
    const low = Math.min(...altitudes);
    const high = Math.max(...altitudes);
    const rise = Math.max(high - low, 1);
    return {
      known,
      x: known.map((i) => left + walk.along[i] / walk.length * (width - left - right)),
      y: known.map((i) => top + (high - waypoints[i].altitude) / rise * (height - top - bottom)),
      high,
      low,
    };
  }

  // Circles of radius r at the points, as one path: one element however many there are.
  function dotsPath(xs, ys, r) {
    return xs.map((x, i) => `M${x - r},${ys[i]}a${r},${r} 0 1,0 ${2 * r},0a${r},${r} 0 1,0 ${-2 * r},0`).join('');
  }

  // The drawing: the route, the points (numbered as in the table while there are few), start and end, a scale bar
  // where there is a distance, north. The points are one path however many there are.
  function pictureOf(layout, waypoints, words) {
    const { svg } = Kobu;
    const { x, y, radius } = layout;
    const drawing = Kobu.svgElement('svg', { viewBox: `0 0 ${drawingSize} ${drawingSize}`, class: 'drawing' });
    svg('polyline', { points: x.map((px, i) => `${px},${y[i]}`).join(' '), class: 'route' }, drawing);
    const last = layout.count - 1;
    svg('circle', { cx: x[0], cy: y[0], r: radius + 4, class: 'start' }, drawing);
    if (last > 0) {
      svg('rect', { x: x[last] - radius - 4, y: y[last] - radius - 4, width: 2 * radius + 8, height: 2 * radius + 8,
        class: 'end' }, drawing);
    }
    svg('path', { d: dotsPath(x, y, radius), class: 'waypoint' }, drawing);
    if (layout.count <= manyPoints) {
      const size = (radius * 1.2).toFixed(2);
      for (let i = 0; i < layout.count; i++) {
        svg('text', { x: x[i], y: y[i], dy: '0.35em', 'text-anchor': 'middle', class: 'number', 'font-size': size },
          drawing).textContent = String(waypoints[i].number);
      }
    }
    const ends = last > 0 ? [[0, 'start'], [last, 'end']] : [[0, 'start']];
    for (const [i, key] of ends) {
      const label = words.text(key);
      const [lx, ly] = labelPlace(layout, i, label.length * 7.5, radius + 5);
      svg('text', { x: lx, y: ly, 'text-anchor': 'middle', class: 'end-label' }, drawing).textContent = label;
    }
    const bar = scaleBarOf(layout);
    if (bar) {
      svg('line', { x1: drawingMargin, y1: scaleBarY, x2: drawingMargin + bar.length, y2: scaleBarY, class: 'scale' },
        drawing);
      svg('text', { x: drawingMargin + bar.length + 6, y: scaleBarY + 4, class: 'scale' }, drawing).textContent =
        words.distance(bar.metres);
    }
    svg('text', { x: drawingSize - 10, y: 24, 'text-anchor': 'end', class: 'north' }, drawing).textContent =
      `${words.text('north')} ↑`;
    return drawing;
  }

  // The callout beside its point, on the side with room, kept inside the drawing.
  function placeCallout(calloutText, calloutBox, lines, layout, i) {
    const left = layout.x[i] < drawingSize / 2;
    calloutText.replaceChildren();
    lines.forEach((line, n) => {
      Kobu.svg('tspan', { x: '0', dy: n === 0 ? '0' : '1.2em' }, calloutText).textContent = line;
    });
    calloutText.setAttribute('text-anchor', left ? 'start' : 'end');
    const anchorX = left ? layout.x[i] + layout.radius + 8 : layout.x[i] - layout.radius - 8;
    const anchorY = layout.y[i] - layout.radius - 6;
    const setX = (value) => {
      for (const span of calloutText.children) {
        span.setAttribute('x', String(value));
      }
    };
    setX(anchorX);
    calloutText.setAttribute('y', String(anchorY));
    calloutText.style.fontSize = '';
    let box = calloutText.getBBox();
    if (box.width > drawingSize - 16) { // wide letters: smaller, to fit with room to spare (text does not scale exactly)
      calloutText.style.fontSize = `${13 * (drawingSize - 16) / box.width}px`;
      box = calloutText.getBBox();
    }
    const dx = Math.max(4 - box.x, 0) - Math.max(box.x + box.width - (drawingSize - 4), 0);
    const dy = Math.max(4 - box.y, 0) - Math.max(box.y + box.height - (drawingSize - 4), 0);
    setX(anchorX + dx);
    calloutText.setAttribute('y', String(anchorY + dy));
    box = calloutText.getBBox();
    calloutBox.setAttribute('x', String(box.x - 4));
    calloutBox.setAttribute('y', String(box.y - 2));
    calloutBox.setAttribute('width', String(box.width + 8));
    calloutBox.setAttribute('height', String(box.height + 4));
  }

  // A figure's caption, which names the figure (`id`, the figure's own, gives the caption's).
  function captionOf(figure, id, words, key) {
    figure.setAttribute('aria-labelledby', `${id}-caption`);
    return Kobu.make('figcaption', { id: `${id}-caption`, dir: words.direction }, words.text(key));
  }

  // What a step to a point says: its number, its name and, where it has one, its altitude.
  function pointSpoken(w, words) {
    const altitude = w.altitude === null ? '' : `, ${words.height(w.altitude)}`;
    return `${w.number}. ${w.name}${altitude}`;
  }

  // The drawing in its figure, one tab stop: the arrow keys go from point to point (Home and End to the first and
  // last), each step said aloud; a tap, a click or the mouse near a point (within 16 CSS px, a target of 32) shows it
  // too. `onShow(i)` hears of each point shown (-1 for none); the figure's `show(i)` shows one from outside.
  function drawingOf(waypoints, walk, words, onShow, id) {
    const layout = layoutOf(walk);
    const figure = Kobu.make('figure', { dir: 'ltr', class: 'map' });
    const drawing = pictureOf(layout, waypoints, words);
    const spoken = Kobu.make('p', { class: 'visually-hidden', 'aria-live': 'polite' });
    drawing.setAttribute('tabindex', '0');
    drawing.setAttribute('role', 'application');
    drawing.setAttribute('aria-label', words.text('drawingLabel'));
    const marker = Kobu.svg('circle', { r: layout.radius + 2, class: 'marker' }, drawing);
    marker.style.display = 'none';
    const callout = Kobu.svg('g', { class: 'callout', 'aria-hidden': 'true' }, drawing);
    const calloutBox = Kobu.svg('rect', { rx: 4 }, callout);
    const calloutText = Kobu.svg('text', {}, callout);
    callout.style.display = 'none';
    let current = -1;
    const show = (i, say) => {
      current = i;
      callout.style.display = i < 0 ? 'none' : '';
      marker.style.display = i < 0 ? 'none' : '';
      if (i >= 0) {
        marker.setAttribute('cx', String(layout.x[i]));
        marker.setAttribute('cy', String(layout.y[i]));
        placeCallout(calloutText, calloutBox, calloutLines(`${waypoints[i].number}. ${waypoints[i].name}`), layout, i);
        if (say) {
          spoken.textContent = pointSpoken(waypoints[i], words);
        }
      }
      onShow(i);
    };
    const pointAt = (event) => {
      const matrix = drawing.getScreenCTM();
      if (!matrix) {
        return -1;
      }
      const at = new DOMPoint(event.clientX, event.clientY).matrixTransform(matrix.inverse());
      return nearestPoint(layout, at, 16 / matrix.a);
    };
    drawing.addEventListener('click', (event) => show(pointAt(event), false));
    drawing.addEventListener('pointermove', (event) => {
      if (event.pointerType === 'mouse') {
        show(pointAt(event), false);
      }
    });
    drawing.addEventListener('mouseleave', () => {
      if (document.activeElement !== drawing) {
        show(-1, false);
      }
    });
    drawing.addEventListener('focus', () => show(current >= 0 ? current : 0, true));
    drawing.addEventListener('blur', () => show(-1, false));
    drawing.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        show(-1, false);
        return;
      }
      const next = stepTo(event.key, current, layout.count);
      if (next !== null) {
        event.preventDefault();
        show(next, true);
      }
    });
    figure.append(drawing, spoken, captionOf(figure, id, words, 'drawingCaption'));
    figure.show = (i) => show(i, false);
    return figure;
  }

  // The elevation profile in its figure; null where there is none to draw.
  function profileOf(waypoints, walk, words, id) {
    const layout = profileLayoutOf(waypoints, walk);
    if (layout === null) {
      return null;
    }
    const { svg } = Kobu;
    const { width, height, left, right, top, bottom } = profileSize;
    const figure = Kobu.make('figure', { dir: 'ltr', class: 'profile' });
    const picture = Kobu.svgElement('svg', { viewBox: `0 0 ${width} ${height}`, class: 'profile-drawing', role: 'img',
      'aria-label': words.text('profileLabel') });
    svg('line', { x1: left, y1: top, x2: left, y2: height - bottom, class: 'axis' }, picture);
    svg('line', { x1: left, y1: height - bottom, x2: width - right, y2: height - bottom, class: 'axis' }, picture);
    svg('polyline', { points: layout.x.map((x, n) => `${x},${layout.y[n]}`).join(' '), class: 'climb' }, picture);
    const labelled = layout.known.length <= manyPoints;
    svg('path', { d: dotsPath(layout.x, layout.y, labelled ? 3.5 : 2), class: 'height' }, picture);
    if (labelled) {
      layout.known.forEach((i, n) => {
        svg('text', { x: layout.x[n], y: layout.y[n] - 6, 'text-anchor': 'middle', class: 'number' }, picture)
          .textContent = String(waypoints[i].number);
      });
    }
    const axisLabel = (x, y, anchor, value) => {
      svg('text', { x, y, 'text-anchor': anchor, class: 'axis-label' }, picture).textContent = value;
    };
    axisLabel(left - 6, top + 4, 'end', words.height(layout.high));
    axisLabel(left - 6, height - bottom, 'end', words.height(layout.low));
    axisLabel(left, height - 8, 'start', '0');
    axisLabel(width - right, height - 8, 'end', words.distance(walk.length));
    figure.append(picture, captionOf(figure, id, words, 'profileCaption'));
    return figure;
  }

  Object.assign(Kobu, { drawingSize, layoutOf, roundMetres, scaleBarOf, clearBox, labelPlace, calloutLines, stepTo,
    nearestPoint, profileLayoutOf, drawingOf, profileOf, pointSpoken, captionOf });
})(globalThis.Kobu = globalThis.Kobu || {});
