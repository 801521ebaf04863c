// Taking files: a pick of files or of a folder, a drop of either, or files opened with or shared to the installed
// page, read into the state as one new pick that overtakes any before it.
// Adds to Kobu: listenForFiles, listenForLaunches.
// Uses of Kobu: byId, set, state.
'use strict';

(function (Kobu) {
  const { byId } = Kobu;
  const isTwlName = (name) => /\.twl$/i.test(name);
  const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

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
    return found.sort(byName);
  }

  // Takes files (or a promise of them) once the converter has loaded (`converterLoad`): a drop made while it loads
  // waits for it rather than being let go.
  async function take(fileList, converterLoad) {
    const mine = Kobu.state.generation + 1;
    Kobu.set({ generation: mine }); // at once, so that a pick made meanwhile overtakes this one
    const [files] = await Promise.all([fileList, converterLoad]);
    if (files.length === 0 || mine !== Kobu.state.generation || Kobu.state.converter === null) {
      return;
    }
    // Nothing of the files before stays on screen while these are read.
    const names = files.map((f) => f.name);
    Kobu.set({ reading: names, picked: names, files: [] });
    const limit = Kobu.state.converter.readLimit; // the conversion never looks further into a file
    const read = [];
    for (const file of files) {
      if (file.folder || file.unread) {
        read.push({ name: file.name, error: file.folder ? 'folder' : file.unread });
        continue;
      }
      try {
        read.push({ name: file.name, bytes: new Uint8Array(await file.slice(0, limit).arrayBuffer()) });
      } catch (error) {
        read.push({ name: file.name, error: String(error && error.name) });
      }
      if (mine !== Kobu.state.generation) {
        return;
      }
    }
    Kobu.set({ reading: null, files: read, moveFocus: true });
  }

  // The file and folder pickers, and a drop anywhere on the page.
  function listenForFiles(converterLoad) {
    const input = byId('file');
    input.addEventListener('change', () => {
      const files = Array.from(input.files);
      input.value = ''; // so that picking the same file again, changed or not, is a new pick
      take(files, converterLoad);
    });
    const folderInput = byId('folder');
    folderInput.addEventListener('change', () => {
      // in the order a dropped folder gives
      const files = Array.from(folderInput.files).filter((file) => isTwlName(file.name)).sort(byName);
      folderInput.value = '';
      take(files.length > 0 ? files : [{ name: '/', folder: true }], converterLoad);
    });
    // Files dropped anywhere on the page are taken, rather than opened by the browser in place of the page.
    const drop = byId('drop');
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
      take(droppedFiles(event.dataTransfer), converterLoad);
    });
  }

  // Files opened with the installed page from the computer's file manager (the manifest's file handlers), each launch
  // a pick; and files shared to it from a phone's files app or an e-mail (its share target), which the offline worker
  // holds for the page it opens. Both are taken as a pick is.
  function listenForLaunches(converterLoad) {
    if ('launchQueue' in window) {
      window.launchQueue.setConsumer((launch) => {
        const handles = Array.from(launch.files || []);
        if (handles.length > 0) {
          take(Promise.all(handles.map((handle) => handle.getFile()
            .catch((error) => ({ name: handle.name, unread: String(error && error.name) })))), converterLoad);
        }
      });
    }
    const worker = navigator.serviceWorker && navigator.serviceWorker.controller;
    if (new URLSearchParams(location.search).has('shared') && worker) {
      const channel = new MessageChannel();
      const files = new Promise((resolve) => {
        channel.port1.onmessage = (event) => resolve(Array.from(event.data || []));
      });
      worker.postMessage('shared-files', [channel.port2]);
      history.replaceState(null, '', location.pathname); // a reload is no second share
      take(files, converterLoad);
    }
  }

  Object.assign(Kobu, { listenForFiles, listenForLaunches });
})(globalThis.Kobu = globalThis.Kobu || {});
