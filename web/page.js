// The page around the tool's conversion: it reads the files picked or dropped, converts each with the switches
// ticked, and shows for each its summary, the tool's reports, a drawing of the walk, its waypoints and a download
// for every file written, with one .zip of them all. Every text comes from a file or the converter and is put in
// place as text, never as markup.
'use strict';

const outputCount = 5; // WPT, RTE, KML, GPX, CSV, in the tool's order
const svgNamespace = 'http://www.w3.org/2000/svg';
const defaultSwitches = { W: true, R: true, K: true, G: true, C: false, h: true, D: false }; // GPX on: phones read it
const longestDownloadName = 200; // bytes of UTF-8: every browser and file system saves a name this long
// Rows laid out before the first paint of a table; the rest follow a frame later, so that a long list shows at once
// (255 rows: 36 ms from the bytes to the first paint rather than 55, web/bench-page).
const firstRows = 64;

// --- Texts, in English and in Hebrew -------------------------------------------------------------------------------
// {0}, {1}: where a value goes. Names of files and waypoints always go in isolated, so that they cannot reorder the
// words around them.
const texts = {
  en: {
    pageTitle: 'Kobu: TWL waypoints for OziExplorer, Google Earth and GPS devices',
    intro: 'Turns TWL waypoint files (Palestine Belt grid) into OziExplorer waypoint and route files, a Google Earth ' +
      'KML document and a GPX file for phones and GPS devices, all on WGS 84.',
    privateStrong: 'Your files never leave this computer.',
    privateRest: 'The conversion runs inside this page, which has no network access at all.',
    chooseTitle: 'Files to convert',
    drop: 'Choose .twl files, or drop them here',
    switches: 'Files and options',
    flagW: 'Waypoints for OziExplorer',
    flagR: 'Route for OziExplorer',
    flagK: 'KML for Google Earth',
    flagG: 'GPX for phones, GPS devices and map apps',
    flagC: 'CSV table for spreadsheets, with the Israeli TM Grid (ITM)',
    flagh: 'Altitudes',
    flagD: 'Survey of Israel datum transformation',
    datumNote: 'For today\'s maps, imagery and GPS receivers, where the built-in shift puts every point some 6 m ' +
      'off. Leave it off for files that must match what Kobu 0.93 always wrote.',
    flagsNote: 'Beside each switch, the kobu command\'s flag that does the same.',
    language: 'עברית',
    languageLabel: 'Hebrew: show the page in Hebrew',
    loading: 'Loading the converter…',
    missing: 'The converter, kobu.js, is missing: keep kobu.js in the same folder as kobu.html.',
    ready: 'Ready: choose a file.',
    reading: 'Reading {0}…',
    readingMany: 'Reading {0} files…',
    done: 'Converted {0}.',
    doneMany: 'Converted {0} files.',
    counted: {
      converted: (n) => `${n} converted`,
      problems: (n) => `${n} with problems`,
      notTwl: (n) => (n === 1 ? '1 not a TWL file' : `${n} not TWL files`),
      noWaypoint: (n) => `${n} without waypoints`,
      unread: (n) => `${n} could not be read`,
    },
    readFailed: 'Could not read this file: it may have been moved, changed or deleted since it was picked, or it ' +
      'is a folder. Pick it again.',
    waypoints: (n) => (n === 1 ? 'One waypoint converted.' : `${n} waypoints converted.`),
    withProblems: 'Kobu reported problems, listed below.',
    notTwl: 'This does not look like a TWL file: nothing is offered for it.',
    noWaypoint: 'This file holds no waypoint: there is nothing to convert.',
    allOff: 'Every file is switched off above: tick one to get it.',
    length: 'Walk: {0}.',
    climb: 'Climb {0}, descent {1}.',
    metres: '{0} m',
    kilometres: '{0} km',
    reportsTitle: 'What Kobu reported',
    reportsNote: 'In Kobu\'s own words, as the kobu command prints them.',
    downloadsTitle: 'Files to download',
    size: '{0} bytes',
    downloadAll: 'Download all ({0} files, .zip)',
    noZip: 'This copy of the page has no zip library: download the files one by one.',
    number: '#',
    name: 'Name',
    description: 'Description',
    latitude: 'Latitude',
    longitude: 'Longitude',
    altitude: 'Altitude (m)',
    grid: 'Palestine Belt E / N (m)',
    itm: 'ITM E / N (m)',
    tableCaption: 'The waypoints, in file order',
    drawingLabel: 'The walk, north up; each point a button that shows its name',
    drawingCaption: 'The waypoints and the route in order, north up. Tap, hover or focus a point for its name.',
    start: 'Start',
    end: 'End',
    north: 'N',
  },
  he: {
    pageTitle: 'קובו: נקודות ציון מקובצי TWL ל־OziExplorer, ל־Google Earth ולמכשירי GPS',
    intro: 'ממיר קובצי נקודות ציון TWL (רשת רצועת פלשתינה) לקובצי נקודות ציון ומסלול של OziExplorer, למסמך KML ' +
      'של Google Earth ולקובץ GPX לטלפונים ולמכשירי GPS, כולם ב־WGS 84.',
    privateStrong: 'הקבצים שלך לא יוצאים מהמחשב הזה.',
    privateRest: 'ההמרה רצה בתוך הדף, ואין לו שום גישה לרשת.',
    chooseTitle: 'קבצים להמרה',
    drop: 'בחרו קובצי \u2066.twl\u2069, או גררו אותם לכאן',
    switches: 'קבצים ואפשרויות',
    flagW: 'נקודות ציון ל־OziExplorer',
    flagR: 'מסלול ל־OziExplorer',
    flagK: 'KML ל־Google Earth',
    flagG: 'GPX לטלפונים, למכשירי GPS ולאפליקציות מפה',
    flagC: 'טבלת CSV לגיליון אלקטרוני, עם רשת ישראל החדשה (ITM)',
    flagh: 'גבהים',
    flagD: 'המרת הדאטום של המרכז למיפוי ישראל',
    datumNote: 'למפות, לתצלומי אוויר ולמקלטי GPS של היום, שבהם ההזזה המובנית מסיטה כל נקודה בכ־6 מטרים. השאירו ' +
      'כבוי לקבצים שצריכים להתאים למה שקובו 0.93 כתב תמיד.',
    flagsNote: 'ליד כל מתג: הדגל של הפקודה kobu שעושה אותו דבר.',
    language: 'English',
    languageLabel: 'English: show the page in English',
    loading: 'טוען את הממיר…',
    missing: 'הממיר, kobu.js, חסר: שמרו את kobu.js באותה תיקייה עם kobu.html.',
    ready: 'מוכן: בחרו קובץ.',
    reading: 'קורא את {0}…',
    readingMany: 'קורא {0} קבצים…',
    done: 'הומר {0}.',
    doneMany: 'הומרו {0} קבצים.',
    counted: {
      converted: (n) => `${n} הומרו`,
      problems: (n) => `${n} עם בעיות`,
      notTwl: (n) => `${n} אינם קובצי TWL`,
      noWaypoint: (n) => `${n} בלי נקודות ציון`,
      unread: (n) => `${n} לא נקראו`,
    },
    readFailed: 'לא ניתן לקרוא את הקובץ: ייתכן שהוזז, שונה או נמחק מאז שנבחר, או שזו תיקייה. בחרו אותו שוב.',
    waypoints: (n) => (n === 1 ? 'הומרה נקודת ציון אחת.' : `הומרו ${n} נקודות ציון.`),
    withProblems: 'קובו דיווח על בעיות, ראו למטה.',
    notTwl: 'זה לא נראה כמו קובץ TWL: לא מוצע עבורו דבר.',
    noWaypoint: 'אין בקובץ הזה אף נקודת ציון: אין מה להמיר.',
    allOff: 'כל הקבצים כבויים למעלה: סמנו אחד כדי לקבל אותו.',
    length: 'אורך ההליכה: {0}.',
    climb: 'עלייה {0}, ירידה {1}.',
    metres: '{0} מ׳',
    kilometres: '{0} ק״מ',
    reportsTitle: 'מה קובו דיווח',
    reportsNote: 'בלשונו של קובו, כפי שהפקודה kobu מדפיסה.',
    downloadsTitle: 'קבצים להורדה',
    size: '{0} בתים',
    downloadAll: 'הורדת הכול ({0} קבצים, \u2066.zip\u2069)',
    noZip: 'בעותק הזה של הדף אין ספריית zip: הורידו את הקבצים אחד אחד.',
    number: '#',
    name: 'שם',
    description: 'תיאור',
    latitude: 'רוחב',
    longitude: 'אורך',
    altitude: 'גובה (מ׳)',
    grid: 'רשת הקובץ, מזרח / צפון (מ׳)',
    itm: 'רשת ישראל החדשה, מזרח / צפון (מ׳)',
    tableCaption: 'נקודות הציון, לפי הסדר בקובץ',
    drawingLabel: 'ההליכה, צפון למעלה; כל נקודה היא כפתור שמראה את שמה',
    drawingCaption: 'נקודות הציון והמסלול לפי הסדר, צפון למעלה. הקישו, רחפו או התמקדו בנקודה כדי לראות את שמה.',
    start: 'התחלה',
    end: 'סוף',
    north: 'צ',
  },
};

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

let language = stored.get('language') ||
  ((navigator.languages || [navigator.language]).some((l) => /^he\b|^iw\b/i.test(l || '')) ? 'he' : 'en');
if (!texts[language]) {
  language = 'en';
}

function text(key) {
  return texts[language][key];
}

const element = (id) => document.getElementById(id);
const hebrew = /[\u0590-\u05FF\uFB1D-\uFB4F]/;

// A text of a file or of the converter, isolated from the words around it, marked Hebrew where it is.
function isolated(value) {
  const node = document.createElement('bdi');
  node.textContent = value;
  if (hebrew.test(value)) {
    node.lang = 'he';
  }
  return node;
}

// Puts the text of `key` into `target`, each {i} replaced by values[i]: a string, a number or a node.
function fill(target, key, ...values) {
  const template = text(key);
  const parts = [];
  let rest = template;
  for (let match; (match = /\{(\d)\}/.exec(rest)) !== null;) {
    parts.push(rest.slice(0, match.index));
    const value = values[Number(match[1])];
    parts.push(value instanceof Node ? value : String(value));
    rest = rest.slice(match.index + match[0].length);
  }
  parts.push(rest);
  target.replaceChildren(...parts);
  return target;
}

function make(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
}

function showStatus(key, ...values) {
  fill(element('status'), key, ...values);
}

function applyLanguage() {
  document.documentElement.lang = language;
  document.documentElement.dir = language === 'he' ? 'rtl' : 'ltr';
  for (const node of document.querySelectorAll('[data-text]')) {
    node.textContent = text(node.dataset.text);
  }
  const button = element('language');
  button.textContent = text('language');
  button.lang = language === 'he' ? 'en' : 'he';
  button.setAttribute('aria-label', text('languageLabel'));
}

// --- The converter ---------------------------------------------------------------------------------------------------

let kobu = null; // the converter's module, once ready

// The switches as the converter takes them: bit i for the i-th of its flag letters.
function switchBits() {
  const letters = kobu.UTF8ToString(kobu._kobu_flag_letters());
  let bits = 0;
  for (const box of document.querySelectorAll('#switches input')) {
    if (box.checked) {
      bits |= 1 << letters.indexOf(box.dataset.flag);
    }
  }
  return bits;
}

let printed = []; // what the running conversion printed

// Runs the tool's conversion on the bytes: its files, what it printed, and its summary of the waypoints.
function convert(name, bytes, bits) {
  printed = [];
  const input = kobu._malloc(Math.max(bytes.length, 1));
  kobu.HEAPU8.set(bytes, input);
  const nameSize = kobu.lengthBytesUTF8(name) + 1;
  const namePointer = kobu._malloc(nameSize);
  kobu.stringToUTF8(name, namePointer, nameSize);
  kobu._kobu_convert(input, bytes.length, namePointer, bits);
  kobu._free(namePointer);
  kobu._free(input);
  const outputs = [];
  for (let i = 0; i < outputCount; i++) {
    const fileName = kobu.UTF8ToString(kobu._kobu_output_name(i));
    if (fileName !== '') {
      const start = kobu._kobu_output_bytes(i);
      outputs.push({ name: fileName, bytes: kobu.HEAPU8.slice(start, start + kobu._kobu_output_size(i)) });
    }
  }
  const summary = JSON.parse(kobu.UTF8ToString(kobu._kobu_summary()));
  return { outputs, summary, reports: printed.slice() };
}

// --- What the page shows of one file ---------------------------------------------------------------------------------

// What a conversion says of its file: a TWL file, one that is not, or one without waypoints.
function verdictOf(summary) {
  const written = summary.waypoints.length;
  if ((summary.cut || summary.goesOn) && (written === 0 || summary.offGrid > written)) {
    return 'notTwl';
  }
  return written === 0 ? 'noWaypoint' : 'twl';
}

// Great-circle metres between two positions, on a sphere of the earth's mean radius.
function legMetres(a, b) {
  const radians = Math.PI / 180;
  const sinLatitude = Math.sin((b.lat - a.lat) * radians / 2);
  const sinLongitude = Math.sin((b.lon - a.lon) * radians / 2);
  const h = sinLatitude * sinLatitude +
    Math.cos(a.lat * radians) * Math.cos(b.lat * radians) * sinLongitude * sinLongitude;
  return 2 * 6371008.8 * Math.asin(Math.min(1, Math.sqrt(h)));
}

function distance(metres) {
  const locale = language === 'he' ? 'he-IL' : 'en';
  if (metres >= 1000) {
    return fill(document.createElement('span'), 'kilometres',
      (metres / 1000).toLocaleString(locale, { maximumFractionDigits: metres >= 10000 ? 1 : 2 }));
  }
  return fill(document.createElement('span'), 'metres', Math.round(metres).toLocaleString(locale));
}

function summaryOf(waypoints) {
  const points = waypoints.map((w) => ({ lat: Number(w.latitude), lon: Number(w.longitude), alt: w.altitude }));
  let length = 0;
  let climb = 0;
  let descent = 0;
  let altitudes = false;
  let lastKnown = null; // the altitude of the last waypoint that has one: a gap between two is still a climb
  points.forEach((point, i) => {
    if (i > 0) {
      length += legMetres(points[i - 1], point);
    }
    if (point.alt === null) {
      return;
    }
    if (lastKnown !== null) {
      altitudes = true;
      climb += Math.max(point.alt - lastKnown, 0);
      descent += Math.max(lastKnown - point.alt, 0);
    }
    lastKnown = point.alt;
  });
  const line = make('p', { class: 'summary' }, text('waypoints')(waypoints.length));
  if (points.length >= 2) {
    line.append(' ', fill(document.createElement('span'), 'length', distance(length)));
  }
  if (altitudes) {
    line.append(' ', fill(document.createElement('span'), 'climb', distance(climb), distance(descent)));
  }
  return line;
}

// A download name every browser saves: a base name always (".twl" gives "waypoints.wpt"), and at most
// longestDownloadName bytes, cut before the extension at a whole character.
function downloadName(name) {
  const dot = name.lastIndexOf('.');
  let base = dot > 0 ? name.slice(0, dot) : (dot === 0 ? '' : name);
  const extension = dot >= 0 ? name.slice(dot) : '';
  if (base === '') {
    base = 'waypoints';
  }
  const encoder = new TextEncoder();
  const room = longestDownloadName - encoder.encode(extension).length;
  while (encoder.encode(base).length > room) {
    base = Array.from(base).slice(0, -1).join('');
  }
  return base + extension;
}

let downloadUrls = []; // let go of before the next results

function downloadLink(name, bytes, label) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  downloadUrls.push(url);
  return make('a', { href: url, download: downloadName(name) }, label);
}

function downloadsOf(outputs) {
  const list = make('ul', { class: 'downloads', 'aria-label': text('downloadsTitle') });
  const locale = language === 'he' ? 'he-IL' : 'en';
  for (const output of outputs) {
    const size = fill(make('span', { class: 'size' }), 'size', output.bytes.length.toLocaleString(locale));
    list.append(make('li', {}, downloadLink(output.name, output.bytes,
      make('span', {}, isolated(output.name), ' ', size))));
  }
  return list;
}

function reportsOf(reports, id) {
  const block = make('div', { class: 'reports' },
    make('h3', { id }, text('reportsTitle')), make('p', { class: 'note' }, text('reportsNote')));
  const list = make('ul', { 'aria-labelledby': id, lang: 'en', dir: 'ltr' });
  for (const line of reports) {
    list.append(make('li', {}, isolated(line)));
  }
  block.append(list);
  return block;
}

function tableOf(waypoints, id) {
  // The two grids each in a column of their own, easting over northing, so that a phone has room for the names.
  const columns = ['number', 'name', 'description', 'latitude', 'longitude', 'altitude', 'grid', 'itm'];
  const pairs = { grid: ['easting', 'northing'], itm: ['itmEasting', 'itmNorthing'] };
  const table = make('table', { class: 'waypoints', id },
    make('caption', { class: 'visually-hidden' }, text('tableCaption')),
    make('thead', {}, make('tr', {}, ...columns.map((c) => make('th', { scope: 'col', class: c }, text(c))))));
  const body = table.createTBody();
  for (const w of waypoints) {
    const row = body.insertRow();
    row.dataset.index = String(w.number - 1);
    row.hidden = body.rows.length > firstRows;
    for (const column of columns) {
      const cell = row.insertCell();
      cell.className = column;
      const value = w[column] === null || w[column] === undefined ? '' : String(w[column]);
      if (pairs[column]) {
        const [east, north] = pairs[column].map((key) => (w[key] === null ? '' : String(w[key])));
        cell.append(make('span', {}, east), ' ', make('span', {}, north));
      } else if (column === 'name' || column === 'description') {
        cell.append(isolated(value));
      } else {
        cell.textContent = value;
      }
      if (column !== 'name' && column !== 'description') {
        cell.dir = 'ltr'; // numbers read left to right in Hebrew too: -209, not 209-
      }
    }
  }
  return table;
}

function svg(tag, attributes, parent) {
  const node = document.createElementNS(svgNamespace, tag);
  for (const [key, value] of Object.entries(attributes)) {
    node.setAttribute(key, value);
  }
  parent.appendChild(node);
  return node;
}

// A round length for the scale bar: 1, 2 or 5 times a power of ten, at most the given metres.
function roundMetres(metres) {
  const power = Math.pow(10, Math.floor(Math.log10(metres)));
  for (const step of [5, 2]) {
    if (step * power <= metres) {
      return step * power;
    }
  }
  return power; // at most the metres, being the power of ten below them
}

// North up: east to the right, metres on a plane tangent at the walk's middle, fitted into the drawing. Each point
// is numbered as in the table and is a button: a tap, the keyboard or the mouse shows its name and marks its row.
function drawingOf(waypoints, table) {
  const size = 400;
  const margin = 34;
  const metresPerDegree = 111195;
  const figure = make('figure', { dir: 'ltr' });
  const drawing = svg('svg', { viewBox: `0 0 ${size} ${size}`, role: 'group', 'aria-label': text('drawingLabel'),
    class: 'drawing' }, figure);
  figure.append(make('figcaption', { dir: language === 'he' ? 'rtl' : 'ltr' }, text('drawingCaption')));
  const latitudes = waypoints.map((w) => Number(w.latitude));
  const longitudes = waypoints.map((w) => Number(w.longitude));
  const middle = (Math.min(...latitudes) + Math.max(...latitudes)) / 2;
  const east = longitudes.map((l) => l * metresPerDegree * Math.cos(middle * Math.PI / 180));
  const north = latitudes.map((l) => l * metresPerDegree);
  const minEast = Math.min(...east);
  const minNorth = Math.min(...north);
  const span = Math.max(Math.max(...east) - minEast, Math.max(...north) - minNorth, 1);
  const scale = (size - 2 * margin) / span; // drawing units per metre
  const x = (i) => margin + (east[i] - minEast) * scale;
  const y = (i) => size - margin - (north[i] - minNorth) * scale;
  // Smaller points when there are many: 255 of them stay apart wherever the walk leaves room.
  const radius = Math.max(2.2, Math.min(7, 60 / Math.sqrt(waypoints.length)));

  svg('polyline', { points: waypoints.map((w, i) => `${x(i)},${y(i)}`).join(' '), class: 'route' }, drawing);
  const last = waypoints.length - 1;
  svg('circle', { cx: x(0), cy: y(0), r: radius + 4, class: 'start' }, drawing);
  svg('text', { x: x(0), y: y(0) + radius + 15, 'text-anchor': 'middle', class: 'end-label' }, drawing)
    .textContent = text('start');
  if (last > 0) {
    svg('rect', { x: x(last) - radius - 4, y: y(last) - radius - 4, width: 2 * radius + 8, height: 2 * radius + 8,
      class: 'end' }, drawing);
    svg('text', { x: x(last), y: y(last) - radius - 8, 'text-anchor': 'middle', class: 'end-label' }, drawing)
      .textContent = text('end');
  }
  const points = waypoints.map((w, i) => {
    const point = svg('g', { class: 'point', tabindex: '0', role: 'button', 'data-index': String(i),
      'aria-label': `${w.number}. ${w.name}` }, drawing);
    svg('title', {}, point).textContent = `${w.number}. ${w.name}`;
    svg('circle', { cx: x(i), cy: y(i), r: radius, class: 'waypoint' }, point);
    svg('text', { x: x(i), y: y(i), dy: '0.35em', 'text-anchor': 'middle', class: 'number',
      'font-size': (radius * 1.25).toFixed(2) }, point).textContent = String(w.number);
    return point;
  });
  const callout = svg('g', { class: 'callout', 'aria-hidden': 'true' }, drawing);
  const calloutBox = svg('rect', { rx: 4 }, callout);
  const calloutText = svg('text', {}, callout);
  callout.style.display = 'none';

  const rows = table.tBodies[0].rows;
  let current = -1;
  const show = (i) => {
    if (current >= 0) {
      points[current].classList.remove('current');
      rows[current].classList.remove('current');
    }
    current = i;
    if (i < 0) {
      callout.style.display = 'none';
      return;
    }
    points[i].classList.add('current');
    rows[i].classList.add('current');
    const w = waypoints[i];
    calloutText.textContent = `${w.number}. ${w.name}`;
    callout.style.display = '';
    const left = x(i) < size / 2;
    calloutText.setAttribute('x', String(left ? x(i) + radius + 8 : x(i) - radius - 8));
    calloutText.setAttribute('y', String(Math.max(16, y(i) - radius - 6)));
    calloutText.setAttribute('text-anchor', left ? 'start' : 'end');
    const box = calloutText.getBBox();
    calloutBox.setAttribute('x', String(box.x - 4));
    calloutBox.setAttribute('y', String(box.y - 2));
    calloutBox.setAttribute('width', String(box.width + 8));
    calloutBox.setAttribute('height', String(box.height + 4));
  };
  points.forEach((point, i) => {
    for (const event of ['focus', 'click', 'mouseenter']) {
      point.addEventListener(event, () => show(i));
    }
    point.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        show(i);
      }
    });
  });
  for (const row of rows) {
    row.addEventListener('mouseenter', () => show(Number(row.dataset.index)));
  }
  drawing.addEventListener('mouseleave', () => show(-1));

  // A scale bar only where the points lie apart: a single point, or points on one spot, have no distance to show.
  if (Math.max(Math.max(...east) - minEast, Math.max(...north) - minNorth) > 0) {
    const bar = roundMetres(span / 4);
    const barLength = bar * scale;
    svg('line', { x1: margin, y1: size - 10, x2: margin + barLength, y2: size - 10, class: 'scale' }, drawing);
    svg('text', { x: margin + barLength + 6, y: size - 6, class: 'scale' }, drawing).textContent =
      bar >= 1000 ? text('kilometres').replace('{0}', bar / 1000) : text('metres').replace('{0}', bar);
  }
  svg('text', { x: size - 10, y: 24, 'text-anchor': 'end', class: 'north' }, drawing).textContent =
    `${text('north')} ↑`;
  return figure;
}

// One file's section: its title, what the conversion says, the downloads, the reports, the drawing and the table.
function sectionOf(entry, index) {
  const id = `file-${index}`;
  const section = make('section', { class: 'file', 'aria-labelledby': `${id}-title` },
    make('h2', { id: `${id}-title` }, isolated(entry.name)));
  if (entry.error) {
    section.append(make('p', { class: 'problem', role: 'alert' }, text('readFailed')));
    return section;
  }
  const { outputs, summary, reports } = entry.result;
  const verdict = verdictOf(summary);
  if (verdict === 'notTwl') {
    section.append(make('p', { class: 'problem' }, text('notTwl')));
  } else if (verdict === 'noWaypoint') {
    section.append(make('p', { class: 'problem' }, text('noWaypoint')));
  } else {
    section.append(summaryOf(summary.waypoints));
    if (reports.length > 0) {
      section.append(make('p', { class: 'problem' }, text('withProblems')));
    }
    if (outputs.length === 0) {
      section.append(make('p', { class: 'note' }, text('allOff')));
    } else {
      section.append(downloadsOf(outputs));
    }
  }
  if (reports.length > 0) {
    section.append(reportsOf(reports, `${id}-reports`));
  }
  if (verdict === 'twl') {
    const table = tableOf(summary.waypoints, `${id}-table`);
    section.append(make('div', { class: 'walk' }, drawingOf(summary.waypoints, table),
      make('div', { class: 'table-wrap' }, table)));
  }
  return section;
}

// Every file written for the files taken, in a .zip: each under the tool's name, in a folder per input where two
// inputs would give the same name.
function zipOf(entries) {
  const offered = entries.filter((e) => e.result && verdictOf(e.result.summary) === 'twl' &&
    e.result.outputs.length > 0);
  const names = offered.flatMap((e) => e.result.outputs.map((o) => o.name));
  // Names that differ only in case are one file on Windows and macOS: a clash as well.
  const clash = new Set(names.map((n) => n.toLowerCase())).size !== names.length;
  const files = {};
  const folders = new Set();
  offered.forEach((entry, position) => {
    let folder = entry.name;
    if (folders.has(folder.toLowerCase())) {
      folder = `${position + 1} ${entry.name}`;
    }
    folders.add(folder.toLowerCase());
    for (const output of entry.result.outputs) {
      // Made on Unix, a plain file readable by all: every unzip then takes the names as the UTF-8 they are.
      files[clash ? `${folder}/${output.name}` : output.name] = [output.bytes, { level: 0, os: 3, attrs: 0o100644 << 16 }];
    }
  });
  return { count: names.length, files };
}

let taken = []; // the files of the last pick or drop, in order: { name, bytes } or { name, error }

function render() {
  for (const url of downloadUrls) {
    URL.revokeObjectURL(url);
  }
  downloadUrls = [];
  const bits = switchBits();
  const entries = taken.map((file) => (file.error ? file : { ...file, result: convert(file.name, file.bytes, bits) }));
  const results = element('results');
  const parts = [];
  const zip = zipOf(entries);
  if (zip.count > 0) {
    if (typeof fflate === 'object' && fflate !== null) {
      const archive = fflate.zipSync(zip.files);
      const name = entries.length === 1 ? `${downloadName(entries[0].name).replace(/\.[^.]*$/, '')}.zip` :
        'kobu-files.zip';
      parts.push(make('p', { class: 'all' }, downloadLink(name, archive,
        fill(document.createElement('span'), 'downloadAll', zip.count))));
    } else {
      parts.push(make('p', { class: 'note' }, text('noZip')));
    }
  }
  entries.forEach((entry, index) => parts.push(sectionOf(entry, index)));
  results.replaceChildren(...parts);
  requestAnimationFrame(() => setTimeout(() => {
    for (const row of results.querySelectorAll('tr[hidden]')) {
      row.hidden = false;
    }
  }, 0));
  if (taken.length === 1) {
    showStatus('done', isolated(taken[0].name));
  } else if (taken.length > 1) {
    element('status').textContent = countedOutcome(entries);
  }
}

// What became of several files, counted: "28 converted, 1 with problems, 1 not a TWL file." Only what happened is
// named.
function countedOutcome(entries) {
  const counts = { converted: 0, problems: 0, notTwl: 0, noWaypoint: 0, unread: 0 };
  for (const entry of entries) {
    const verdict = entry.error ? 'unread' : verdictOf(entry.result.summary);
    counts[verdict === 'twl' ? (entry.result.summary.status === 0 ? 'converted' : 'problems') : verdict] += 1;
  }
  const said = Object.keys(counts).filter((k) => counts[k] > 0).map((k) => text('counted')[k](counts[k]));
  return `${said.join(', ')}.`;
}

// --- Taking files ----------------------------------------------------------------------------------------------------

let generation = 0; // each pick or drop is one; a read that a newer one overtook is dropped

async function take(fileList) {
  const files = Array.from(fileList);
  if (files.length === 0) {
    return;
  }
  const mine = ++generation;
  const converter = await ready;
  if (converter === null || mine !== generation) {
    return;
  }
  if (files.length === 1) {
    showStatus('reading', isolated(files[0].name));
  } else {
    showStatus('readingMany', files.length);
  }
  element('results').replaceChildren(); // nothing of the files before stays on screen while these are read
  const limit = kobu._kobu_read_limit(); // the conversion never looks further into a file
  const read = [];
  for (const file of files) {
    try {
      read.push({ name: file.name, bytes: new Uint8Array(await file.slice(0, limit).arrayBuffer()) });
    } catch (error) {
      read.push({ name: file.name, error: String(error && error.name) });
    }
    if (mine !== generation) {
      return;
    }
  }
  taken = read;
  render();
}

const input = element('file');
input.addEventListener('change', () => {
  const files = Array.from(input.files);
  input.value = ''; // so that picking the same file again, changed or not, is a new pick
  take(files);
});
// Files dropped anywhere on the page are taken, rather than opened by the browser in place of the page.
const drop = element('drop');
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) {
    drop.classList.remove('over');
  }
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  take(event.dataTransfer.files);
});

for (const box of document.querySelectorAll('#switches input')) {
  const kept = stored.get(`switch.${box.dataset.flag}`);
  box.checked = kept === null ? defaultSwitches[box.dataset.flag] : kept === 'on';
  box.addEventListener('change', () => {
    stored.set(`switch.${box.dataset.flag}`, box.checked ? 'on' : 'off');
    if (kobu !== null && taken.length > 0) {
      render();
    }
  });
}

element('language').addEventListener('click', () => {
  language = language === 'he' ? 'en' : 'he';
  stored.set('language', language);
  applyLanguage();
  if (kobu === null) {
    showStatus(typeof createKobu === 'function' ? 'loading' : 'missing');
  } else if (taken.length > 0) {
    render();
  } else {
    showStatus('ready');
  }
});
applyLanguage();

// --- Loading ---------------------------------------------------------------------------------------------------------

// Every report the tool prints reaches standard output once (standard error has the same): one per line.
// Emscripten's releases differ in what the factory gives: a promise of the module, the module with a `ready`
// promise, or the module itself; all of them call onRuntimeInitialized on the settings, which become the module.
// The module is handed on inside an object, since a module with a `then` would be taken for a promise.
const ready = new Promise((resolve) => {
  if (typeof createKobu !== 'function') {
    showStatus('missing');
    resolve(null);
    return;
  }
  const settings = {
    print: (line) => {
      const report = line.replace(/\r$/, '').trim();
      if (report !== '') {
        printed.push(report);
      }
    },
    printErr: () => {},
  };
  const adopt = (module) => {
    if (kobu === null && module && typeof module._kobu_convert === 'function') {
      kobu = module;
      resolve({ module });
    }
  };
  settings.onRuntimeInitialized = () => adopt(settings);
  const made = createKobu(settings);
  if (made && made.ready && typeof made.ready.then === 'function') {
    made.ready.then(adopt);
  } else if (made instanceof Promise) {
    made.then(adopt);
  } else {
    adopt(made);
  }
}).then((found) => {
  if (found !== null) {
    input.disabled = false;
    showStatus('ready');
    document.body.dataset.ready = 'true';
  }
  return found;
});
