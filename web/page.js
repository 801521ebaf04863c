// The page around the tool's conversion: it reads the chosen file, converts it with the switches ticked, and shows
// the reports, the waypoints, a drawing of the walk and a download link for each file written.
'use strict';

const outputCount = 4; // WPT, RTE, KML, GPX, in the tool's order
const svgNamespace = 'http://www.w3.org/2000/svg';
const gpxNamespace = 'http://www.topografix.com/GPX/1/1';

let kobu = null;       // the converter, once loaded
let chosen = null;     // the file's name and bytes
let reports = [];      // what the last conversion printed
let downloadUrls = []; // to let go of before the next conversion

const element = (id) => document.getElementById(id);

// The switches as the converter takes them: bit i for the i-th of its flag letters.
function switches() {
  const letters = kobu.UTF8ToString(kobu._kobu_flag_letters());
  let bits = 0;
  for (const box of document.querySelectorAll('#switches input')) {
    if (box.checked) {
      bits |= 1 << letters.indexOf(box.dataset.flag);
    }
  }
  return bits;
}

// Runs the tool's conversion on the bytes; gives its status, outputs and the GPX of every waypoint.
function convert(name, bytes, bits) {
  reports = [];
  const input = kobu._malloc(Math.max(bytes.length, 1));
  kobu.HEAPU8.set(bytes, input);
  const nameSize = kobu.lengthBytesUTF8(name) + 1;
  const namePointer = kobu._malloc(nameSize);
  kobu.stringToUTF8(name, namePointer, nameSize);
  const status = kobu._kobu_convert(input, bytes.length, namePointer, bits);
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
  return { status, outputs, waypoints: kobu.UTF8ToString(kobu._kobu_waypoints()), reports: reports.slice() };
}

// The waypoints of the GPX document: number, name, description, position as the files print it, altitude.
function waypointsOf(gpx) {
  const document = new DOMParser().parseFromString(gpx, 'application/xml');
  const text = (parent, tag) => {
    const child = parent.getElementsByTagNameNS(gpxNamespace, tag)[0];
    return child ? child.textContent : '';
  };
  return Array.from(document.getElementsByTagNameNS(gpxNamespace, 'wpt'), (point, index) => ({
    number: index + 1,
    name: text(point, 'name'),
    description: text(point, 'desc'),
    latitude: point.getAttribute('lat'),
    longitude: point.getAttribute('lon'),
    altitude: text(point, 'ele'),
  }));
}

function showTable(waypoints) {
  const body = element('waypoints').tBodies[0];
  body.replaceChildren();
  for (const w of waypoints) {
    const row = body.insertRow();
    for (const [value, kind] of [[w.number, 'number'], [w.name, 'text'], [w.description, 'text'],
                                 [w.latitude, 'number'], [w.longitude, 'number'], [w.altitude, 'number']]) {
      const cell = row.insertCell();
      cell.textContent = value;
      cell.className = kind;
      if (kind === 'text') {
        cell.dir = 'auto'; // Hebrew reads right to left
      }
    }
  }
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

// North up: east to the right, metres on a plane tangent at the walk's middle, fitted into the drawing.
function showDrawing(waypoints) {
  const drawing = element('drawing');
  drawing.replaceChildren();
  if (waypoints.length === 0) {
    return;
  }
  const size = 400, margin = 30, metresPerDegree = 111195;
  const latitudes = waypoints.map((w) => Number(w.latitude));
  const longitudes = waypoints.map((w) => Number(w.longitude));
  const middle = (Math.min(...latitudes) + Math.max(...latitudes)) / 2;
  const east = longitudes.map((l) => l * metresPerDegree * Math.cos(middle * Math.PI / 180));
  const north = latitudes.map((l) => l * metresPerDegree);
  const minEast = Math.min(...east), minNorth = Math.min(...north);
  const span = Math.max(Math.max(...east) - minEast, Math.max(...north) - minNorth, 1);
  const scale = (size - 2 * margin) / span; // drawing units per metre
  const x = (i) => margin + (east[i] - minEast) * scale;
  const y = (i) => size - margin - (north[i] - minNorth) * scale;

  svg('polyline', { points: waypoints.map((w, i) => `${x(i)},${y(i)}`).join(' '), class: 'route' }, drawing);
  waypoints.forEach((w, i) => {
    const point = svg('circle', { cx: x(i), cy: y(i), r: 5, class: 'waypoint' }, drawing);
    svg('title', {}, point).textContent = `${w.number}. ${w.name}`;
  });
  const bar = roundMetres(span / 4);
  const barLength = bar * scale;
  svg('line', { x1: margin, y1: size - 10, x2: margin + barLength, y2: size - 10, class: 'scale' }, drawing);
  svg('text', { x: margin + barLength + 6, y: size - 6, class: 'scale' }, drawing).textContent =
    bar >= 1000 ? `${bar / 1000} km` : `${bar} m`;
  svg('text', { x: size - 10, y: 24, 'text-anchor': 'end', class: 'north' }, drawing).textContent = 'N ↑';
}

function showDownloads(outputs) {
  for (const url of downloadUrls) {
    URL.revokeObjectURL(url);
  }
  downloadUrls = [];
  const list = element('downloads');
  list.replaceChildren();
  for (const output of outputs) {
    const url = URL.createObjectURL(new Blob([output.bytes], { type: 'application/octet-stream' }));
    downloadUrls.push(url);
    const link = document.createElement('a');
    link.href = url;
    link.download = output.name;
    link.textContent = `${output.name} (${output.bytes.length.toLocaleString('en')} bytes)`;
    list.appendChild(link);
  }
}

function showReports(lines) {
  const list = element('reports');
  list.replaceChildren();
  for (const line of lines) {
    const item = document.createElement('li');
    item.textContent = line;
    list.appendChild(item);
  }
}

function run() {
  if (!kobu || !chosen) {
    return;
  }
  const result = convert(chosen.name, chosen.bytes, switches());
  const waypoints = waypointsOf(result.waypoints);
  element('title').textContent = chosen.name;
  showDownloads(result.outputs);
  showReports(result.reports);
  showTable(waypoints);
  showDrawing(waypoints);
  element('result').hidden = false;
  element('status').textContent = `${waypoints.length} waypoint${waypoints.length === 1 ? '' : 's'} converted` +
    (result.status === 0 ? '.' : ', with the problems listed below.');
}

async function choose(file) {
  chosen = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
  run();
}

element('file').addEventListener('change', (event) => {
  if (event.target.files.length > 0) {
    choose(event.target.files[0]);
  }
});
// A file dropped anywhere on the page is taken, rather than opened by the browser in place of the page.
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
  if (event.dataTransfer.files.length > 0) {
    choose(event.dataTransfer.files[0]);
  }
});
for (const box of document.querySelectorAll('#switches input')) {
  box.addEventListener('change', run);
}

// Every report the tool prints reaches standard output once (standard error has the same): one per line.
// Compiled at once rather than fetched and streamed (the page may fetch nothing), the module is ready when made.
const made = createKobu({
  print: (line) => {
    const text = line.replace(/\r$/, '').trim();
    if (text !== '') {
      reports.push(text);
    }
  },
  printErr: () => {},
});
made.ready.then((module) => {
  kobu = module;
  element('status').textContent = 'Ready: choose a file.';
  document.body.dataset.ready = 'true';
  run();
});
