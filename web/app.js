// The page of kest serve: one view at a time, chosen by the address's
// fragment (#/station/12, #/plan?from=..&to=..), each drawn from the JSON
// interface under /api/. Names are data: they are only ever set as text.
'use strict';

const state = { file: 0, files: [], generations: {} };

// An element with attributes and children; strings become text nodes.
function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v === null || v === undefined || v === false) continue;
    if (k === 'class') e.className = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v === true ? '' : String(v));
  }
  for (const c of children.flat()) {
    if (c === null || c === undefined || c === false) continue;
    e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return e;
}

function hashFor(view, params) {
  const q = new URLSearchParams(params || {});
  if (state.file) q.set('file', state.file);
  const s = q.toString();
  return '#/' + view + (s ? '?' + s : '');
}
const link = (text, view, params, attrs) => el('a', Object.assign({ href: hashFor(view, params) }, attrs || {}), text);
const stationLink = (id, name) => link(name, 'station/' + id, null, { class: 'station', 'data-station': id });
const routeLink = (id, name) => link(name, 'route/' + id, null, { class: 'route', 'data-route': id });

class ApiError extends Error {
  constructor(status, message) { super(message); this.status = status; }
}

async function api(path, params, options) {
  const q = new URLSearchParams(params || {});
  if (state.file) q.set('file', state.file);
  const s = q.toString();
  const r = await fetch('/api/' + path + (s ? '?' + s : ''), options);
  const type = r.headers.get('Content-Type') || '';
  if (!r.ok) {
    let message = r.statusText;
    if (type.startsWith('application/json')) message = (await r.json()).error;
    throw new ApiError(r.status, message);
  }
  return type.startsWith('application/json') ? r.json() : r;
}

function show(...nodes) {
  const view = document.getElementById('view');
  view.replaceChildren(...nodes);
}

function table(headings, rows) {
  return el('table', {}, el('thead', {}, el('tr', {}, headings.map((h) => el('th', {}, h)))),
    el('tbody', {}, rows));
}

// ---- overview

async function overview() {
  const [s, c] = await Promise.all([api('summary'), api('check')]);
  const counts = [['stations', s.stations], ['routes', s.routes], ['links', s.links], ['nodes', s.nodes],
    ['names', s.names], ['name text (bytes)', s.name_text], ['file size (bytes)', s.size]];
  const verdict = s.errors + s.warnings + s.infos === 0 ? 'no notices'
    : `${s.errors} errors, ${s.warnings} warnings, ${s.infos} infos` +
      (s.not_listed ? ` (${s.not_listed} more not listed)` : '');
  const stops = Object.entries(s.kestview || {}).filter(([, v]) => v !== null);
  const notices = c.notices.map((n) => el('tr', { class: n.severity },
    el('td', {}, n.code), el('td', {}, n.severity), el('td', {}, n.section),
    el('td', { class: 'num' }, n.index === null ? '' : recordLink(n)),
    el('td', { class: 'num' }, n.offset === null ? '' : n.offset), el('td', {}, n.message)));
  show(el('h1', {}, s.name),
    el('table', { id: 'counts' }, counts.map(([k, v]) => el('tr', {}, el('th', {}, k), el('td', { class: 'num' }, v)))),
    el('h2', {}, 'Check'), el('p', { id: 'verdict' }, verdict),
    stops.length ? el('p', { class: 'error' }, 'kestview stops on report kinds ' + stops.map(([k]) => k).join(', ')) : null,
    notices.length ? table(['code', 'severity', 'section', 'index', 'offset', 'message'], notices) : null);
}

function recordLink(n) {
  if (!n.record) return String(n.index);
  const view = n.record.kind + '/' + n.record.id;
  return link(String(n.index), view, null, { class: 'record' });
}

// ---- a station, a route, a link

function nodeRows(nodes) {
  return nodes.map((n) => el('tr', { class: n.cancelled ? 'cancelled' : null },
    el('td', { class: 'num' }, n.node),
    el('td', { class: 'num' }, n.station_id === null ? `${n.target} (not a link)` : link(String(n.target), 'link/' + n.target)),
    el('td', {}, n.station_id === null ? '' : stationLink(n.station_id, n.station)),
    el('td', {}, n.station_id === null ? '' : routeLink(n.route_id, n.route)),
    el('td', { class: 'num' }, n.cost), el('td', {}, n.cancelled ? 'cancelled' : '')));
}
const nodeHeadings = ['node', 'target link', 'station', 'route', 'cost', ''];

async function station(id) {
  const s = await api('station/' + id);
  const links = s.links.map((l) => [
    el('h3', {}, link(`link ${l.link}`, 'link/' + l.link), ' on ', routeLink(l.route_id, l.route)),
    table(nodeHeadings, nodeRows(l.nodes))]);
  show(el('h1', { id: 'station-name' }, s.name), el('p', { id: 'station-reading' }, s.reading === null ? '(no reading)' : s.reading),
    el('p', { class: 'muted' }, `station #${s.station_id}`),
    el('h2', {}, 'Routes'),
    table(['route', 'position'], s.routes.map((r) => el('tr', {}, el('td', {}, routeLink(r.route_id, r.route)),
      el('td', { class: 'num' }, r.position)))),
    el('h2', {}, 'Neighbours'), el('p', {}, s.neighbours.flatMap((n, i) => [i ? ', ' : '', stationLink(n.station_id, n.station)])),
    el('p', {}, link('Plan a route from here', 'plan', { from: '#' + s.station_id }), ' · ',
      link('Map around it', 'map', { station: s.station_id })),
    el('h2', {}, 'Links'), ...links.flat(),
    mapPanel({ station: s.station_id, hops: 1 }, { selected: [s.station_id] }));
}

async function route(id) {
  const r = await api('route/' + id);
  show(el('h1', {}, r.name), el('p', { class: 'muted' }, `route #${r.route_id}`),
    table(['transfer cost', 'flags', 'company', 'loop'], [el('tr', {}, el('td', { class: 'num' }, r.transfer_cost),
      el('td', {}, '0x' + r.flags.toString(16).padStart(4, '0')),
      el('td', {}, `${r.company} (${r.company_len} bytes)`), el('td', {}, r.loop ? 'yes' : 'no'))]),
    el('h2', {}, 'Members'),
    table(['#', 'position', 'station'], r.members.map((m, i) => el('tr', {}, el('td', { class: 'num' }, i),
      el('td', { class: 'num' }, m.position), el('td', {}, stationLink(m.station_id, m.station))))),
    el('h2', {}, 'Links'),
    table(['link', 'station'], r.links.map((l) => el('tr', {}, el('td', { class: 'num' }, link(String(l.link), 'link/' + l.link)),
      el('td', {}, stationLink(l.station_id, l.station))))),
    mapPanel({ route: r.route_id }, {}));
}

async function linkView(id) {
  const l = await api('link/' + id);
  show(el('h1', {}, `link ${l.link}`), el('p', {}, stationLink(l.station_id, l.station), ' on ', routeLink(l.route_id, l.route),
    el('span', { class: 'muted' }, ` (head at offset ${l.offset})`)),
    el('h2', {}, 'Nodes'), table(nodeHeadings, nodeRows(l.nodes)));
}

// ---- search as you type

const search = { timer: 0, abort: null, active: -1 };

async function runSearch(text) {
  const list = document.getElementById('results');
  if (search.abort) search.abort.abort();
  if (!text.trim()) { list.hidden = true; return; }
  search.abort = new AbortController();
  const signal = search.abort.signal;
  try {
    const [st, ro] = await Promise.all([api('stations', { q: text, limit: 20 }, { signal }),
      api('routes', { q: text, limit: 5 }, { signal })]);
    const items = st.stations.map((s) => el('li', {}, el('a', { href: hashFor('station/' + s.station_id), class: 'hit' },
      s.name, ' ', el('span', { class: 'kind' }, (s.reading || '') + ' · station #' + s.station_id))))
      .concat(ro.routes.map((r) => el('li', {}, el('a', { href: hashFor('route/' + r.route_id), class: 'hit' },
        r.name, ' ', el('span', { class: 'kind' }, 'route #' + r.route_id)))));
    if (!items.length) items.push(el('li', {}, el('span', { class: 'muted' }, 'nothing found')));
    if (st.total > st.stations.length) items.push(el('li', { class: 'muted' }, `${st.total - st.stations.length} more stations`));
    list.replaceChildren(...items);
    list.hidden = false;
    search.active = -1;
  } catch (e) {
    if (e.name !== 'AbortError') { list.replaceChildren(el('li', { class: 'error' }, e.message)); list.hidden = false; }
  }
}

function setUpSearch() {
  const input = document.getElementById('search');
  const list = document.getElementById('results');
  input.addEventListener('input', () => runSearch(input.value));
  input.addEventListener('keydown', (ev) => {
    const hits = [...list.querySelectorAll('a.hit')];
    if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      ev.preventDefault();
      search.active = Math.max(0, Math.min(hits.length - 1, search.active + (ev.key === 'ArrowDown' ? 1 : -1)));
      hits.forEach((h, i) => h.classList.toggle('active', i === search.active));
    } else if (ev.key === 'Enter' && hits.length) {
      location.hash = hits[Math.max(0, search.active)].getAttribute('href');
      list.hidden = true;
    } else if (ev.key === 'Escape') {
      list.hidden = true;
    }
  });
  list.addEventListener('click', () => { list.hidden = true; });
  document.addEventListener('click', (ev) => { if (!ev.target.closest('#search-box')) list.hidden = true; });
}

// ---- route planner

// A text field that completes station names from the search; its value is
// what kest route takes (a name, a reading or #INDEX).
function stationField(name, label, value) {
  const listId = name + '-options';
  const input = el('input', { name, id: 'plan-' + name, list: listId, value: value || '', autocomplete: 'off', size: 24 });
  const options = el('datalist', { id: listId });
  input.addEventListener('input', async () => {
    if (!input.value.trim() || input.value.startsWith('#')) return;
    try {
      const r = await api('stations', { q: input.value, limit: 12 });
      options.replaceChildren(...r.stations.map((s) => el('option', { value: '#' + s.station_id }, `${s.name} ${s.reading || ''}`)));
    } catch (e) { /* the list stays as it was */ }
  });
  return el('label', {}, label, input, options);
}

async function plan(params) {
  const form = el('form', { class: 'inline', id: 'plan-form' }, stationField('from', 'From', params.get('from')),
    stationField('to', 'To', params.get('to')), el('button', { type: 'submit', id: 'plan-go' }, 'Plan'));
  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    location.hash = hashFor('plan', { from: form.elements.from.value, to: form.elements.to.value });
  });
  const out = el('div', { id: 'plan-result' });
  show(el('h1', {}, 'Route planner'), form, out);
  const from = params.get('from'), to = params.get('to');
  if (!from || !to) return;
  let p;
  try {
    p = await api('plan', { from, to });
  } catch (e) {
    out.replaceChildren(el('p', { class: 'error' }, e.message));
    return;
  }
  if (p.cost === null) {
    out.replaceChildren(el('p', { id: 'plan-total' }, `no path leads from ${p.from} to ${p.to}`));
    return;
  }
  let last = null;
  const rows = p.steps.map((s, i) => {
    const change = i > 0 && s.route_id !== last;
    last = s.route_id;
    return el('tr', { class: change ? 'change' : null }, el('td', {}, change ? '*' : ''),
      el('td', { class: 'num' }, s.cost), el('td', {}, stationLink(s.station_id, s.station)),
      el('td', {}, routeLink(s.route_id, s.route)), el('td', { class: 'num' }, link(String(s.link), 'link/' + s.link)));
  });
  const stations = [...new Set(p.steps.map((s) => s.station_id))];
  out.replaceChildren(el('h2', {}, `${p.from} → ${p.to}`),
    table(['', 'cost', 'station', 'route', 'link'], rows),
    el('p', { id: 'plan-total', class: 'change' }, `total ${p.cost}`),
    mapPanel({ from: '#' + p.from_id, to: '#' + p.to_id }, { path: p.steps.map((s) => s.station_id), selected: stations }));
}

// ---- the map

// The SVG the server laid out, taken in as a document of its own and
// stripped of anything that could run, then made to zoom, pan and click.
function svgFrom(text) {
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  const svg = doc.documentElement;
  if (svg.nodeName !== 'svg') throw new Error('the map could not be read');
  svg.querySelectorAll('script, foreignObject, iframe, a').forEach((n) => n.replaceWith(...n.childNodes));
  for (const n of svg.querySelectorAll('*')) {
    for (const a of [...n.attributes]) if (/^on/i.test(a.name) || /href/i.test(a.name)) n.removeAttribute(a.name);
  }
  return document.importNode(svg, true);
}

function stationOfNode(g) {
  const t = g.querySelector('title');
  const m = t && /^s(\d+)$/.exec(t.textContent);
  return m ? Number(m[1]) : null;
}

function makeZoomable(box, svg) {
  const vb = svg.viewBox.baseVal;
  if (!vb || !vb.width) return;
  svg.removeAttribute('width');
  svg.removeAttribute('height');
  const view = { x: vb.x, y: vb.y, w: vb.width, h: vb.height };
  const apply = () => svg.setAttribute('viewBox', `${view.x} ${view.y} ${view.w} ${view.h}`);
  const zoom = (f, cx, cy) => {
    view.x = cx - (cx - view.x) * f; view.y = cy - (cy - view.y) * f; view.w *= f; view.h *= f; apply();
  };
  const point = (ev) => {
    const r = svg.getBoundingClientRect();
    const s = Math.max(view.w / r.width, view.h / r.height);
    return { x: view.x + (ev.clientX - r.left) * s, y: view.y + (ev.clientY - r.top) * s, s };
  };
  box.addEventListener('wheel', (ev) => {
    ev.preventDefault();
    const p = point(ev);
    zoom(ev.deltaY > 0 ? 1.2 : 1 / 1.2, p.x, p.y);
  }, { passive: false });
  let drag = null;
  box.addEventListener('pointerdown', (ev) => {
    if (ev.target.closest('g.node')) return;
    drag = { x: ev.clientX, y: ev.clientY, s: point(ev).s };
    box.setPointerCapture(ev.pointerId);
  });
  box.addEventListener('pointermove', (ev) => {
    if (!drag) return;
    view.x -= (ev.clientX - drag.x) * drag.s; view.y -= (ev.clientY - drag.y) * drag.s;
    drag.x = ev.clientX; drag.y = ev.clientY; apply();
  });
  box.addEventListener('pointerup', () => { drag = null; });
  return { zoom: (f) => zoom(f, view.x + view.w / 2, view.y + view.h / 2), reset: () => { Object.assign(view, { x: vb.x, y: vb.y, w: vb.width, h: vb.height }); apply(); } };
}

// A map of the part that params select (station and hops, route, from and
// to), with the stations of marks.selected and the path of marks.path shown.
function mapPanel(params, marks) {
  const box = el('div', { id: 'map' }, el('p', { class: 'muted' }, 'Laying out the map…'));
  const note = el('span', { class: 'muted', id: 'map-note' });
  const tools = el('div', { class: 'map-tools' });
  const panel = el('section', {}, el('h2', {}, 'Map'), tools, box);
  api('graph.svg', params).then(async (r) => {
    const svg = svgFrom(await r.text());
    box.replaceChildren(svg);
    const shown = r.headers.get('X-Kest-Stations-Shown'), all = r.headers.get('X-Kest-Stations');
    if (shown && all && shown !== all) note.textContent = `${shown} of ${all} stations: the part around the selection`;
    const selected = new Set(marks.selected || []);
    const path = marks.path || [];
    const onPath = new Set(path);
    const pairs = new Set(path.slice(1).map((s, i) => `s${path[i]}--s${s}`).concat(path.slice(1).map((s, i) => `s${s}--s${path[i]}`)));
    for (const g of svg.querySelectorAll('g.node')) {
      const s = stationOfNode(g);
      if (s === null) continue;
      g.classList.toggle('selected', selected.has(s) && !onPath.size);
      g.classList.toggle('on-path', onPath.has(s));
      g.setAttribute('data-station', s);
    }
    for (const g of svg.querySelectorAll('g.edge')) {
      const t = g.querySelector('title');
      if (t && pairs.has(t.textContent.replace('->', '--'))) g.classList.add('on-path');
    }
    const z = makeZoomable(box, svg);
    if (z) tools.replaceChildren(el('button', { type: 'button', onclick: () => z.zoom(1 / 1.5) }, '+'),
      el('button', { type: 'button', onclick: () => z.zoom(1.5) }, '−'),
      el('button', { type: 'button', onclick: () => z.reset() }, 'whole'), note);
  }).catch((e) => box.replaceChildren(el('p', { class: 'error' }, 'No map: ' + e.message)));
  box.addEventListener('click', (ev) => {
    const g = ev.target.closest('g.node');
    const s = g ? stationOfNode(g) : null;
    if (s !== null) location.hash = hashFor('station/' + s);
  });
  return panel;
}

async function mapView(params) {
  const p = {};
  for (const k of ['station', 'hops', 'route']) if (params.get(k) !== null) p[k] = params.get(k);
  const routes = await api('routes', { limit: 1000 });
  const route = el('select', { name: 'route', id: 'map-route' }, el('option', { value: '' }, '(any)'),
    routes.routes.map((r) => el('option', { value: r.route_id, selected: String(r.route_id) === p.route }, r.name)));
  const hops = el('select', { name: 'hops' }, [1, 2, 3, 4, 5].map((h) =>
    el('option', { value: h, selected: String(h) === (p.hops || '2') }, h)));
  const around = stationField('station', 'Around station', p.station !== undefined ? '#' + p.station : '');
  const form = el('form', { class: 'inline', id: 'map-form' }, around, el('label', {}, 'Hops', hops),
    el('label', {}, 'Route', route), el('button', { type: 'submit' }, 'Draw'));
  form.addEventListener('submit', async (ev) => {
    ev.preventDefault();
    const q = {};
    const text = form.elements.station.value.trim();
    if (text) {
      try {
        const hit = text.startsWith('#') ? { stations: [{ station_id: text.slice(1) }] }
          : await api('stations', { q: text, limit: 1 });
        if (hit.stations.length) { q.station = hit.stations[0].station_id; q.hops = form.elements.hops.value; }
      } catch (e) { /* drawn without it */ }
    }
    if (form.elements.route.value) q.route = form.elements.route.value;
    location.hash = hashFor('map', q);
  });
  const marks = p.station !== undefined ? { selected: [Number(p.station)] } : {};
  show(el('h1', {}, 'Map'), form,
    el('p', { class: 'muted' }, 'Click a station to open it; the wheel zooms, dragging pans.'), mapPanel(p, marks));
}

// ---- the viewer's reports, and the exports

const kinds = [[0, 'counts'], [1, 'adjacency links'], [2, 'node chains'], [3, 'stations in name order'],
  [4, 'routes'], [5, 'counts (no report of its own)'], [6, 'stations in table order'], [7, 'routes with their stations']];

async function report(params) {
  const field = (name, label, value) => el('label', {}, label, el('input', { name, value, size: 6, inputmode: 'numeric' }));
  const kind = el('select', { name: 'kind', id: 'report-kind' },
    kinds.map(([k, t]) => el('option', { value: k, selected: String(k) === (params.get('kind') || '0') }, `${k}: ${t}`)));
  const form = el('form', { class: 'inline', id: 'report-form' }, el('label', {}, 'Kind', kind),
    field('from', 'From', params.get('from') || '0'), field('to', 'To', params.get('to') || '199'),
    field('max', 'Max chain', params.get('max') || '65535'), field('min', 'Min chain', params.get('min') || '0'),
    el('button', { type: 'submit' }, 'Show'));
  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    const q = {};
    for (const k of ['kind', 'from', 'to', 'max', 'min']) q[k] = form.elements[k].value;
    location.hash = hashFor('report', q);
  });
  const out = el('pre', { id: 'report-text' });
  const status = el('p', { class: 'muted' });
  show(el('h1', {}, "The viewer's reports"), form, status, out);
  if (params.get('kind') === null) return;
  const q = {};
  for (const k of ['kind', 'from', 'to', 'max', 'min']) if (params.get(k) !== null) q[k] = params.get(k);
  try {
    const r = await api('report', q);
    out.textContent = await r.text();
    status.textContent = `kestview's exit status: ${r.headers.get('X-Kestview-Status')}` +
      (r.headers.get('X-Kest-Truncated') ? ' (cut short: the report is too large; narrow the range)' : '');
  } catch (e) {
    status.replaceChildren(el('span', { class: 'error' }, e.message));
  }
}

function exportsView() {
  const q = state.file ? '?file=' + state.file : '';
  show(el('h1', {}, 'Exports'), el('p', {}, 'The data set as kest export writes it:'),
    el('ul', {}, el('li', {}, el('a', { href: '/api/export.json' + q, download: '' }, 'JSON')),
      el('li', {}, el('a', { href: '/api/export.zip' + q, download: '' }, 'CSV files (zip)')),
      el('li', {}, el('a', { href: '/api/export.sqlite' + q, download: '' }, 'SQLite database'))));
}

// ---- the views, and files read again

async function render() {
  const [path, query] = location.hash.replace(/^#\/?/, '').split('?');
  const params = new URLSearchParams(query || '');
  const file = Number(params.get('file') || 0);
  if (file !== state.file && file < state.files.length) { state.file = file; document.getElementById('file').value = file; }
  const [view, id] = (path || 'overview').split('/');
  for (const a of document.querySelectorAll('nav a')) a.classList.toggle('current', a.dataset.view === view);
  try {
    switch (view) {
      case 'station': await station(id); break;
      case 'route': await route(id); break;
      case 'link': await linkView(id); break;
      case 'plan': await plan(params); break;
      case 'map': await mapView(params); break;
      case 'report': await report(params); break;
      case 'exports': exportsView(); break;
      default: await overview();
    }
  } catch (e) {
    show(el('h1', {}, 'Not found'), el('p', { class: 'error' }, e.message));
  }
}

async function watchFiles() {
  try {
    const r = await api('files');
    state.files = r.files;
    const select = document.getElementById('file');
    if (select.options.length !== r.files.length) {
      select.replaceChildren(...r.files.map((f) => el('option', { value: f.file }, f.name)));
      select.value = state.file;
      select.hidden = r.files.length < 2;
    }
    const banner = document.getElementById('banner');
    const changed = r.files.filter((f) => state.generations[f.file] !== undefined && state.generations[f.file] !== f.generation);
    const stale = r.files.filter((f) => f.stale);
    for (const f of r.files) state.generations[f.file] = f.generation;
    if (changed.length) {
      banner.textContent = changed.map((f) => `${f.name} changed on disk and was read again at ` +
        new Date(f.loaded_at * 1000).toLocaleTimeString()).join('; ');
      banner.hidden = false;
      if (changed.some((f) => f.file === state.file)) render();
    } else if (stale.length) {
      banner.textContent = stale.map((f) => f.stale + ' (showing it as last read)').join('; ');
      banner.hidden = false;
    }
  } catch (e) { /* the server may be gone for now */ }
}

async function start() {
  setUpSearch();
  document.getElementById('file').addEventListener('change', (ev) => {
    state.file = Number(ev.target.value);
    location.hash = hashFor('overview');
  });
  await watchFiles();
  window.addEventListener('hashchange', render);
  await render();
  setInterval(watchFiles, 2000);
}

start();
