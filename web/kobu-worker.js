// Keeps the page's files, so that the page served from a host opens and converts at once after its first visit,
// with no signal or one bar of it (a phone on a trail). The files kept answer first; meanwhile the page's files are
// fetched again beside them and, where any differs, all are kept at once for the next load, and the page is told.
'use strict';

const cacheName = 'kobu-page';
// The page's own files, the map's among them (loaded only when the map is wanted, and kept so that a map file draws
// with no signal too). Never a tile: the worker answers only for the page's own origin.
const pageFiles = ['kobu.html', 'kobu.css', 'kobu.js', 'fflate.js', 'texts.js', 'elements.js', 'converter.js', 'state.js',
  'picture.js', 'table.js', 'downloads.js', 'sections.js', 'status.js', 'render.js', 'taking.js', 'map-loading.js',
  'start.js', 'kobu.webmanifest', 'kobu-icon.svg', 'map.js', 'map.css', 'leaflet.js', 'leaflet.css',
  'sql-wasm-inline.js', 'pmtiles.js', 'protomaps-leaflet.js'];

self.addEventListener('install', (event) => {
  // fflate.js and the map's libraries are missing from a page built without its npm libraries: every other file is
  // still kept.
  event.waitUntil(caches.open(cacheName)
    .then((cache) => Promise.all(pageFiles.map((file) => cache.add(file).catch(() => undefined))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

function sameBytes(a, b) {
  const [x, y] = [new Uint8Array(a), new Uint8Array(b)];
  return x.length === y.length && x.every((byte, i) => byte === y[i]);
}

// Fetches every page file anew; where one differs from the one kept, keeps them all together (a page and its scripts
// of one version) and tells the pages open. A file that cannot be had leaves the kept ones as they are.
async function refresh() {
  const cache = await caches.open(cacheName);
  const fresh = await Promise.all(pageFiles.map(async (file) => {
    const response = await fetch(file, { cache: 'no-cache' });
    const kept = await cache.match(file);
    const bytes = response.ok ? await response.clone().arrayBuffer() : null;
    const changed = bytes !== null && (!kept || !sameBytes(bytes, await kept.arrayBuffer()));
    return { file, response, changed, missing: !response.ok && response.status !== 404 };
  }));
  if (fresh.some((f) => f.missing) || !fresh.some((f) => f.changed)) {
    return;
  }
  await Promise.all(fresh.filter((f) => f.response.ok).map((f) => cache.put(f.file, f.response)));
  for (const client of await self.clients.matchAll({ type: 'window' })) {
    client.postMessage('new-version');
  }
}

// Files shared to the installed page (a phone's files app, an e-mail), which the system posts to kobu-share as a
// form: kept here, never sent on, until the page that opens for them takes them.
const shareAction = new URL('kobu-share', self.location).pathname;
let shared = null; // { files, taken }: the files of the last share, and how to say that the page took them

function takeShare(request) {
  const arrived = request.formData().then((form) => form.getAll('twl').filter((file) => typeof file !== 'string'),
    () => []);
  let taken;
  const waiting = new Promise((resolve) => {
    taken = resolve;
    setTimeout(resolve, 60000); // a page that never asks: let go of the files after a minute
  });
  shared = { files: arrived, taken };
  return { waiting, response: arrived.then(() => Response.redirect('kobu.html?shared', 303)) };
}

// The page opened for a share asks for its files.
self.addEventListener('message', (event) => {
  if (event.data !== 'shared-files' || !event.ports[0]) {
    return;
  }
  const share = shared;
  shared = null;
  const port = event.ports[0];
  if (share === null) {
    port.postMessage([]);
    return;
  }
  event.waitUntil(share.files.then((files) => {
    port.postMessage(files);
    share.taken();
  }));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method === 'POST' && new URL(request.url).pathname === shareAction) {
    const share = takeShare(request);
    event.waitUntil(share.waiting); // the files are held in this worker until the page has them
    event.respondWith(share.response);
    return;
  }
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  // The page itself, by its name or as its folder's index.
  const page = request.mode === 'navigate' && /\/(kobu\.html)?$/.test(new URL(request.url).pathname);
  event.respondWith(caches.match(page ? 'kobu.html' : request, { ignoreSearch: true })
    .then((kept) => {
      if (kept) {
        if (page) {
          event.waitUntil(refresh().catch(() => undefined));
        }
        return kept;
      }
      return fetch(request).catch(() => Response.error());
    }));
});
