// The editor page: shows the drawing the server holds and sends the user's
// edits. The server applies them through the host, so every rule of the
// add-on lives there; this page only draws and asks.
"use strict";

const token = document.body.dataset.token;
const SVG = "http://www.w3.org/2000/svg";
// Inches within which a dragged end glues to a point: half the spacing of a
// bridge's ports, so that a drop between two never picks the farther.
const SNAP = 0.2;
const PULL = 0.3;  // inches a link's end moves off its port when the link goes down
let state = null;
let drag = null;
let armed = null;  // the stencil shape a click on the drawing drops
let scale = 80;    // pixels an inch
let fitted = false;
// Where the ends of each link taken down from this page were glued, to bring it up again.
const homes = new Map();

const $ = (id) => document.getElementById(id);

function status(text, ok) {
  $("status").textContent = text || "";
  $("status").classList.toggle("ok", !!ok);
}

// A state or an edit names the state the page shows, and is answered with
// what changed since.
const holding = (path) => (state ? `${path}?holds=${state.shown}` : path);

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
  const { ok, body } = await request(holding("/api/state"));
  if (ok) show(body);
}

// Sends one edit; the answer carries the drawing as it now stands.
async function edit(change) {
  const watching = setTimeout(watchProgress, 300);
  inFlight += 1;
  let answer;
  try {
    answer = await request(holding("/api/edit"), change);
  } finally {
    inFlight -= 1;
    clearTimeout(watching);
    clearTimeout(progressTimer);
    progressTimer = null;
    $("progress").hidden = true;
  }
  const { ok, body } = answer;
  // The drawing would put its results file out of its folder: the person
  // says whether it goes there, and the edit is sent again with the answer.
  if (!ok && body.confirm && !("resultsOutside" in change))
    return edit({ ...change, resultsOutside: window.confirm(body.confirm.question) ? body.confirm.path : false });
  if (ok) {
    status("");
    show(body);
  } else {
    status(body.error || "the edit was refused");
    if (body.state) show(body.state);
  }
  return ok;
}

// Several edits that make one act of the user's; stops at the first refused.
async function edits(changes) {
  for (const change of changes) if (!(await edit(change))) return false;
  return true;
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
function button(command) { return state.toolbar.find((b) => b.command === command); }
function enabled(command) { return !!button(command)?.enabled; }
function recording() { return !!button(vocabulary.CmdRec_OnOff)?.pressed; }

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

// Words and icons for the add-on's buttons; its captions stay the tooltips
// and the names a screen reader reads.
const BUTTON_WORDS = {
  CmdPlay_GotoStart: ["\u21E4", "Start"], CmdPlay_BackOneStep: ["\u25C0", "Back"],
  CmdPlay_ShowTime: ["\u25D4", "Show time"], CmdPlay_FwdOneStep: ["\u25B6", "Next"],
  CmdPlay_FwdToEnd: ["\u21E5", "End"],
  CmdReCa_GotoStart: ["\u21BB", "Recalculate: start"], CmdReCa_ToTime: ["\u21BB", "Recalculate: this time"],
  CmdReCa_ToEnd: ["\u21BB", "Recalculate: end"],
  CmdCalc_GotoStart: ["\u21E4", "Start"], CmdCalc_BackOneStep: ["\u25C0", "Back"],
  CmdCalc_ToTime: ["\u25D4", "To time"], CmdCalc_FwdOneStep: ["\u25B6", "Next"],
  CmdCalc_FwdToEnd: ["\u21E5", "To stability"],
  CmdRec_ClearChList: ["\u2715", "Clear changes"], CmdRec_OnOff: ["\u25CF", "Record"],
};
function groupOf(command) {
  if (command.startsWith("CmdPlay_")) return "Play";
  if (command.startsWith("CmdRec_")) return "Record";
  return "Calculate";
}

// The add-on's buttons in its order, grouped, each enabled as the add-on sets it.
function showToolbar() {
  const bar = $("toolbar");
  const focused = document.activeElement?.dataset?.command;
  bar.textContent = "";
  let group = null;
  for (const item of state.toolbar) {
    if (item.separator) continue;
    const name = groupOf(item.command);
    if (!group || group.dataset.group !== name) {
      group = document.createElement("div");
      group.className = "group";
      group.dataset.group = name;
      group.setAttribute("role", "group");
      group.setAttribute("aria-label", name);
      const label = document.createElement("span");
      label.className = "group-name";
      label.textContent = name;
      group.appendChild(label);
      bar.appendChild(group);
    }
    // Recalculating from the start and calculating on share a group, a rule apart.
    if (item.command.startsWith("CmdCalc_") && !group.querySelector(".separator")) {
      const rule = document.createElement("span");
      rule.className = "separator";
      group.appendChild(rule);
    }
    const [icon, word] = BUTTON_WORDS[item.command] || ["", item.caption];
    const b = document.createElement("button");
    b.type = "button";
    const i = document.createElement("span");
    i.className = "icon";
    i.setAttribute("aria-hidden", "true");
    i.textContent = icon;
    b.append(i, word);
    b.title = item.caption;
    b.setAttribute("aria-label", item.caption);
    b.dataset.command = item.command;
    b.disabled = !item.enabled;
    if (item.toggle) {
      b.setAttribute("aria-pressed", item.pressed ? "true" : "false");
      b.classList.toggle("pressed", item.pressed);
    }
    b.addEventListener("click", () => edit({ op: "button", command: item.command }));
    group.appendChild(b);
  }
  if (focused) bar.querySelector(`button[data-command="${focused}"]`)?.focus();
}

function showPages() {
  const tabs = $("pages");
  tabs.textContent = "";
  for (const name of state.pages) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = name;
    b.className = name === state.page ? "current" : "";
    if (name === state.page) b.setAttribute("aria-current", "page");
    b.addEventListener("click", () => edit({ op: "turn", page: name }));
    tabs.appendChild(b);
  }
}

// The palette: the network's parts, then the page's own objects; the
// settings have their form.
const PART_NAMES = [
  [vocabulary.kBridgePrefix, "Bridge (eight ports)", "network"], [vocabulary.kSegPrefix, "Link (LAN segment)", "network"],
  [vocabulary.kHubPrefix, "Hub bar", "network"], [vocabulary.kHubletPrefix, "Small round hub", "network"],
  [vocabulary.kWalkFromPrefix, "Edge marker (free end)", "network"], [vocabulary.kPortProbePrefix, "Port probe", "network"],
  [vocabulary.kProbeOutputPrefix, "Probe output", "page"], [vocabulary.kTimePrefix, "Time box", "page"],
  [vocabulary.kStepPrefix, "Step box", "page"], [vocabulary.kChangeListPrefix, "Change list", "page"],
  [vocabulary.kActivityListPrefix, "Activity list", "page"], [vocabulary.kVersionPrefix, "Version label", "page"],
  [vocabulary.kScenarioTitleSetting, "Scenario title (names the results file)", "page"],
];
function readableName(name) {
  const part = PART_NAMES.find(([prefix]) => name === prefix);
  return part ? part[1] : name;
}

function arm(name) {
  armed = armed === name ? null : name;
  for (const other of document.querySelectorAll("#palette button"))
    other.classList.toggle("armed", other.dataset.shape === armed);
  if (armed) status(`Click the drawing to place a ${readableName(armed).toLowerCase()}, or press Enter on it; Escape stops.`, true);
  else status("");
}

function showPalette() {
  const settingNames = new Set(state.settings.map((s) => s.name));
  const key = state.palette.join(" ");
  if ($("palette").dataset.key === key) return;
  $("palette").dataset.key = key;
  $("palette-network").textContent = "";
  $("palette-page").textContent = "";
  for (const [prefix, words, where] of PART_NAMES) {
    if (!state.palette.includes(prefix)) continue;
    const d = document.createElement("button");
    d.type = "button";
    d.textContent = words;
    d.draggable = true;
    d.dataset.shape = prefix;
    d.setAttribute("aria-label", `Add a ${words.toLowerCase()}`);
    d.addEventListener("dragstart", (e) => e.dataTransfer.setData("text/x-stencil", prefix));
    d.addEventListener("click", () => arm(prefix));
    $(where === "network" ? "palette-network" : "palette-page").appendChild(d);
  }
  // Shapes neither named above nor settings: still offered, by their names.
  for (const name of state.palette.filter((n) => !PART_NAMES.some(([p]) => p === n) && !settingNames.has(n))) {
    const d = document.createElement("button");
    d.type = "button";
    d.textContent = name;
    d.dataset.shape = name;
    d.addEventListener("click", () => arm(name));
    $("palette-page").appendChild(d);
  }
}

// The page's settings as a form; each change is written into its setting
// shape, checked by the server against the setting's range.
function showSettings() {
  const form = $("settings-form");
  if (form.contains(document.activeElement)) return;
  form.textContent = "";
  for (const s of state.settings) {
    const label = document.createElement("label");
    label.append(s.name, " ");
    let input;
    if (s.words.length) {
      input = document.createElement("select");
      for (const w of s.words) input.appendChild(new Option(w, w));
      const match = s.words.find((w) => w.toLowerCase()[0] === (s.value || "").toLowerCase()[0]);
      if (match) input.value = match;
    } else {
      input = document.createElement("input");
      input.type = "number";
      input.min = s.low;
      input.max = s.high;
      input.value = s.value;
    }
    input.dataset.setting = s.name;
    input.setAttribute("aria-label", `${s.name}${s.unit ? ` (${s.unit})` : ""}${s.words.length ? "" : `, ${s.low} to ${s.high}`}`);
    label.appendChild(input);
    if (s.id === 0) {
      input.disabled = true;
      const add = document.createElement("button");
      add.type = "button";
      add.textContent = "Add";
      add.setAttribute("aria-label", `Add the ${s.name} setting to the page`);
      add.addEventListener("click", () => edit({ op: "add", shape: s.name, x: state.width - 1.5, y: 1 }));
      label.append(" ", add);
    } else {
      input.addEventListener("change", () => edit({ op: "set", setting: s.name, value: String(input.value) }));
    }
    if (s.unit) {
      const unit = document.createElement("span");
      unit.className = "unit";
      unit.textContent = ` ${s.unit}`;
      label.appendChild(unit);
    }
    form.appendChild(label);
  }
}

function gluedEnd(id, end) { return state.glue.find((g) => g.from === id && g.end === end); }

// The connection points of the shape under the mouse, or of every shape
// while an end is dragged.
function showPoints(shapes) {
  const svg = $("drawing");
  for (const old of svg.querySelectorAll(".point")) old.remove();
  for (const s of shapes)
    s.points.forEach((p, i) => element("circle", { cx: p.x, cy: flipY(p.y), r: 0.07, class: "point",
      "data-id": s.id, "data-point": i + 1 }, svg));
}
function partsOf(group) { return state.shapes.filter((s) => s.id === group.id || s.parent === group.id); }

// The page's picture, shape by shape in the page's order: a piece's image is
// made again only when the server sent the piece anew.
const drawn = new Map();  // shape id -> { piece, image, url }
function showPieces(layer) {
  const keep = new Set();
  let before = null;
  for (let i = state.pieces.length - 1; i >= 0; i -= 1) {
    const piece = state.pieces[i];
    keep.add(piece.id);
    let d = drawn.get(piece.id);
    if (d && d.piece !== piece) {
      d.image?.remove();
      if (d.url) URL.revokeObjectURL(d.url);
      d = null;
    }
    if (!d) {
      d = { piece, image: null, url: null };
      if (piece.svg) {
        d.url = URL.createObjectURL(new Blob([piece.svg], { type: "image/svg+xml" }));
        d.image = element("image", { href: d.url, x: piece.left, y: flipY(piece.top), width: piece.width,
          height: piece.height, preserveAspectRatio: "none", "data-id": piece.id });
      }
      drawn.set(piece.id, d);
    }
    if (d.image) {
      if (d.image.parentNode !== layer || d.image.nextSibling !== before) layer.insertBefore(d.image, before);
      before = d.image;
    }
  }
  for (const [id, d] of drawn) {
    if (keep.has(id)) continue;
    d.image?.remove();
    if (d.url) URL.revokeObjectURL(d.url);
    drawn.delete(id);
  }
}

function showDrawing() {
  const svg = $("drawing");
  if (!fitted) fit();
  svg.setAttribute("viewBox", `0 0 ${state.width} ${state.height}`);
  svg.setAttribute("width", state.width * scale);
  svg.setAttribute("height", state.height * scale);
  $("zoom-level").textContent = `${Math.round((scale / 80) * 100)}%`;
  const layer = $("pieces") || element("g", { id: "pieces" }, svg);
  for (const old of [...svg.childNodes]) if (old !== layer) old.remove();
  svg.insertBefore(element("rect", { x: 0.5 / 72, y: 0.5 / 72, width: state.width - 1 / 72, height: state.height - 1 / 72,
    class: "page-edge" }), layer);
  showPieces(layer);
  const selected = new Set(state.selection);
  const top = state.shapes.filter((s) => s.parent === 0);
  for (const s of top.filter((t) => t.type === "shape")) {
    const b = s.box;
    const r = element("rect", { x: b.left, y: flipY(b.bottom + b.height), width: b.width, height: b.height,
      class: "hit" + (selected.has(s.id) ? " selected" : ""), "data-id": s.id, "data-name": s.name }, svg);
    r.addEventListener("mousedown", (e) => startMove(e, s));
    r.addEventListener("contextmenu", (e) => openMenu(e, s));
    r.addEventListener("mouseenter", () => { if (!drag) showPoints(partsOf(s)); });
    r.addEventListener("mouseleave", () => { if (!drag) showPoints([]); });
  }
  for (const s of top.filter((t) => t.type === "connector")) {
    const l = element("line", { x1: s.begin.x, y1: flipY(s.begin.y), x2: s.end.x, y2: flipY(s.end.y),
      class: "line-hit" + (selected.has(s.id) ? " selected" : ""), "data-id": s.id, "data-name": s.name }, svg);
    l.addEventListener("mousedown", (e) => startMove(e, s));
    l.addEventListener("contextmenu", (e) => openMenu(e, s));
    for (const end of ["begin", "end"]) {
      const p = s[end];
      // A glued end draws no dot over the port's mark; its handle shows on hover.
      const c = element("circle", { cx: p.x, cy: flipY(p.y), r: 0.08,
        class: "end" + (gluedEnd(s.id, end) ? " glued" : "") + (selected.has(s.id) ? " selected" : ""),
        "data-id": s.id, "data-end": end, "data-name": s.name }, svg);
      c.addEventListener("mousedown", (e) => startEndDrag(e, s, end));
    }
  }
}

// Zoom keeps the page point under `at` (client coordinates) where it is.
function zoomTo(next, at) {
  const canvas = $("canvas");
  const rect = canvas.getBoundingClientRect();
  const ax = at ? at.x - rect.left : rect.width / 2, ay = at ? at.y - rect.top : rect.height / 2;
  const px = (canvas.scrollLeft + ax - 8) / scale, py = (canvas.scrollTop + ay - 8) / scale;
  scale = Math.min(800, Math.max(10, next));
  fitted = true;
  if (state) showDrawing();
  canvas.scrollLeft = px * scale + 8 - ax;
  canvas.scrollTop = py * scale + 8 - ay;
}
function fit() {
  const rect = $("canvas").getBoundingClientRect();
  if (!state || rect.width < 50) return;
  scale = Math.max(10, Math.min((rect.width - 24) / state.width, (rect.height - 24) / state.height));
  fitted = true;
  if ($("drawing").childElementCount) showDrawing();
}

// The selected bridge's number, priority, power and protocol, and its ports.
function inspectBridge(group) {
  const box = $("inspect-bridge");
  const b = group.bridge;
  box.textContent = "";
  const field = (words, value, change, hint) => {
    const label = document.createElement("label");
    label.className = "field";
    const input = document.createElement("input");
    input.value = value;
    input.placeholder = hint || "";
    input.setAttribute("aria-label", `${words}${hint ? ` (${hint})` : ""}`);
    input.addEventListener("change", () => change(input.value));
    label.append(`${words} `, input);
    box.appendChild(label);
    return input;
  };
  field("Number", b.requestedNumber, (v) => edit({ op: "set", id: group.id, field: "number", value: v || "0" }),
    `hex; shown ${b.number || "after a calculation"}`).dataset.field = "number";
  field("Priority", b.priority, (v) => edit({ op: "set", id: group.id, field: "priority", value: v }),
    "0 to 65535").dataset.field = "priority";
  const rows = document.createElement("div");
  rows.className = "row-buttons";
  const act = (words, row, aria) => {
    const bt = document.createElement("button");
    bt.type = "button";
    bt.textContent = words;
    bt.setAttribute("aria-label", aria);
    bt.addEventListener("click", () => edit({ op: "action", id: group.id, row }));
    rows.appendChild(bt);
  };
  act(b.powered ? "Switch off" : "Switch on", 0, `Power: ${b.powered ? "on" : "off"}; switch it ${b.powered ? "off" : "on"}`);
  act(b.rstp ? "Force STP" : "Speak RSTP", 1, `Protocol: ${b.rstp ? "RSTP" : "STP compatible"}; toggle`);
  const facts = document.createElement("p");
  facts.textContent = `Power ${b.powered ? "on" : "off"}; ${b.rstp ? "RSTP" : "STP compatibility (forced)"}`;
  box.append(facts, rows);
  const table = document.createElement("table");
  table.innerHTML = "<caption>Ports</caption><tr><th>Port</th><th>Cost</th><th>Priority</th><th>Edge</th></tr>";
  for (const port of b.ports) {
    const glue = state.glue.find((g) => g.to === b.body && g.point === port.slot);
    const tr = document.createElement("tr");
    const cell = (content) => { const td = document.createElement("td"); td.append(content); tr.appendChild(td); };
    cell(String(port.slot));
    for (const [name, hint] of [["cost", "default"], ["priority", "80"]]) {
      const input = document.createElement("input");
      input.value = port[name];
      input.placeholder = hint;
      input.dataset.port = port.slot;
      input.dataset.field = name;
      input.setAttribute("aria-label", `Port ${port.slot} ${name}${name === "priority" ? " (hexadecimal, 0 to ff)" : " (1 to 200000000)"}`);
      input.addEventListener("change", () => edit({ op: "set", id: group.id, port: port.slot, field: name, value: input.value }));
      cell(input);
    }
    cell(glue ? (edgeLink(glue) ? "edge" : "") : "\u2013");
    table.appendChild(tr);
  }
  box.appendChild(table);
}

// Whether the link glued at a port ends at a free end or an edge marker.
function edgeLink(glue) {
  const other = state.glue.find((g) => g.from === glue.from && g.end !== glue.end);
  if (!other) return true;
  const to = shapeById(other.to);
  return !!to && to.name.startsWith(vocabulary.kWalkFromPrefix);
}

// A link goes down as a cable pulled at both ends, up as both plugged in
// again; at a time through the recorder, as the tool's `at T link` does.
function linkEdits(link, down) {
  const changes = [];
  if (down) {
    const glued = state.glue.filter((g) => g.from === link.id);
    homes.set(link.id, glued.map((g) => ({ ...g })));
    for (const g of glued) {
      const p = link[g.end];
      changes.push({ op: "moveEnd", id: link.id, end: g.end, x: p.x + PULL, y: p.y });
    }
  } else {
    for (const g of homes.get(link.id) || [])
      if (!gluedEnd(link.id, g.end)) changes.push({ op: "glue", id: link.id, end: g.end, to: g.to, point: g.point });
  }
  return changes;
}
function canChange(link, down) {
  return down ? state.glue.some((g) => g.from === link.id) : linkEdits(link, false).length > 0;
}
async function linkNow(link, down) {
  const changes = linkEdits(link, down);
  if (!changes.length) return status(down ? "the link is down already" : "where this link was is not known here: drag its ends onto ports");
  if (await edits(changes) && !recording()) status(`Link ${down ? "taken down" : "brought up"} on the drawing itself, from the start of every run (the recorder is off).`, true);
}
async function linkAt(link, down, seconds) {
  const changes = linkEdits(link, down);
  if (!changes.length) return status(down ? "the link is down already" : "where this link was is not known here: drag its ends onto ports");
  if (recording()) return status("the recorder is on; stop it first, a change at a time turns it on and off itself");
  const time = topShape(vocabulary.kTimePrefix);
  if (!time) return status("the page has no Time box to go to a time with");
  const calc = enabled(vocabulary.CmdCalc_ToTime) ? vocabulary.CmdCalc_ToTime : vocabulary.CmdReCa_ToTime;
  if (!(await edits([{ op: "text", id: time.id, text: seconds.toFixed(3) }, { op: "button", command: calc },
    { op: "button", command: vocabulary.CmdRec_OnOff }]))) return;
  const ok = await edits(changes);
  if (recording()) await edit({ op: "button", command: vocabulary.CmdRec_OnOff });
  if (ok) status(`Link ${down ? "down" : "up"} at ${seconds} s recorded; calculate on to see it.`, true);
}
function askTime(title) {
  return new Promise((resolve) => {
    const dialog = $("at-time");
    $("at-time-title").textContent = title;
    dialog.returnValue = "";
    dialog.addEventListener("close", () => {
      const seconds = Number($("at-time-seconds").value);
      resolve(dialog.returnValue === "ok" && seconds > 0 ? seconds : null);
    }, { once: true });
    dialog.showModal();
    $("at-time-seconds").select();
  });
}
function linkRows(link) {
  return [
    ["Take down now", () => linkNow(link, true), canChange(link, true)],
    ["Bring up now", () => linkNow(link, false), canChange(link, false)],
    ["Take down at a time\u2026", async () => { const t = await askTime("Take the link down at"); if (t) linkAt(link, true, t); },
      canChange(link, true)],
    ["Bring up at a time\u2026", async () => { const t = await askTime("Bring the link up at"); if (t) linkAt(link, false, t); },
      canChange(link, false)],
  ];
}
function describeEnd(link, end) {
  const g = gluedEnd(link.id, end);
  if (!g) return "free";
  const to = shapeById(g.to);
  const group = to && to.parent ? shapeById(to.parent) : null;
  if (group && group.bridge) return `bridge ${group.bridge.number || group.name} port ${g.point}`;
  return to ? readableName(to.name.replace(/\.\d+$/, "")) : "a shape";
}
function inspectLink(link) {
  const box = $("inspect-link");
  box.textContent = "";
  const p = document.createElement("p");
  p.textContent = `From ${describeEnd(link, "begin")} to ${describeEnd(link, "end")}` + (link.link ? `; ${link.link}` : "");
  const rows = document.createElement("div");
  rows.className = "row-buttons";
  for (const [words, run, can] of linkRows(link)) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = words;
    b.disabled = !can;
    b.addEventListener("click", run);
    rows.appendChild(b);
  }
  box.append(p, rows);
}

function showInspector() {
  const one = state.selection.length === 1 ? shapeById(state.selection[0]) : null;
  $("selected-name").textContent = one ? (one.bridge ? `Bridge ${one.bridge.number || ""} (${one.name})` : one.name)
    : "Nothing selected";
  const keep = $("inspector").contains(document.activeElement) && document.activeElement.tagName === "INPUT";
  const isBridge = !!(one && one.bridge), isLink = !!(one && one.name.startsWith(vocabulary.kSegPrefix) && one.type === "connector");
  $("inspect-bridge").hidden = !isBridge;
  $("inspect-link").hidden = !isLink;
  if (isBridge && !keep) inspectBridge(one);
  if (isLink) inspectLink(one);
  const text = $("text");
  if (!one || text.dataset.id !== String(one.id) || document.activeElement !== text) text.value = one ? one.text : "";
  text.dataset.id = one ? one.id : "";
  text.disabled = !one;
  $("apply-text").disabled = !one;
  $("delete").disabled = !one;
  for (const [id, prefix] of [["step", vocabulary.kStepPrefix], ["time", vocabulary.kTimePrefix]]) {
    const input = $(id);
    const s = topShape(prefix);
    if (document.activeElement !== input) input.value = s ? s.text.trim() : "";
    input.disabled = !s;
  }
  $("undo").disabled = !state.undo;
  $("redo").disabled = !state.redo;
}

// The marks of the drawing, as the pictures' legend shows them.
function showLegend() {
  const list = $("legend-list");
  if (list.childElementCount) return;
  const row = (draw, words) => {
    const li = document.createElement("li");
    const svg = element("svg", { width: 34, height: 14, viewBox: "0 0 34 14", "aria-hidden": "true" });
    draw(svg);
    li.append(svg, words);
    list.appendChild(li);
  };
  for (const l of state.legend.links)
    row((svg) => element("line", { x1: 2, y1: 7, x2: 32, y2: 7, stroke: l.colour, "stroke-width": l.widthPt,
      "stroke-dasharray": l.dash[0] > 0 ? `${l.dash[0] * l.widthPt} ${l.dash[1] * l.widthPt}` : "none" }, svg), l.meaning);
  row((svg) => element("rect", { x: 3, y: 2, width: 28, height: 10, fill: "none", stroke: state.legend.root.colour,
    "stroke-width": 2.5 }, svg), state.legend.root.meaning);
  for (const e of state.legend.ends)
    row((svg) => element("rect", { x: 11, y: 3, width: 12, height: 8, fill: e.colour }, svg), e.meaning);
}

// An add-on message that a person new to the page may not read at once.
function hintFor(text) {
  if (/at least one\s+'Bridge'/.test(text))
    return "This page has no network yet: add bridges and links from the Network palette, glue each link's ends to the bridges' ports, then press a Calculate button.";
  return "";
}

// The oldest message not yet dismissed; one dismissed here whose dismissal
// is on its way is not shown again, and one another tab dismissed closes.
let dismissing = 0;
function showMessages() {
  const dialog = $("message");
  const message = state.messages[dismissing];
  if (dialog.open) {
    if (message && message.text === $("message-text").textContent) return;
    dialog.dataset.closedByPage = "yes";
    dialog.close();
  }
  if (!message) return;
  $("message-caption").textContent = message.caption;
  $("message-text").textContent = message.text;
  $("message-hint").textContent = hintFor(message.text);
  dialog.showModal();
}

// A state that names the one it follows carries only the shapes and pieces
// changed since: the others are those the page shows already. Shapes come
// group first, its parts after it, so each top-level shape's run starts at it.
function trees(shapes) {
  const runs = new Map();
  let run = null;
  for (const s of shapes) {
    if (s.parent === 0 || !run) runs.set(s.id, run = []);
    run.push(s);
  }
  return runs;
}
function merged(next) {
  if (!next.since) return next;
  const had = trees(state.shapes), sent = trees(next.shapes);
  const pieces = new Map(state.pieces.map((p) => [p.id, p]));
  for (const p of next.pieces) pieces.set(p.id, p);
  return { ...next,
    shapes: next.order.flatMap((id) => sent.get(id) || had.get(id) || []),
    pieces: next.order.map((id) => pieces.get(id)).filter((p) => p) };
}

function show(next) {
  // Answers may come back out of order: one older than what is shown is late.
  if (state && next.version < state.version) return;
  // One that follows a state the page no longer shows: ask anew.
  if (next.since && (!state || next.since !== state.shown)) {
    refresh();
    return;
  }
  const turned = state && state.page !== next.page;
  state = merged(next);
  if (turned) fitted = false;
  $("file").textContent = `${state.file} (${state.document})`;
  showToolbar();
  showPages();
  showPalette();
  showSettings();
  showDrawing();
  showInspector();
  showLegend();
  showMessages();
  showFindings();
}

// What the analysis found in the last calculation: kind, time span,
// sentence. A calculation's answer comes without them; they are asked for
// after it, so the drawing shows first.
let findingsAsked = -1;
async function askFindings() {
  if (findingsAsked === state.version) return;
  findingsAsked = state.version;
  $("findings-none").textContent = "Analysing the run\u2026";
  const { ok, body } = await request("/api/findings");
  if (ok && body.version >= state.version) {
    state.findings = body.findings;
    state.findingsPending = false;
    showFindings();
  }
}
function showFindings() {
  const list = $("findings-list");
  list.replaceChildren();
  const findings = state.findings || [];
  if (state.findingsPending) askFindings();
  else $("findings-none").textContent = "None in the last calculation.";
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
  showPoints(state.shapes.filter((s) => s.id !== shape.id));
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
    const near = nearestPoint(p, drag.shape.id);
    for (const c of document.querySelectorAll("circle.point"))
      c.classList.toggle("near", !!near && Number(c.dataset.id) === near.to && Number(c.dataset.point) === near.point);
  }
});

document.addEventListener("mouseup", (event) => {
  if (!drag) return;
  const d = drag;
  drag = null;
  showPoints([]);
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

function closeMenu() {
  const menu = $("menu");
  if (menu.hidden) return false;
  menu.hidden = true;
  menu.returnFocus?.focus();
  return true;
}

// A shortcut menu at a client point: a bridge's rows from the add-on, a link's own.
function showMenu(rows, x, y) {
  const menu = $("menu");
  menu.textContent = "";
  menu.returnFocus = document.activeElement;
  for (const [text, run, can] of rows) {
    const b = document.createElement("button");
    b.type = "button";
    b.setAttribute("role", "menuitem");
    b.textContent = text;
    b.disabled = can === false;
    b.addEventListener("click", () => {
      closeMenu();
      run();
    });
    menu.appendChild(b);
  }
  menu.style.left = `${x}px`;
  menu.style.top = `${y}px`;
  menu.hidden = rows.length === 0;
  menu.querySelector("button:not(:disabled)")?.focus();
}

async function openMenu(event, shape) {
  event.preventDefault();
  const x = event.clientX, y = event.clientY;
  if (!(await edit({ op: "select", ids: [shape.id] }))) return;
  const now = shapeById(shape.id) || shape;
  if (now.bridge) showMenu((now.menu || []).map((text, row) => [text, () => edit({ op: "action", id: shape.id, row })]), x, y);
  else if (now.type === "connector" && now.name.startsWith(vocabulary.kSegPrefix)) showMenu(linkRows(now), x, y);
}

document.addEventListener("click", (event) => {
  if (!$("menu").contains(event.target)) closeMenu();
});

// A press on the drawing takes the keys there (the shapes' handlers keep the
// browser from moving the focus itself), so Delete and Ctrl+Z act on it.
$("canvas").addEventListener("mousedown", () => $("canvas").focus({ preventScroll: true }), true);
$("canvas").addEventListener("mousedown", (event) => {
  if (armed && event.button === 0 && event.target.closest("#drawing")) {
    event.preventDefault();
    event.stopPropagation();
    const p = pagePoint(event);
    const name = armed;
    arm(null);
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
// Ctrl and the wheel, or a pinch, zoom about the mouse; the wheel alone scrolls.
$("canvas").addEventListener("wheel", (event) => {
  if (!event.ctrlKey && !event.metaKey) return;
  event.preventDefault();
  zoomTo(scale * Math.exp(-event.deltaY / 300), { x: event.clientX, y: event.clientY });
}, { passive: false });

// The centre of the visible part of the page, in page inches.
function visibleCentre() {
  const canvas = $("canvas"), rect = canvas.getBoundingClientRect();
  return pagePoint({ clientX: rect.left + rect.width / 2, clientY: rect.top + rect.height / 2 });
}
function selectNext(step) {
  const shapes = state.shapes.filter((s) => s.parent === 0);
  if (!shapes.length) return;
  const at = shapes.findIndex((s) => s.id === state.selection[0]);
  const next = shapes[(at + step + shapes.length) % shapes.length];
  edit({ op: "select", ids: [next.id] });
}
$("canvas").addEventListener("keydown", (event) => {
  const canvas = $("canvas");
  const pan = { ArrowLeft: [-40, 0], ArrowRight: [40, 0], ArrowUp: [0, -40], ArrowDown: [0, 40] }[event.key];
  if (pan) {
    canvas.scrollBy(pan[0], pan[1]);
  } else if (event.key === "+" || event.key === "=") {
    zoomTo(scale * 1.25);
  } else if (event.key === "-") {
    zoomTo(scale / 1.25);
  } else if (event.key === "0") {
    fit();
  } else if (event.key === "]" || event.key === "[") {
    selectNext(event.key === "]" ? 1 : -1);
  } else if (event.key === "Enter" && armed) {
    const p = visibleCentre(), name = armed;
    arm(null);
    edit({ op: "add", shape: name, x: p.x, y: p.y });
  } else if ((event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey)) && state.selection.length === 1) {
    const r = document.querySelector(`[data-id="${state.selection[0]}"]`)?.getBoundingClientRect();
    if (r) openMenu({ preventDefault() {}, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }, shapeById(state.selection[0]));
  } else {
    return;
  }
  event.preventDefault();
});
$("zoom-in").addEventListener("click", () => zoomTo(scale * 1.25));
$("zoom-out").addEventListener("click", () => zoomTo(scale / 1.25));
$("zoom-fit").addEventListener("click", () => fit());

$("apply-text").addEventListener("click", () => {
  const id = Number($("text").dataset.id);
  if (id) edit({ op: "text", id, text: $("text").value });
});
$("delete").addEventListener("click", () => {
  if (state.selection.length === 1) edit({ op: "delete", id: state.selection[0] });
});
document.addEventListener("keydown", (event) => {
  const typing = event.target.closest("input, textarea, select");
  if (event.key === "Escape") {
    if (closeMenu() || armed) {
      arm(null);
      event.preventDefault();
    }
    return;
  }
  if (!state || typing) return;
  const ctrl = event.ctrlKey || event.metaKey;
  if (ctrl && event.key.toLowerCase() === "z") {
    event.preventDefault();
    if (event.shiftKey ? state.redo : state.undo) edit({ op: event.shiftKey ? "redo" : "undo" });
  } else if (ctrl && event.key.toLowerCase() === "y") {
    event.preventDefault();
    if (state.redo) edit({ op: "redo" });
  } else if (event.key === "Delete" && state.selection.length === 1) {
    edit({ op: "delete", id: state.selection[0] });
  }
});
// The menu's rows by the arrow keys.
$("menu").addEventListener("keydown", (event) => {
  const rows = [...$("menu").querySelectorAll("button:not(:disabled)")];
  const at = rows.indexOf(document.activeElement);
  if (event.key === "ArrowDown" || event.key === "ArrowUp") {
    event.preventDefault();
    rows[(at + (event.key === "ArrowDown" ? 1 : rows.length - 1)) % rows.length]?.focus();
  }
});

// Enter in the step or time box goes there: the text typed into the page's
// box, then the add-on's command that shows it, or calculates to it.
async function goTo(box) {
  const value = $(box).value.trim();
  const shape = topShape(box === "step" ? vocabulary.kStepPrefix : vocabulary.kTimePrefix);
  if (!shape || !value) return;
  const number = value.split(/\s+/)[0];
  const commands = box === "step"
    ? [vocabulary.CmdPlay_ShowStep, vocabulary.CmdCalc_ToStep]
    : [vocabulary.CmdPlay_ShowTime, vocabulary.CmdCalc_ToTime];
  const sibling = { [vocabulary.CmdPlay_ShowStep]: vocabulary.CmdPlay_ShowTime, [vocabulary.CmdCalc_ToStep]: vocabulary.CmdCalc_ToTime };
  const command = commands.find((c) => enabled(sibling[c] || c));
  // A time as the page's box writes it, in seconds to the millisecond.
  const typed = box === "time" && Number.isFinite(Number(number)) ? Number(number).toFixed(3) : number;
  if (!(await edit({ op: "text", id: shape.id, text: typed }))) return;
  if (command) await edit({ op: "button", command });
  else status("there is no calculation to go into: press a Calculate button first");
}
for (const box of ["step", "time"]) {
  $(box).addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    goTo(box);
  });
}
$("cancel").addEventListener("click", () =>
  fetch("/api/cancel", { method: "POST", headers: { "X-Editor-Token": token } }));
$("save").addEventListener("click", async () => {
  if (await edit({ op: "save" })) status("Saved.", true);
});
$("undo").addEventListener("click", () => edit({ op: "undo" }));
$("redo").addEventListener("click", () => edit({ op: "redo" }));
$("new-page").addEventListener("click", () => edit({ op: "newPage" }));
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
$("message").addEventListener("close", async () => {
  const dialog = $("message");
  if (dialog.dataset.closedByPage) {
    delete dialog.dataset.closedByPage;
    if (!dialog.open) showMessages();
    return;
  }
  dismissing += 1;
  try {
    await edit({ op: "dismiss", count: 1 });
  } finally {
    dismissing -= 1;
  }
  showMessages();
});
window.addEventListener("resize", () => { if (!fitted) fit(); });

// Another tab on the same drawing may change it: the server says when, and
// while it cannot (too many tabs follow it) the page asks now and then.
let behind = false;
let following = "";  // "events" while the server tells, "polling" while the page asks
async function catchUp(version) {
  if (!state || version === state.version) return;
  if (drag || inFlight) {
    behind = true;
    return;
  }
  behind = false;
  await refresh();
}
function follow() {
  const events = new EventSource(`/api/events?token=${encodeURIComponent(token)}`);
  events.addEventListener("version", (e) => {
    following = "events";
    catchUp(JSON.parse(e.data).version);
  });
  events.addEventListener("error", () => {
    if (events.readyState !== EventSource.CLOSED || following === "polling") return;
    following = "polling";
    setInterval(async () => {
      const { ok, body } = await request("/api/version");
      if (ok) catchUp(body.version);
    }, 2000);
  });
}
setInterval(() => { if (behind && !drag && !inFlight) refresh().then(() => { behind = false; }); }, 500);

refresh().then(follow);
