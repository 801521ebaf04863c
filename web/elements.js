// Making the page's elements. Text from a file or the converter goes in only as text, never as markup.
// Adds to Kobu: byId, make, svgElement, svg, isolated, fill, loadScript, loadStyle.
// Uses of Kobu: isHebrew.
'use strict';

(function (Kobu) {
  const svgNamespace = 'http://www.w3.org/2000/svg';

  const byId = (id) => document.getElementById(id);

  function make(tag, attributes = {}, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes)) {
      node.setAttribute(key, value);
    }
    node.append(...children);
    return node;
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

  // A text of a file or of the converter, isolated from the words around it, marked Hebrew where it is. A file name
  // reads in the page's direction (`direction`), so that its extension comes last in either language; a waypoint's
  // text takes the direction of its own first letters.
  function isolated(value, direction) {
    const node = document.createElement('bdi');
    node.textContent = value;
    if (Kobu.isHebrew(value)) {
      node.lang = 'he';
    }
    if (direction) {
      node.dir = direction;
    }
    return node;
  }

  // Puts a template's text into `target`, each {i} replaced by values[i]: a string, a number or a node.
  function fill(target, template, ...values) {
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

  // One of the page's own scripts or styles, loaded once, when a part is first wanted (the map's): a promise that
  // settles when it is there, or fails where the file is missing.
  const loaded = new Map();
  function loadFile(name) {
    if (!loaded.has(name)) {
      loaded.set(name, new Promise((resolve, reject) => {
        const node = name.endsWith('.css') ? make('link', { rel: 'stylesheet', href: name }) :
          make('script', { src: name });
        node.addEventListener('load', resolve);
        node.addEventListener('error', () => reject(new Error(`${name} is missing`)));
        document.head.append(node);
      }));
    }
    return loaded.get(name);
  }

  Object.assign(Kobu, { byId, make, svgElement, svg, isolated, fill, loadScript: loadFile, loadStyle: loadFile });
})(globalThis.Kobu = globalThis.Kobu || {});
