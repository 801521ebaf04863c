// The page around the tool's conversion: it reads the files picked or dropped, converts each with the switches
// ticked, and shows for each its summary, the tool's reports, a drawing of the walk, its waypoints and a download
// for every file written, with one .zip of them all. Every text comes from a file or the converter and is put in
// place as text, never as markup.
'use strict';

const outputCount = 5; // WPT, RTE, KML, GPX, CSV, in the tool's order
const svgNamespace = 'http://www.w3.org/2000/svg';
// GPX on, as phones read it; the Survey of Israel's transformation on, as today's maps and phones need it (the tool
// keeps 0.93's default).
const defaultSwitches = { W: true, R: true, K: true, G: true, C: false, h: true, D: true };
const longestDownloadName = 200; // bytes of UTF-8: every browser and file system saves a name this long
// Rows made before the first paint of a table, a screen's worth; the rest are made after it, so that a long list
// paints in one frame (web/bench-page).
const firstRows = 8;
// Beyond this many points the drawing gives them no numbers and the profile no labels: the table is the way to a
// point there.
const manyPoints = 40;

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
    counted: {
      converted: (n) => `${n} converted`,
      problems: (n) => `${n} with problems`,
      notTwl: (n) => (n === 1 ? '1 not a TWL file' : `${n} not TWL files`),
      noWaypoint: (n) => `${n} without waypoints`,
      unread: (n) => `${n} could not be read`,
    },
    readFailed: 'Could not read this file: it may have been moved, changed or deleted since it was picked. Pick ' +
      'it again.',
    emptyFolder: 'This folder holds no .twl file.',
    noWasm: 'This browser cannot run WebAssembly, which the converter needs: open the page in a current browser.',
    picked: 'Picked: {0}',
    pickFolder: 'Or choose a folder',
    withProblemsAt: 'With problems or not converted:',
    waypoints: (n) => (n === 1 ? 'One waypoint converted.' : `${n} waypoints converted.`),
    withProblems: 'Kobu reported problems, listed below.',
    notTwl: 'This does not look like a TWL file: nothing is offered for it.',
    noWaypoint: 'This file holds no waypoint: there is nothing to convert.',
    allOff: 'Every file is switched off above: tick one to get it.',
    length: 'Walk: {0}, in straight lines between the waypoints.',
    climb: 'Climb {0}, descent {1}.',
    metres: '{0} m',
    kilometres: '{0} km',
    reportsTitle: 'What Kobu reported',
    reportsNote: 'In Kobu\'s own words, as the kobu command prints them.',
    downloadsTitle: 'Files to download',
    size: '{0} bytes',
    downloadAll: 'Download all ({0} files, .zip)',
    gpxFor: 'GPX: for phones and map apps',
    share: 'Share the GPX',
    noZip: 'This copy of the page has no zip library: download the files one by one.',
    number: '#',
    name: 'Name',
    description: 'Description',
    latitude: 'Latitude',
    longitude: 'Longitude',
    altitude: 'Altitude (m)',
    record: 'Record',
    fromStart: 'From start',
    grid: 'Palestine Belt E / N (m)',
    itm: 'ITM E / N (m)',
    map: 'Map',
    openMap: 'Open {0} on a map',
    copy: 'Copy',
    copyLabel: 'Copy the position of {0}',
    copied: 'Copied',
    tableCaption: 'The waypoints, in file order',
    drawingLabel: 'The walk, north up. The arrow keys go from point to point.',
    drawingCaption: 'The waypoints and the route in order, north up. Tap or hover near a point for its name; the ' +
      'arrow keys step through them.',
    profileLabel: 'Elevation profile: altitude against the distance from the start',
    profileCaption: 'Altitude against the distance from the start, the points numbered as in the table.',
    overviewTitle: 'The files',
    file: 'File',
    waypointsColumn: 'Waypoints',
    lengthColumn: 'Length',
    outcome: 'Outcome',
    outcomes: { twl: 'converted', problems: 'with problems', notTwl: 'not a TWL file', noWaypoint: 'no waypoints',
      unread: 'could not be read' },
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
    counted: {
      converted: (n) => `${n} הומרו`,
      problems: (n) => `${n} עם בעיות`,
      notTwl: (n) => `${n} אינם קובצי TWL`,
      noWaypoint: (n) => `${n} בלי נקודות ציון`,
      unread: (n) => `${n} לא נקראו`,
    },
    readFailed: 'לא ניתן לקרוא את הקובץ: ייתכן שהוזז, שונה או נמחק מאז שנבחר. בחרו אותו שוב.',
    emptyFolder: 'אין בתיקייה הזו קובץ \u2066.twl\u2069.',
    noWasm: 'הדפדפן הזה לא מריץ WebAssembly, שהממיר צריך: פתחו את הדף בדפדפן עדכני.',
    picked: 'נבחרו: {0}',
    pickFolder: 'או בחרו תיקייה',
    withProblemsAt: 'עם בעיות או שלא הומרו:',
    waypoints: (n) => (n === 1 ? 'הומרה נקודת ציון אחת.' : `הומרו ${n} נקודות ציון.`),
    withProblems: 'קובו דיווח על בעיות, ראו למטה.',
    notTwl: 'זה לא נראה כמו קובץ TWL: לא מוצע עבורו דבר.',
    noWaypoint: 'אין בקובץ הזה אף נקודת ציון: אין מה להמיר.',
    allOff: 'כל הקבצים כבויים למעלה: סמנו אחד כדי לקבל אותו.',
    length: 'אורך ההליכה: {0}, בקווים ישרים בין נקודות הציון.',
    climb: 'עלייה {0}, ירידה {1}.',
    metres: '{0} מ׳',
    kilometres: '{0} ק״מ',
    reportsTitle: 'מה קובו דיווח',
    reportsNote: 'בלשונו של קובו, כפי שהפקודה kobu מדפיסה.',
    downloadsTitle: 'קבצים להורדה',
    size: '{0} בתים',
    downloadAll: 'הורדת הכול ({0} קבצים, \u2066.zip\u2069)',
    gpxFor: 'GPX: לטלפונים ולאפליקציות מפה',
    share: 'שיתוף ה־GPX',
    noZip: 'בעותק הזה של הדף אין ספריית zip: הורידו את הקבצים אחד אחד.',
    number: '#',
    name: 'שם',
    description: 'תיאור',
    latitude: 'רוחב',
    longitude: 'אורך',
    altitude: 'גובה (מ׳)',
    record: 'רשומה',
    fromStart: 'מההתחלה',
    grid: 'רשת הקובץ, מזרח / צפון (מ׳)',
    itm: 'רשת ישראל החדשה, מזרח / צפון (מ׳)',
    map: 'מפה',
    openMap: 'פתיחת {0} במפה',
    copy: 'העתקה',
    copyLabel: 'העתקת המיקום של {0}',
    copied: 'הועתק',
    tableCaption: 'נקודות הציון, לפי הסדר בקובץ',
    drawingLabel: 'ההליכה, צפון למעלה. מקשי החצים עוברים מנקודה לנקודה.',
    drawingCaption: 'נקודות הציון והמסלול לפי הסדר, צפון למעלה. הקישו או רחפו ליד נקודה כדי לראות את שמה; מקשי ' +
      'החצים עוברים ביניהן.',
    profileLabel: 'חתך גובה: הגובה לפי המרחק מההתחלה',
    profileCaption: 'הגובה לפי המרחק מההתחלה, הנקודות ממוספרות כמו בטבלה.',
    overviewTitle: 'הקבצים',
    file: 'קובץ',
    waypointsColumn: 'נקודות ציון',
    lengthColumn: 'אורך',
    outcome: 'תוצאה',
    outcomes: { twl: 'הומר', problems: 'עם בעיות', notTwl: 'אינו קובץ TWL', noWaypoint: 'בלי נקודות ציון',
      unread: 'לא נקרא' },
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

// What became of one file, as the status and the overview count it.
function outcomeOf(entry) {
  if (entry.error) {
    return 'unread';
  }
  const verdict = verdictOf(entry.result.summary);
  if (verdict !== 'twl') {
    return verdict;
  }
  return entry.result.summary.status === 0 ? 'twl' : 'problems';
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

// The figures of a walk, once per file: each waypoint's position as numbers, its metres from the start along the
// straight legs, and the climb and descent, each known altitude against the last known one (a gap between two is
// still a climb).
function walkOf(waypoints) {
  const points = waypoints.map((w) => ({ lat: Number(w.latitude), lon: Number(w.longitude), alt: w.altitude }));
  const along = [0];
  let climb = 0;
  let descent = 0;
  let hasClimb = false; // a leg between two known altitudes, anywhere
  let lastKnown = null;
  points.forEach((point, i) => {
    if (i > 0) {
      along.push(along[i - 1] + legMetres(points[i - 1], point));
    }
    if (point.alt === null) {
      return;
    }
    if (lastKnown !== null) {
      hasClimb = true;
      climb += Math.max(point.alt - lastKnown, 0);
      descent += Math.max(lastKnown - point.alt, 0);
    }
    lastKnown = point.alt;
  });
  return { points, along, length: along[along.length - 1], climb, descent, hasClimb };
}

const localeOf = () => (language === 'he' ? 'he-IL' : 'en');

// Number formats by language and decimals, made once: a table's distances are many.
const numberFormats = new Map();
function formatted(value, decimals) {
  const key = `${language} ${decimals}`;
  if (!numberFormats.has(key)) {
    numberFormats.set(key, new Intl.NumberFormat(localeOf(), { maximumFractionDigits: decimals }));
  }
  return numberFormats.get(key).format(value);
}

// A figure with its unit as the page's language reads it. In Hebrew the number is a left-to-right run (its sign
// before its digits: -209, not 209-) inside a right-to-left run with its unit, so that "209 מ׳" reads number first
// wherever it stands, in a table cell, a sentence or the drawings' left-to-right text.
function withUnit(key, value) {
  const template = text(key);
  return language === 'he' ? `\u2067${template.replace('{0}', `\u2066${value}\u2069`)}\u2069` :
    template.replace('{0}', value);
}

// Metres as the page writes a length: whole metres below a kilometre, kilometres with two or one decimals above.
function distanceText(metres) {
  if (metres >= 1000) {
    return withUnit('kilometres', formatted(metres / 1000, metres >= 10000 ? 1 : 2));
  }
  return withUnit('metres', formatted(Math.round(metres), 0));
}

function distance(metres) {
  return make('span', { class: 'figure' }, distanceText(metres));
}

function summaryOf(waypoints, walk) {
  const line = make('p', { class: 'summary' }, text('waypoints')(waypoints.length));
  if (waypoints.length >= 2) {
    line.append(' ', fill(document.createElement('span'), 'length', distance(walk.length)));
  }
  if (walk.hasClimb) {
    line.append(' ', fill(document.createElement('span'), 'climb', distance(walk.climb), distance(walk.descent)));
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

function blobUrl(bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  downloadUrls.push(url);
  return url;
}

function downloadLink(name, bytes, label) {
  return lazyDownloadLink(name, () => bytes, label);
}

// A link whose file is made when it is first used (pointed at, focused or clicked): a file costs nothing until
// somebody wants it, the .zip included, and a long list paints sooner. The address is in place before the click's
// own action, which then saves it.
function lazyDownloadLink(name, makeBytes, label) {
  const link = make('a', { href: '#', download: downloadName(name) }, label);
  const prepare = () => {
    if (link.getAttribute('href') === '#') {
      link.href = blobUrl(makeBytes());
    }
  };
  for (const event of ['pointerdown', 'focus', 'click']) {
    link.addEventListener(event, prepare);
  }
  return link;
}

function outputLabel(output) {
  const size = fill(make('span', { class: 'size' }), 'size', formatted(output.bytes.length, 0));
  return make('span', {}, isolated(output.name), ' ', size);
}

// Share, where the browser can hand a file to another app (a phone's map app): the GPX.
function shareButton(output) {
  if (typeof navigator.canShare !== 'function' || typeof File !== 'function') {
    return null;
  }
  const file = new File([output.bytes], downloadName(output.name), { type: 'application/gpx+xml' });
  if (!navigator.canShare({ files: [file] })) {
    return null;
  }
  const button = make('button', { type: 'button', class: 'share' }, text('share'));
  button.addEventListener('click', () => {
    navigator.share({ files: [file], title: output.name }).catch(() => {}); // a share called off is no fault
  });
  return button;
}

// The files to take, the one for a phone first and saying so, then the .zip of one file's, then the rest in the
// tool's order.
function downloadsOf(outputs, zipLink) {
  const list = make('ul', { class: 'downloads', 'aria-label': text('downloadsTitle') });
  const gpx = outputs.find((o) => /\.gpx$/i.test(o.name));
  if (gpx) {
    const item = make('li', { class: 'gpx' }, downloadLink(gpx.name, gpx.bytes,
      make('span', {}, make('strong', {}, text('gpxFor')), ' ', outputLabel(gpx))));
    const share = shareButton(gpx);
    if (share) {
      item.append(share);
    }
    list.append(item);
  }
  if (zipLink) {
    list.append(make('li', { class: 'all' }, zipLink));
  }
  for (const output of outputs.filter((o) => o !== gpx)) {
    list.append(make('li', {}, downloadLink(output.name, output.bytes, outputLabel(output))));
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

// --- The table -----------------------------------------------------------------------------------------------------

// The columns of a file's table. The record's place in the file only where it differs from the number somewhere,
// which is where a waypoint was left out: the tool's reports name records.
function columnsOf(waypoints) {
  const leftOut = waypoints.some((w) => w.record !== w.number);
  return ['number', ...(leftOut ? ['record'] : []), 'name', 'description', 'fromStart', 'latitude', 'longitude',
    'altitude', 'grid', 'itm', 'map'];
}

function rowOf(body, w, columns, walk) {
  const row = body.insertRow();
  row.dataset.index = String(w.number - 1);
  const label = `${w.number}. ${w.name}`;
  for (const column of columns) {
    const cell = row.insertCell();
    cell.className = column;
    if (column === 'grid' || column === 'itm') {
      // easting over northing, so that a phone has room for the names
      const keys = column === 'grid' ? ['easting', 'northing'] : ['itmEasting', 'itmNorthing'];
      const [east, north] = keys.map((key) => (w[key] === null ? '' : String(w[key])));
      cell.append(make('span', {}, east), ' ', make('span', {}, north));
    } else if (column === 'name' || column === 'description') {
      cell.append(isolated(w[column]));
    } else if (column === 'fromStart') {
      cell.textContent = distanceText(walk.along[w.number - 1]);
    } else if (column === 'map') {
      // On a phone the link shows the position itself, in place of the latitude and longitude columns.
      cell.append(make('a', { href: `geo:${w.latitude},${w.longitude}`,
        'aria-label': text('openMap').replace('{0}', label) }, make('span', { class: 'word' }, text('map')),
      make('span', { class: 'position' }, make('span', {}, w.latitude), ' ', make('span', {}, w.longitude))), ' ',
      make('button', { type: 'button', class: 'copy', 'data-position': `${w.latitude}, ${w.longitude}`,
        'aria-label': text('copyLabel').replace('{0}', label) }, text('copy')));
    } else {
      cell.textContent = w[column] === null ? '' : String(w[column]);
    }
  }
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
  const area = make('textarea', { class: 'visually-hidden', readonly: '' });
  area.value = value;
  document.body.append(area);
  area.select();
  document.execCommand('copy');
  area.remove();
}

// The first rows at once, the rest after the first paint, a batch a task, so that a long list paints in one frame.
function tableOf(waypoints, walk, id) {
  const columns = columnsOf(waypoints);
  const table = make('table', { class: 'waypoints', id },
    make('caption', { class: 'visually-hidden' }, text('tableCaption')),
    make('thead', {}, make('tr', {}, ...columns.map((c) => make('th', { scope: 'col', class: c }, text(c))))));
  const body = table.createTBody();
  let made = 0;
  const makeRows = (until) => {
    for (; made < Math.min(until, waypoints.length); made++) {
      rowOf(body, waypoints[made], columns, walk);
    }
    if (made === waypoints.length) {
      table.dataset.complete = 'true';
    }
  };
  const more = () => {
    if (table.isConnected) { // else newer results took the page's place
      makeRows(made + 64);
      if (made < waypoints.length) {
        setTimeout(more, 0);
      }
    }
  };
  makeRows(firstRows);
  if (made < waypoints.length) {
    requestAnimationFrame(() => setTimeout(more, 0));
  }
  body.addEventListener('click', (event) => {
    const button = event.target.closest('button.copy');
    if (button) {
      copyText(button.dataset.position).then(() => {
        button.textContent = text('copied');
        setTimeout(() => { button.textContent = text('copy'); }, 2000);
      });
    }
  });
  return table;
}

// --- The drawing: layout, picture, interaction ---------------------------------------------------------------------

const drawingSize = 400;
const drawingMargin = 34;

// North up: east to the right, metres on a plane tangent at the walk's middle, fitted into the drawing's square.
function layoutOf(walk) {
  const metresPerDegree = 111195;
  const latitudes = walk.points.map((p) => p.lat);
  const longitudes = walk.points.map((p) => p.lon);
  const middle = (Math.min(...latitudes) + Math.max(...latitudes)) / 2;
  const east = longitudes.map((l) => l * metresPerDegree * Math.cos(middle * Math.PI / 180));
  const north = latitudes.map((l) => l * metresPerDegree);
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

// A label's place beside a point: below, above, after or before it, the first where it covers no point and stays
// inside the drawing.
function labelPlace(layout, i, width, gap) {
  const height = 14;
  const x = layout.x[i];
  const y = layout.y[i];
  const candidates = [
    [x, y + gap + 11], [x, y - gap - 3], [x + gap + width / 2 + 2, y + 4], [x - gap - width / 2 - 2, y + 4]];
  const clear = ([cx, cy]) => {
    const left = cx - width / 2;
    const top = cy - height + 3;
    if (left < 2 || left + width > drawingSize - 2 || top < 2 || top + height > drawingSize - 2) {
      return false;
    }
    for (let j = 0; j < layout.count; j++) {
      const r = layout.radius + 1;
      if (layout.x[j] > left - r && layout.x[j] < left + width + r && layout.y[j] > top - r &&
          layout.y[j] < top + height + r) {
        return false;
      }
    }
    return true;
  };
  return candidates.find(clear) || candidates[0];
}

// Circles of radius r at the points, as one path: one element however many there are.
function dotsPath(xs, ys, r) {
  return xs.map((x, i) => `M${x - r},${ys[i]}a${r},${r} 0 1,0 ${2 * r},0a${r},${r} 0 1,0 ${-2 * r},0`).join('');
}

// The picture: the route, the points (numbered as in the table while there are few), start and end, a scale bar
// where there is a distance, north. The points are one path however many there are.
function pictureOf(layout, waypoints) {
  const { x, y, radius } = layout;
  const drawing = svgElement('svg', { viewBox: `0 0 ${drawingSize} ${drawingSize}`, class: 'drawing' });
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
    const label = text(key);
    const [lx, ly] = labelPlace(layout, i, label.length * 7.5, radius + 5);
    svg('text', { x: lx, y: ly, 'text-anchor': 'middle', class: 'end-label' }, drawing).textContent = label;
  }
  if (layout.spread) {
    const bar = roundMetres(layout.span / 4);
    const barLength = bar * layout.scale;
    svg('line', { x1: drawingMargin, y1: drawingSize - 10, x2: drawingMargin + barLength, y2: drawingSize - 10,
      class: 'scale' }, drawing);
    svg('text', { x: drawingMargin + barLength + 6, y: drawingSize - 6, class: 'scale' }, drawing).textContent =
      distanceText(bar);
  }
  svg('text', { x: drawingSize - 10, y: 24, 'text-anchor': 'end', class: 'north' }, drawing).textContent =
    `${text('north')} ↑`;
  return drawing;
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

// What a step to a point says: its number, its name and, where it has one, its altitude.
function pointSpoken(w) {
  const altitude = w.altitude === null ? '' : `, ${withUnit('metres', w.altitude)}`;
  return `${w.number}. ${w.name}${altitude}`;
}

// One tab stop for the whole drawing: the arrow keys go from point to point (Home and End to the first and last),
// each step said aloud; a tap, a click or the mouse near a point (within 16 px, a target of 32) shows it too. The
// point shown marks its row in the table, and a row shown marks its point.
function interact(drawing, layout, waypoints, table, spoken) {
  drawing.setAttribute('tabindex', '0');
  drawing.setAttribute('role', 'application');
  drawing.setAttribute('aria-label', text('drawingLabel'));
  const marker = svg('circle', { r: layout.radius + 2, class: 'marker' }, drawing);
  marker.style.display = 'none';
  const callout = svg('g', { class: 'callout', 'aria-hidden': 'true' }, drawing);
  const calloutBox = svg('rect', { rx: 4 }, callout);
  const calloutText = svg('text', {}, callout);
  callout.style.display = 'none';
  const rowAt = (i) => table.querySelector(`tbody tr[data-index="${i}"]`);
  let current = -1;
  const show = (i, say) => {
    if (current >= 0) {
      const row = rowAt(current);
      if (row) {
        row.classList.remove('current');
      }
    }
    current = i;
    if (i < 0) {
      callout.style.display = 'none';
      marker.style.display = 'none';
      return;
    }
    const row = rowAt(i);
    if (row) {
      row.classList.add('current');
    }
    marker.setAttribute('cx', String(layout.x[i]));
    marker.setAttribute('cy', String(layout.y[i]));
    marker.style.display = '';
    placeCallout(calloutText, calloutBox, calloutLines(`${waypoints[i].number}. ${waypoints[i].name}`), layout, i);
    callout.style.display = '';
    if (say) {
      spoken.textContent = pointSpoken(waypoints[i]);
    }
  };
  drawing.addEventListener('click', (event) => show(nearestPoint(drawing, layout, event), false));
  drawing.addEventListener('pointermove', (event) => {
    if (event.pointerType === 'mouse') {
      show(nearestPoint(drawing, layout, event), false);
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
  table.tBodies[0].addEventListener('mouseover', (event) => {
    const row = event.target.closest('tr');
    if (row) {
      show(Number(row.dataset.index), false);
    }
  });
  table.tBodies[0].addEventListener('click', (event) => {
    const row = event.target.closest('tr');
    if (row && !event.target.closest('a, button')) {
      show(Number(row.dataset.index), false);
    }
  });
}

// The point within 16 CSS pixels of a pointer, the nearest one; -1 where there is none.
function nearestPoint(drawing, layout, event) {
  const matrix = drawing.getScreenCTM();
  if (!matrix) {
    return -1;
  }
  const at = new DOMPoint(event.clientX, event.clientY).matrixTransform(matrix.inverse());
  let best = -1;
  let bestDistance = 16 / matrix.a; // in drawing units
  for (let i = 0; i < layout.count; i++) {
    const d = Math.hypot(layout.x[i] - at.x, layout.y[i] - at.y);
    if (d <= bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Where a key takes the drawing from the point shown (-1 for none): the arrows one point on or back, Home and End to
// the first and last; null for any other key.
function stepTo(key, current, count) {
  const steps = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };
  if (key in steps) {
    return Math.min(Math.max((current < 0 ? 0 : current) + steps[key], 0), count - 1);
  }
  return { Home: 0, End: count - 1 }[key] ?? null;
}

// The callout beside its point, on the side with room, kept inside the drawing.
function placeCallout(calloutText, calloutBox, lines, layout, i) {
  const left = layout.x[i] < drawingSize / 2;
  calloutText.replaceChildren();
  lines.forEach((line, n) => {
    svg('tspan', { x: '0', dy: n === 0 ? '0' : '1.2em' }, calloutText).textContent = line;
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
  if (box.width > drawingSize - 8) { // wide letters: smaller, to fit
    calloutText.style.fontSize = `${13 * (drawingSize - 8) / box.width}px`;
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

function drawingOf(waypoints, walk, table) {
  const layout = layoutOf(walk);
  const figure = make('figure', { dir: 'ltr', class: 'map' });
  const drawing = pictureOf(layout, waypoints);
  const spoken = make('p', { class: 'visually-hidden', 'aria-live': 'polite' });
  interact(drawing, layout, waypoints, table, spoken);
  figure.append(drawing, make('figcaption', { dir: language === 'he' ? 'rtl' : 'ltr' }, text('drawingCaption')),
    spoken);
  return figure;
}

// --- The elevation profile ------------------------------------------------------------------------------------------

// Altitude against the distance from the start, for the waypoints with an altitude, where two or more have one.
function profileOf(waypoints, walk) {
  const known = waypoints.map((w, i) => i).filter((i) => waypoints[i].altitude !== null);
  if (known.length < 2 || walk.length <= 0) {
    return null;
  }
  const width = 400;
  const height = 170;
  const left = 48;
  const right = 12;
  const top = 16;
  const bottom = 26;
  const altitudes = known.map((i) => waypoints[i].altitude);
  const low = Math.min(...altitudes);
  const high = Math.max(...altitudes);
  const rise = Math.max(high - low, 1);
  const px = (i) => left + walk.along[i] / walk.length * (width - left - right);
  const py = (i) => top + (high - waypoints[i].altitude) / rise * (height - top - bottom);
  const figure = make('figure', { dir: 'ltr', class: 'profile' });
  const picture = svgElement('svg', { viewBox: `0 0 ${width} ${height}`, class: 'profile-drawing', role: 'img',
    'aria-label': text('profileLabel') });
  svg('line', { x1: left, y1: top, x2: left, y2: height - bottom, class: 'axis' }, picture);
  svg('line', { x1: left, y1: height - bottom, x2: width - right, y2: height - bottom, class: 'axis' }, picture);
  svg('polyline', { points: known.map((i) => `${px(i)},${py(i)}`).join(' '), class: 'climb' }, picture);
  const labelled = known.length <= manyPoints;
  const r = labelled ? 3.5 : 2;
  svg('path', { d: dotsPath(known.map(px), known.map(py), r), class: 'height' }, picture);
  if (labelled) {
    for (const i of known) {
      svg('text', { x: px(i), y: py(i) - 6, 'text-anchor': 'middle', class: 'number' }, picture).textContent =
        String(waypoints[i].number);
    }
  }
  const axisLabel = (x, y, anchor, value) => {
    svg('text', { x, y, 'text-anchor': anchor, class: 'axis-label' }, picture).textContent = value;
  };
  axisLabel(left - 6, top + 4, 'end', withUnit('metres', high));
  axisLabel(left - 6, height - bottom, 'end', withUnit('metres', low));
  axisLabel(left, height - 8, 'start', '0');
  axisLabel(width - right, height - 8, 'end', distanceText(walk.length));
  figure.append(picture, make('figcaption', { dir: language === 'he' ? 'rtl' : 'ltr' }, text('profileCaption')));
  return figure;
}

function svgElement(tag, attributes) {
  const node = document.createElementNS(svgNamespace, tag);
  for (const [key, value] of Object.entries(attributes)) {
    node.setAttribute(key, value);
  }
  return node;
}

function svg(tag, attributes, parent) {
  return parent.appendChild(svgElement(tag, attributes));
}

// --- A file's section, and the overview of several ------------------------------------------------------------------

// The drawing, the profile and the table of a file.
function walkPartOf(summary, walk, id) {
  const table = tableOf(summary.waypoints, walk, `${id}-table`);
  const pictures = make('div', { class: 'pictures' }, drawingOf(summary.waypoints, walk, table));
  const profile = profileOf(summary.waypoints, walk);
  if (profile) {
    pictures.append(profile);
  }
  return make('div', { class: 'walk' }, pictures, make('div', { class: 'table-wrap' }, table));
}

// One file's section: its title, what the conversion says, the downloads, the reports, and the walk: drawn at once,
// or with `later` when the section comes near the screen.
function sectionOf(entry, index, zipLink, later) {
  const id = `file-${index}`;
  const section = make('section', { class: 'file', id, 'aria-labelledby': `${id}-title` },
    make('h2', { id: `${id}-title`, tabindex: '-1' }, isolated(entry.name)));
  if (entry.error) {
    section.append(make('p', { class: 'problem', role: 'alert' },
      text(entry.error === 'folder' ? 'emptyFolder' : 'readFailed')));
    return section;
  }
  const { outputs, summary, reports } = entry.result;
  const verdict = verdictOf(summary);
  const { walk } = entry;
  if (verdict === 'notTwl') {
    section.append(make('p', { class: 'problem' }, text('notTwl')));
  } else if (verdict === 'noWaypoint') {
    section.append(make('p', { class: 'problem' }, text('noWaypoint')));
  } else {
    section.append(summaryOf(summary.waypoints, walk));
    if (reports.length > 0) {
      section.append(make('p', { class: 'problem' }, text('withProblems')));
    }
    if (outputs.length === 0) {
      section.append(make('p', { class: 'note' }, text('allOff')));
    } else {
      section.append(downloadsOf(outputs, zipLink));
    }
  }
  if (reports.length > 0) {
    section.append(reportsOf(reports, `${id}-reports`));
  }
  if (verdict === 'twl') {
    if (later) {
      section.classList.add('waiting');
      section.style.minHeight = `${Math.min(40 + summary.waypoints.length * 2, 60)}rem`;
      later(section, () => {
        section.append(walkPartOf(summary, walk, id));
        section.classList.remove('waiting');
        section.style.minHeight = '';
      });
    } else {
      section.append(walkPartOf(summary, walk, id));
    }
  }
  return section;
}

// Several files: one row each, name (a link to its section), waypoints, length and outcome, before the sections.
function overviewOf(entries) {
  // (count, not "waypoints", which is the class of a file's table)
  const columns = ['file', 'count', 'length', 'outcome'];
  const heads = { file: text('file'), count: text('waypointsColumn'), length: text('lengthColumn'),
    outcome: text('outcome') };
  const table = make('table', { class: 'overview' },
    make('caption', {}, text('overviewTitle')),
    make('thead', {}, make('tr', {}, ...columns.map((c) => make('th', { scope: 'col', class: c }, heads[c])))));
  const body = table.createTBody();
  entries.forEach((entry, index) => {
    const row = body.insertRow();
    const outcome = outcomeOf(entry);
    const waypoints = entry.walk ? entry.walk.points.length : 0;
    const [file, count, length, said] = columns.map((column) => {
      const cell = row.insertCell();
      cell.className = column;
      return cell;
    });
    file.append(make('a', { href: `#file-${index}` }, isolated(entry.name)));
    count.textContent = entry.walk ? String(waypoints) : '';
    length.textContent = waypoints >= 2 ? distanceText(entry.walk.length) : '';
    said.textContent = text('outcomes')[outcome];
    if (outcome !== 'twl') {
      said.classList.add('problem');
    }
  });
  return table;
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

function zipLinkOf(entries) {
  const zip = zipOf(entries);
  if (zip.count === 0) {
    return null;
  }
  if (typeof fflate !== 'object' || fflate === null) {
    return make('span', { class: 'note' }, text('noZip'));
  }
  const name = entries.length === 1 ? `${downloadName(entries[0].name).replace(/\.[^.]*$/, '')}.zip` :
    'kobu-files.zip';
  return lazyDownloadLink(name, () => fflate.zipSync(zip.files),
    fill(document.createElement('span'), 'downloadAll', zip.count));
}

// Sections of several files are drawn as they come near the screen: a hundred files paint as fast as one.
function laterWhenSeen() {
  if (typeof IntersectionObserver !== 'function') {
    return null;
  }
  const waiting = new Map();
  const observer = new IntersectionObserver((seen) => {
    for (const sighting of seen) {
      if (sighting.isIntersecting && waiting.has(sighting.target)) {
        const draw = waiting.get(sighting.target);
        waiting.delete(sighting.target);
        observer.unobserve(sighting.target);
        draw();
      }
    }
  }, { rootMargin: '600px 0px' });
  return (section, draw) => {
    waiting.set(section, draw);
    observer.observe(section);
  };
}

let taken = []; // the files of the last pick or drop, in order: { name, bytes } or { name, error }

function render(moveFocus = false) {
  for (const url of downloadUrls) {
    URL.revokeObjectURL(url);
  }
  downloadUrls = [];
  const bits = switchBits();
  const entries = taken.map((file) => {
    if (file.error) {
      return file;
    }
    const result = convert(file.name, file.bytes, bits);
    return { ...file, result, walk: verdictOf(result.summary) === 'twl' ? walkOf(result.summary.waypoints) : null };
  });
  const results = element('results');
  const parts = [];
  const several = entries.length > 1;
  const zipLink = zipLinkOf(entries);
  if (several) {
    parts.push(make('h2', { id: 'overview-title', class: 'visually-hidden', tabindex: '-1' }, text('overviewTitle')),
      overviewOf(entries));
    if (zipLink) {
      parts.push(make('p', { class: 'all' }, zipLink));
    }
  }
  const later = several ? laterWhenSeen() : null;
  entries.forEach((entry, index) => parts.push(sectionOf(entry, index, several ? null : zipLink, later)));
  results.replaceChildren(...parts);
  showOutcome(entries);
  if (moveFocus) {
    const target = several ? element('overview-title') : results.querySelector('h2');
    if (target) {
      target.focus({ preventScroll: true });
      target.scrollIntoView({ block: 'start' });
    }
  }
}

// What became of the files: for one its name, for several a count ("28 converted, 1 with problems, 1 not a TWL
// file.") with links to the sections that need a look. The status is read aloud.
function showOutcome(entries) {
  const links = element('outcome');
  links.replaceChildren();
  if (entries.length === 1) {
    showStatus('done', isolated(entries[0].name));
    return;
  }
  element('status').textContent = countedOutcome(entries);
  const needing = entries.map((entry, index) => [entry, index]).filter(([entry]) => outcomeOf(entry) !== 'twl');
  if (needing.length > 0) {
    links.append(text('withProblemsAt'), ' ');
    needing.forEach(([entry, index], n) => {
      links.append(...(n > 0 ? [', '] : []), make('a', { href: `#file-${index}` }, isolated(entry.name)));
    });
  }
}

// What became of several files, counted: "28 converted, 1 with problems, 1 not a TWL file." Only what happened is
// named.
function countedOutcome(entries) {
  const counts = { converted: 0, problems: 0, notTwl: 0, noWaypoint: 0, unread: 0 };
  const keys = { twl: 'converted', problems: 'problems', notTwl: 'notTwl', noWaypoint: 'noWaypoint', unread: 'unread' };
  for (const entry of entries) {
    counts[keys[outcomeOf(entry)]] += 1;
  }
  const said = Object.keys(counts).filter((k) => counts[k] > 0).map((k) => text('counted')[k](counts[k]));
  return `${said.join(', ')}.`;
}

// --- Taking files ----------------------------------------------------------------------------------------------------

let generation = 0; // each pick or drop is one; a read that a newer one overtook is dropped

const isTwlName = (name) => /\.twl$/i.test(name);

// The files of a drop: a folder dropped gives its .twl files (and those of its folders), as a folder picker does;
// one with none is said to be so. Where the browser shows no folders, the files as given.
async function droppedFiles(transfer) {
  const entries = Array.from(transfer.items || []).map((item) =>
    (typeof item.webkitGetAsEntry === 'function' ? item.webkitGetAsEntry() : null));
  if (entries.length === 0 || entries.some((entry) => entry === null)) {
    return Array.from(transfer.files || []);
  }
  const files = [];
  for (const entry of entries) {
    if (entry.isDirectory) {
      const inside = (await filesUnder(entry)).filter((file) => isTwlName(file.name));
      files.push(...(inside.length > 0 ? inside : [{ name: `${entry.name}/`, folder: true }]));
    } else {
      files.push(await new Promise((resolve, reject) => entry.file(resolve, reject)));
    }
  }
  return files;
}

async function filesUnder(folder) {
  const reader = folder.createReader();
  const found = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) {
      break;
    }
    for (const entry of batch) {
      if (entry.isDirectory) {
        found.push(...await filesUnder(entry));
      } else {
        found.push(await new Promise((resolve, reject) => entry.file(resolve, reject)));
      }
    }
  }
  return found.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

async function take(fileList) {
  const mine = ++generation;
  const files = await fileList;
  if (files.length === 0 || mine !== generation) {
    return;
  }
  const converter = await ready;
  if (converter === null || mine !== generation) {
    return;
  }
  if (files.length === 1) {
    showStatus('reading', isolated(files[0].name));
  } else {
    showStatus('readingMany', files.length);
  }
  element('outcome').replaceChildren();
  element('results').replaceChildren(); // nothing of the files before stays on screen while these are read
  const names = files.map((f) => f.name);
  fill(element('picked'), 'picked', isolated(names.length > 3 ? `${names.slice(0, 3).join(', ')}, …` :
    names.join(', ')));
  const limit = kobu._kobu_read_limit(); // the conversion never looks further into a file
  const read = [];
  for (const file of files) {
    if (file.folder) {
      read.push({ name: file.name, error: 'folder' });
      continue;
    }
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
  render(true);
}

const input = element('file');
input.addEventListener('change', () => {
  const files = Array.from(input.files);
  input.value = ''; // so that picking the same file again, changed or not, is a new pick
  take(files);
});
const folderInput = element('folder');
folderInput.addEventListener('change', () => {
  const files = Array.from(folderInput.files).filter((file) => isTwlName(file.name));
  folderInput.value = '';
  take(files.length > 0 ? files : [{ name: '/', folder: true }]);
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
  take(droppedFiles(event.dataTransfer));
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
    showStatus(typeof WebAssembly !== 'object' ? 'noWasm' : (typeof createKobu === 'function' ? 'loading' : 'missing'));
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
  if (typeof WebAssembly !== 'object') {
    showStatus('noWasm');
    resolve(null);
    return;
  }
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
    folderInput.disabled = false;
    showStatus('ready');
    document.body.dataset.ready = 'true';
  }
  return found;
});

// Offline after the first visit, where the page is served (a phone without signal): the web app manifest and the
// worker that keeps the page's files. From file:// neither is needed, nor allowed.
if (/^https?:$/.test(location.protocol) && 'serviceWorker' in navigator) {
  document.head.append(make('link', { rel: 'manifest', href: 'kobu.webmanifest' }));
  navigator.serviceWorker.register('kobu-worker.js').catch(() => {}); // online it works the same without
}
