// The editor page: shows the drawing the server holds and sends the user's
// edits. The server applies them through the host, so every rule of the
// add-on lives there; this page only draws and asks.
"use strict";

const token = document.body.dataset.token;
const SVG = "http://www.w3.org/2000/svg";
const SNAP = 0.15;  // inches within which a dragged end glues to a point
let state = null;
let pictureUrl = null;
let drag = null;
let armed = null;  // the stencil shape a click on the drawing drops

const $ = (id) => document.getElementById(id);

function status(text) { $("status").textContent = text || ""; }

async function request(path, edit) {
  const options = { headers: { "X-Editor-Token": token } };
  if (edit) {
    options.method = "POST";
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(edit);
  }
  const response = await fetch(path, options);
  return { ok: response.ok, body: await response.json() };
}

async function refresh() {
  const { ok, body } = await request("/api/state");
  if (ok) show(body);
}

// Sends one edit; the answer carries the drawing as it now stands.
async function edit(change) {
  const watching = setTimeout(watchProgress, 300);
  inFlight += 1;
  let answer;
  try {
    answer = await request("/api/edit", change);
  } finally {
    inFlight -= 1;
    clearTimeout(watching);
    clearTimeout(progressTimer);
    progressTimer = null;
    $("progress").hidden = true;
  }
  const { ok, body } = answer;
  if (ok) {
    status("");
    show(body);
  } else {
    status(body.error || "the edit was refused");
    if (body.state) show(body.state);
  }
  return ok;
}

// A calculation that takes a while shows how far it has come, and can be cancelled.
let progressTimer = null;
let inFlight = 0;
async function watchProgress() {
  const { ok, body } = await request("/api/progress");
  if (!inFlight) return;
  if (ok && body.running) {
    $("progress").hidden = false;
    $("progress-bar").value = body.limitMs > 0 ? Math.min(1, body.timeMs / body.limitMs) : 0;
    $("progress-text").textContent = `${(body.timeMs / 1000).toFixed(3)} s, ${body.steps} steps`;
  }
  progressTimer = setTimeout(watchProgress, 250);
}

function shapeById(id) { return state.shapes.find((s) => s.id === id); }
function topShape(prefix) { return state.shapes.find((s) => s.parent === 0 && s.name.startsWith(prefix)); }
function flipY(y) { return state.height - y; }

function element(name, attributes, parent) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (parent) parent.appendChild(e);
  return e;
}

// Where a mouse event lies on the page, in inches from its lower left corner.
function pagePoint(event) {
  const svg = $("drawing");
  const p = svg.createSVGPoint();
  p.x = event.clientX;
  p.y = event.clientY;
  const q = p.matrixTransform(svg.getScreenCTM().inverse());
  return { x: q.x, y: flipY(q.y) };
}

function showToolbar() {
  const bar = $("toolbar");
  bar.textContent = "";
  let number = 0;
  for (const item of state.toolbar) {
    if (item.separator) {
      const s = document.createElement("span");
      s.className = "separator";
      bar.appendChild(s);
      continue;
    }
    number += 1;
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = String(number);
    b.title = item.caption;
    b.setAttribute("aria-label", item.caption);
    b.dataset.command = item.command;
    b.disabled = !item.enabled;
    if (item.toggle) {
      b.setAttribute("aria-pressed", item.pressed ? "true" : "false");
      b.classList.toggle("pressed", item.pressed);
    }
    b.addEventListener("click", () => edit({ op: "button", command: item.command }));
    bar.appendChild(b);
  }
}

function showPages() {
  const tabs = $("pages");
  tabs.textContent = "";
  for (const name of state.pages) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = name;
    b.className = name === state.page ? "current" : "";
    b.addEventListener("click", () => edit({ op: "turn", page: name }));
    tabs.appendChild(b);
  }
}

function showPalette() {
  const palette = $("palette");
  if (palette.childElementCount === state.palette.length) return;
  palette.textContent = "";
  for (const name of state.palette) {
    const d = document.createElement("div");
    d.textContent = name;
    d.draggable = true;
    d.dataset.shape = name;
    d.addEventListener("dragstart", (e) => e.dataTransfer.setData("text/x-stencil", name));
    d.addEventListener("click", () => {
      armed = armed === name ? null : name;
      for (const other of palette.children) other.classList.toggle("armed", other.dataset.shape === armed);
    });
    palette.appendChild(d);
  }
}

function gluedEnd(id, end) { return state.glue.find((g) => g.from === id && g.end === end); }

function showDrawing() {
  const svg = $("drawing");
  svg.textContent = "";
  const scale = 80;
  svg.setAttribute("viewBox", `0 0 ${state.width} ${state.height}`);
  svg.setAttribute("width", state.width * scale);
  svg.setAttribute("height", state.height * scale);
  if (pictureUrl) URL.revokeObjectURL(pictureUrl);
  pictureUrl = URL.createObjectURL(new Blob([state.picture], { type: "image/svg+xml" }));
  element("image", { href: pictureUrl, x: 0, y: 0, width: state.width, height: state.height }, svg);
  const selected = new Set(state.selection);
  const top = state.shapes.filter((s) => s.parent === 0);
  for (const s of top.filter((t) => t.type === "shape")) {
    const b = s.box;
    const r = element("rect", { x: b.left, y: flipY(b.bottom + b.height), width: b.width, height: b.height,
      class: "hit" + (selected.has(s.id) ? " selected" : ""), "data-id": s.id, "data-name": s.name }, svg);
    r.addEventListener("mousedown", (e) => startMove(e, s));
    r.addEventListener("contextmenu", (e) => openMenu(e, s));
  }
  for (const s of top.filter((t) => t.type === "connector")) {
    const l = element("line", { x1: s.begin.x, y1: flipY(s.begin.y), x2: s.end.x, y2: flipY(s.end.y),
      class: "line-hit" + (selected.has(s.id) ? " selected" : ""), "data-id": s.id, "data-name": s.name }, svg);
    l.addEventListener("mousedown", (e) => startMove(e, s));
    for (const end of ["begin", "end"]) {
      const p = s[end];
      const c = element("circle", { cx: p.x, cy: flipY(p.y), r: 0.06,
        class: "end" + (gluedEnd(s.id, end) ? " glued" : ""), "data-id": s.id, "data-end": end,
        "data-name": s.name }, svg);
      c.addEventListener("mousedown", (e) => startEndDrag(e, s, end));
    }
  }
}

function showInspector() {
  const one = state.selection.length === 1 ? shapeById(state.selection[0]) : null;
  $("selected-name").textContent = one ? one.name : "Nothing selected";
  const text = $("text");
  if (!one || text.dataset.id !== String(one.id) || document.activeElement !== text) text.value = one ? one.text : "";
  text.dataset.id = one ? one.id : "";
  text.disabled = !one;
  $("apply-text").disabled = !one;
  $("delete").disabled = !one;
  for (const [id, prefix] of [["step", vocabulary.kStepPrefix], ["time", vocabulary.kTimePrefix]]) {
    const input = $(id);
    const s = topShape(prefix);
    if (document.activeElement !== input) input.value = s ? s.text : "";
    input.disabled = !s;
  }
}

function showMessages() {
  const dialog = $("message");
  if (state.messages.length === 0 || dialog.open) return;
  $("message-caption").textContent = state.messages[0].caption;
  $("message-text").textContent = state.messages[0].text;
  dialog.showModal();
}

function show(next) {
  state = next;
  $("file").textContent = `${state.file} (${state.document})`;
  showToolbar();
  showPages();
  showPalette();
  showDrawing();
  showInspector();
  showMessages();
  showFindings();
}

// What the analysis found in the last calculation: kind, time span, sentence.
function showFindings() {
  const list = $("findings-list");
  list.replaceChildren();
  const findings = state.findings || [];
  $("findings-none").hidden = findings.length > 0;
  for (const f of findings) {
    const item = document.createElement("li");
    item.dataset.kind = f.kind;
    const kind = document.createElement("span");
    kind.className = "kind";
    const to = f.lastsToEnd ? "the end" : `${(f.toMs / 1000).toFixed(3)} s`;
    kind.textContent = `${f.kind}, ${(f.fromMs / 1000).toFixed(3)} s to ${to}`;
    item.append(kind, document.createElement("br"), f.text);
    list.appendChild(item);
  }
}

function startMove(event, shape) {
  if (event.button !== 0) return;
  event.preventDefault();
  const from = pagePoint(event);
  drag = { kind: "move", shape, from, moved: false };
}

function startEndDrag(event, shape, end) {
  if (event.button !== 0) return;
  event.preventDefault();
  event.stopPropagation();
  drag = { kind: "end", shape, end, moved: false };
  const svg = $("drawing");
  for (const s of state.shapes) {
    s.points.forEach((p) => element("circle", { cx: p.x, cy: flipY(p.y), r: SNAP, class: "point" }, svg));
  }
}

// The nearest connection point within reach of a page point.
function nearestPoint(p, except) {
  let best = null;
  for (const s of state.shapes) {
    if (s.id === except) continue;
    s.points.forEach((q, i) => {
      const d = Math.hypot(q.x - p.x, q.y - p.y);
      if (d <= SNAP && (!best || d < best.d)) best = { d, to: s.id, point: i + 1 };
    });
  }
  return best;
}

document.addEventListener("mousemove", (event) => {
  if (!drag) return;
  drag.moved = true;
  if (drag.kind === "end") {
    const p = pagePoint(event);
    const handle = document.querySelector(`circle.end[data-id="${drag.shape.id}"][data-end="${drag.end}"]`);
    if (handle) {
      handle.setAttribute("cx", p.x);
      handle.setAttribute("cy", flipY(p.y));
    }
  }
});

document.addEventListener("mouseup", (event) => {
  if (!drag) return;
  const d = drag;
  drag = null;
  const p = pagePoint(event);
  if (d.kind === "end") {
    if (!d.moved) return edit({ op: "select", ids: [d.shape.id] });
    const target = nearestPoint(p, d.shape.id);
    if (target) return edit({ op: "glue", id: d.shape.id, end: d.end, to: target.to, point: target.point });
    return edit({ op: "moveEnd", id: d.shape.id, end: d.end, x: p.x, y: p.y });
  }
  const dx = p.x - d.from.x, dy = p.y - d.from.y;
  if (!d.moved || Math.hypot(dx, dy) < 0.02) return edit({ op: "select", ids: [d.shape.id] });
  if (d.shape.type === "connector")
    return edit({ op: "move", id: d.shape.id, x: d.shape.begin.x + dx, y: d.shape.begin.y + dy });
  return edit({ op: "move", id: d.shape.id, x: d.shape.pin.x + dx, y: d.shape.pin.y + dy });
});

function closeMenu() { $("menu").hidden = true; }

// A bridge's shortcut menu: the right-click selects it, which gives it its rows.
async function openMenu(event, shape) {
  event.preventDefault();
  if (!shape.name.startsWith(vocabulary.kBridgePrefix)) return;
  if (!(await edit({ op: "select", ids: [shape.id] }))) return;
  const rows = (shapeById(shape.id) || shape).menu || [];
  const menu = $("menu");
  menu.textContent = "";
  rows.forEach((text, row) => {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = text;
    b.addEventListener("click", () => {
      closeMenu();
      edit({ op: "action", id: shape.id, row });
    });
    menu.appendChild(b);
  });
  menu.style.left = `${event.clientX}px`;
  menu.style.top = `${event.clientY}px`;
  menu.hidden = rows.length === 0;
}

document.addEventListener("click", (event) => {
  if (!$("menu").contains(event.target)) closeMenu();
});

$("canvas").addEventListener("mousedown", (event) => {
  if (armed && event.button === 0 && event.target.closest("#drawing")) {
    event.preventDefault();
    event.stopPropagation();
    const p = pagePoint(event);
    const name = armed;
    armed = null;
    for (const other of $("palette").children) other.classList.remove("armed");
    edit({ op: "add", shape: name, x: p.x, y: p.y });
  }
}, true);
$("canvas").addEventListener("mousedown", (event) => {
  if (event.target.id === "drawing" || event.target.tagName === "image") {
    if (event.button === 0 && state.selection.length) edit({ op: "select", ids: [] });
  }
});
$("canvas").addEventListener("dragover", (event) => event.preventDefault());
$("canvas").addEventListener("drop", (event) => {
  event.preventDefault();
  const name = event.dataTransfer.getData("text/x-stencil");
  if (!name) return;
  const p = pagePoint(event);
  edit({ op: "add", shape: name, x: p.x, y: p.y });
});

$("apply-text").addEventListener("click", () => {
  const id = Number($("text").dataset.id);
  if (id) edit({ op: "text", id, text: $("text").value });
});
$("delete").addEventListener("click", () => {
  if (state.selection.length === 1) edit({ op: "delete", id: state.selection[0] });
});
document.addEventListener("keydown", (event) => {
  if (event.key !== "Delete" || event.target.closest("input, textarea")) return;
  if (state && state.selection.length === 1) edit({ op: "delete", id: state.selection[0] });
});
for (const [id, prefix] of [["step", vocabulary.kStepPrefix], ["time", vocabulary.kTimePrefix]]) {
  $(id).addEventListener("change", () => {
    const s = topShape(prefix);
    if (s) edit({ op: "text", id: s.id, text: $(id).value });
  });
}
$("cancel").addEventListener("click", () =>
  fetch("/api/cancel", { method: "POST", headers: { "X-Editor-Token": token } }));
$("save").addEventListener("click", async () => {
  if (await edit({ op: "save" })) status("Saved.");
});
$("download").addEventListener("click", async (event) => {
  event.preventDefault();
  const response = await fetch("/api/download", { headers: { "X-Editor-Token": token } });
  const url = URL.createObjectURL(await response.blob());
  const a = document.createElement("a");
  a.href = url;
  a.download = state.file;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
});
$("message").addEventListener("close", () => edit({ op: "dismiss", count: 1 }));

// Another tab on the same drawing may have changed it.
setInterval(async () => {
  if (!state || drag) return;
  const { ok, body } = await request("/api/version");
  if (ok && body.version !== state.version) refresh();
}, 1000);

refresh();
