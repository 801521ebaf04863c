// Keeps the page's files, so that the page served from a host opens and converts with no signal after its first
// visit (a phone on a trail). The network is asked first, so that a new page is taken as soon as it is there;
// without one, the files kept last time answer.
'use strict';

const cacheName = 'kobu-page';
const pageFiles = ['kobu.html', 'kobu.css', 'kobu.js', 'page.js', 'fflate.js', 'kobu.webmanifest', 'kobu-icon.svg'];

self.addEventListener('install', (event) => {
  // fflate.js is missing from a page built without its npm libraries: every other file is still kept.
  event.waitUntil(caches.open(cacheName)
    .then((cache) => Promise.all(pageFiles.map((file) => cache.add(file).catch(() => undefined))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil(caches.open(cacheName).then((cache) => cache.put(request, copy)));
    }
    return response;
  }).catch(() => caches.match(request, { ignoreSearch: true })
    .then((kept) => kept || (request.mode === 'navigate' ? caches.match('kobu.html') : undefined))
    .then((kept) => kept || Response.error())));
});
