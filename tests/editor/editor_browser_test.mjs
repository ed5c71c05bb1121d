// The editor page in headless Chromium, driven over the DevTools protocol
// with the mouse as a user drives it: draw a ring of three bridges from the
// stencil, glue it, recalculate, play, record a pulled cable, calculate on,
// save; a bridge's power from its menu; a disabled button; a second tab.
// Usage: node --experimental-websocket editor_browser_test.mjs PROGRAM SOURCE_DIR ARTEFACTS_DIR
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const [program, sourceDir, artefacts] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const failures = [];
const started = Date.now();
function check(ok, what) {
  if (!ok) failures.push(what);
  console.log(`${ok ? "ok  " : "FAIL"} ${what} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
}

function findChromium() {
  if (process.env.RSTPSIM_CHROMIUM) return process.env.RSTPSIM_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":"))
    for (const name of ["chromium", "chromium-browser"])
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  return null;
}

// A page with the page objects of the worked example and no network.
function blankDrawing(file) {
  const doc = JSON.parse(fs.readFileSync(path.join(sourceDir, "examples", "worked_example.json"), "utf8"));
  const network = /^(Bridge|Seg|Hub|WalkFrom|MorvanePortProbe)/;
  for (const page of doc.pages) {
    page.shapes = page.shapes.filter((s) => !network.test(s.name));
    page.connections = [];
  }
  fs.writeFileSync(file, JSON.stringify(doc, null, 1));
}

async function waitFor(what, probe, ms = 10000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

class Browser {
  constructor(socket) {
    this.socket = socket;
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    socket.addEventListener("message", (e) => {
      const m = JSON.parse(e.data);
      if (m.id && this.pending.has(m.id)) {
        const { resolve, reject } = this.pending.get(m.id);
        this.pending.delete(m.id);
        if (m.error) reject(new Error(JSON.stringify(m.error)));
        else resolve(m.result);
      } else if (m.method) {
        for (const l of this.listeners) l(m);
      }
    });
  }
  send(method, params = {}, sessionId) {
    const id = this.next++;
    this.socket.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }
}

class Tab {
  constructor(browser, sessionId, name) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.name = name;
    this.errors = [];
    browser.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === "Runtime.consoleAPICalled" && m.params.type === "error")
        this.errors.push(m.params.args.map((a) => a.value ?? a.description).join(" "));
      if (m.method === "Runtime.exceptionThrown") this.errors.push(m.params.exceptionDetails.text +
        " " + (m.params.exceptionDetails.exception?.description ?? ""));
      if (m.method === "Log.entryAdded" && m.params.entry.level === "error") this.errors.push(m.params.entry.text);
    });
  }
  static async open(browser, url, name) {
    const { targetId } = await browser.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await browser.send("Target.attachToTarget", { targetId, flatten: true });
    const tab = new Tab(browser, sessionId, name);
    await tab.send("Runtime.enable");
    await tab.send("Log.enable");
    await tab.send("Page.enable");
    await tab.send("Emulation.setDeviceMetricsOverride", { width: 1500, height: 950, deviceScaleFactor: 1, mobile: false });
    await tab.send("Page.navigate", { url });
    await waitFor("the drawing", () => tab.eval("typeof state !== 'undefined' && state !== null && state.shapes.length > 0"));
    return tab;
  }
  send(method, params) { return this.browser.send(method, params, this.sessionId); }
  async eval(expression) {
    const r = await this.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description}`);
    return r.result.value;
  }
  state() { return this.eval("state"); }
  // Where a page point (inches) lies in the tab's window.
  client(x, y) {
    return this.eval(`(() => { const m = document.getElementById("drawing").getScreenCTM();
      return { x: m.a * ${x} + m.e, y: m.d * (state.height - ${y}) + m.f }; })()`);
  }
  async centreOf(selector) {
    return this.eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
  }
  async mouse(type, p, button = "left") {
    await this.send("Input.dispatchMouseEvent", { type, x: p.x, y: p.y, button, clickCount: 1,
      buttons: type === "mouseReleased" ? 0 : button === "left" ? 1 : 2 });
  }
  async click(p, button = "left") {
    await this.mouse("mouseMoved", p, "none");
    await this.mouse("mousePressed", p, button);
    await this.mouse("mouseReleased", p, button);
  }
  async drag(from, to) {
    await this.mouse("mouseMoved", from, "none");
    await this.mouse("mousePressed", from);
    for (let i = 1; i <= 5; i++)
      await this.mouse("mouseMoved", { x: from.x + ((to.x - from.x) * i) / 5, y: from.y + ((to.y - from.y) * i) / 5 });
    await this.mouse("mouseReleased", to);
  }
  // Acts, then waits until the page shows a drawing newer than before.
  async andWait(action) {
    await this.send("Page.bringToFront");
    const before = await this.eval("state.version");
    await action();
    await waitFor("the edit's answer", () => this.eval(`state.version !== ${before}`));
  }
  async button(command) {
    await this.andWait(async () => this.click(await this.centreOf(`button[data-command="${command}"]`)));
  }
  async screenshot(name) {
    // A tab in the background draws no frames to capture.
    await this.send("Page.bringToFront");
    const { data } = await this.send("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(path.join(artefacts, `${name}.png`), Buffer.from(data, "base64"));
  }
}

const text = (state, prefix) => state.shapes.find((s) => s.parent === 0 && s.name.startsWith(prefix))?.text ?? "";
const arrows = (state) => state.shapes.filter((s) => s.name.startsWith("Seg")).map((s) => s.arrows.join("/")).join(" ");

async function main() {
  fs.mkdirSync(artefacts, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "rstpsim-editor-"));
  const file = path.join(work, "ring.json");
  blankDrawing(file);
  const chromium = findChromium();
  if (!chromium) throw new Error("no chromium on PATH (bash scripts/setup installs it)");

  const server = spawn(program, ["edit", file, "--no-browser"], { cwd: work, stdio: ["ignore", "pipe", "inherit"] });
  let printed = "";
  server.stdout.on("data", (d) => { printed += d; });
  const address = await waitFor("the address", () => printed.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=\w+/)?.[0]);

  const profile = path.join(work, "profile");
  const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows", `--user-data-dir=${profile}`, "--remote-debugging-port=0",
    "about:blank"];
  if (process.getuid?.() === 0) flags.unshift("--no-sandbox");
  const browserProcess = spawn(chromium, flags, { stdio: "ignore" });
  try {
    const portFile = path.join(profile, "DevToolsActivePort");
    const [port, wsPath] = (await waitFor("chromium", () => fs.existsSync(portFile) &&
      fs.readFileSync(portFile, "utf8").includes("\n") && fs.readFileSync(portFile, "utf8"))).split("\n");
    const socket = new WebSocket(`ws://127.0.0.1:${port}${wsPath}`);
    await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
    const browser = new Browser(socket);
    const tab = await Tab.open(browser, address, "first");
    await tab.screenshot("01-blank");

    let s = await tab.state();
    check(s.toolbar.filter((b) => !b.separator).length === 15, "fifteen buttons");
    const tips = await tab.eval(`[...document.querySelectorAll("#toolbar button")].map((b) => b.title)`);
    check(tips[0] === "Play - Goto start" && tips[7] === "Reset, re-calculate to stability and show at  End",
      "captions are the tooltips");

    // Three bridges and three segments from the palette.
    const bridgesAt = [[2.2, 6.2], [5.6, 6.2], [3.9, 4.2]];
    const place = async (name, x, y) => {
      const count = await tab.eval("state.shapes.length");
      await tab.click(await tab.centreOf(`#palette [data-shape="${name}"]`));
      await waitFor(`${name} armed`, () => tab.eval(`armed === ${JSON.stringify(name)}`));
      await tab.click(await tab.client(x, y));
      await waitFor(`${name} placed`, () => tab.eval(`state.shapes.length > ${count}`));
    };
    for (const [x, y] of bridgesAt) await place("Bridge", x, y);
    for (const [x, y] of [[3.9, 7.0], [2.4, 5.0], [5.4, 5.0]]) await place("Seg", x, y);
    s = await tab.state();
    const bridges = s.shapes.filter((b) => b.parent === 0 && b.name.startsWith("Bridge"));
    const segs = s.shapes.filter((b) => b.parent === 0 && b.name.startsWith("Seg"));
    check(bridges.length === 3 && segs.length === 3, `three bridges and three segments placed ` +
      `(${s.shapes.filter((b) => b.parent === 0).map((b) => b.name).join(" ")}; ${await tab.eval("$('status').textContent")})`);
    const body = (bridge) => s.shapes.find((b) => b.parent === bridge.id && b.name.startsWith("IBridge"));
    const slotOf = (bridge, slot) => body(bridge).points[slot - 1];
    // A slot 4 to B slot 8, A slot 6 to C slot 2, B slot 6 to C slot 3.
    const ring = [[segs[0], [bridges[0], 4], [bridges[1], 8]], [segs[1], [bridges[0], 6], [bridges[2], 2]],
      [segs[2], [bridges[1], 6], [bridges[2], 3]]];
    for (const [seg, a, b] of ring) {
      for (const [end, [bridge, slot]] of [["begin", a], ["end", b]]) {
        const current = (await tab.state()).shapes.find((x) => x.id === seg.id)[end];
        const target = slotOf(bridge, slot);
        const glued = await tab.eval("state.glue.length");
        await tab.drag(await tab.client(current.x, current.y), await tab.client(target.x, target.y));
        await waitFor(`${seg.name} ${end} glued`, () => tab.eval(`state.glue.length > ${glued}`));
      }
    }
    s = await tab.state();
    check(s.glue.length === 6, `six segment ends glued (${s.glue.length})`);
    await tab.screenshot("02-ring-drawn");

    await tab.button("CmdReCa_ToEnd");
    s = await tab.state();
    const last = text(s, "StepNumb");
    check(/^\s*\d+\s+of\s+\d+/.test(last) && s.messages.length === 0, `recalculated: Step "${last.trim()}"`);
    const count = Number(last.trim().split(/\s+/)[2]);
    check(count > 1, "the run has several steps");
    await tab.screenshot("03-recalculated");
    const arrowsAtEnd = arrows(s);
    await tab.button("CmdPlay_GotoStart");
    s = await tab.state();
    check(text(s, "StepNumb").trim().startsWith("1 "), `back at step 1: "${text(s, "StepNumb").trim()}"`);
    check(arrows(s) !== arrowsAtEnd, "the arrowheads differ between step 1 and the last step");
    await tab.button("CmdPlay_FwdOneStep");
    s = await tab.state();
    check(text(s, "StepNumb").trim().startsWith("2 "), `forward one step: "${text(s, "StepNumb").trim()}"`);
    await tab.button("CmdPlay_FwdToEnd");
    await tab.button("CmdPlay_BackOneStep");
    s = await tab.state();
    check(text(s, "StepNumb").trim().startsWith(`${count - 1} `), `back one step from the end: "${text(s, "StepNumb").trim()}"`);
    await tab.button("CmdPlay_FwdOneStep");

    // A second tab on the same drawing.
    const second = await Tab.open(browser, address, "second");
    check(text(await second.state(), "StepNumb") === text(await tab.state(), "StepNumb"), "a second tab sees the same step");

    // Record a pulled cable at the last step.
    await tab.button("CmdRec_OnOff");
    s = await tab.state();
    check(s.toolbar.find((b) => b.command === "CmdRec_OnOff").pressed, "the recorder's button shows pressed");
    check(await tab.eval(`document.querySelector('button[data-command="CmdPlay_GotoStart"]').disabled`),
      "while recording the play buttons are disabled");
    const pulled = s.shapes.find((x) => x.id === segs[0].id);
    await tab.andWait(async () => tab.drag(await tab.client(pulled.end.x, pulled.end.y),
      await tab.client(pulled.end.x + 0.3, pulled.end.y + 0.6)));
    s = await waitFor("the end off its port", async () => {
      const now = await tab.state();
      return now.glue.length === 5 && now;
    }, 5000).catch(async () => tab.state());
    check(s.glue.length === 5, `the segment end is off its port (${s.glue.length} ends glued; ` +
      `${await tab.eval("document.getElementById('status').textContent")}; selected ${s.selection})`);
    await tab.button("CmdRec_OnOff");
    await tab.button("CmdCalc_FwdToEnd");
    s = await tab.state();
    const changes = text(s, "ChangeList");
    check(changes.includes(segs[0].name), `the change list names ${segs[0].name}`);
    await waitFor("the second tab to follow", async () =>
      text(await second.state(), "ChangeList") === changes);
    check(true, "the second tab shows the same change list");
    await tab.screenshot("04-recorded");
    await second.screenshot("05-second-tab");
    await tab.andWait(async () => tab.click(await tab.centreOf("#save")));
    const saved = JSON.parse(fs.readFileSync(file, "utf8"));
    const list = saved.pages[0].shapes.find((x) => x.name.startsWith("ChangeList"));
    check((list.user || []).length > 0 && list.text.includes(segs[0].name), "the saved file holds the change");

    // A bridge's power from its shortcut menu.
    const c = bridges[2];
    await tab.andWait(async () => tab.click(await tab.client(c.box.left + 0.3, c.box.bottom + c.box.height / 2), "right"));
    await waitFor("the menu", () => tab.eval(`!document.getElementById("menu").hidden`));
    await tab.screenshot("06-bridge-menu");
    const items = await tab.eval(`[...document.querySelectorAll("#menu button")].map((b) => b.textContent)`);
    check(items[0] === "Toggle Power, On/Off" && items[1] === "Toggle 'forceVersion', Two/Zero", "the bridge's two menu rows");
    await tab.andWait(async () => tab.click(await tab.centreOf("#menu button")));
    s = await tab.state();
    check(s.shapes.find((x) => x.parent === c.id && x.name.startsWith("IBridge")).linePattern === "3",
      "the bridge is switched off");

    // The power toggle dropped the scenario: play buttons are disabled and a click does nothing.
    const version = await tab.eval("state.version");
    check(await tab.eval(`document.querySelector('button[data-command="CmdPlay_FwdToEnd"]').disabled`),
      "a play button is disabled without a scenario");
    await tab.click(await tab.centreOf(`button[data-command="CmdPlay_FwdToEnd"]`));
    await sleep(300);
    check((await tab.eval("state.version")) === version, "pressing the disabled button changed nothing");
    await tab.screenshot("07-final");

    for (const t of [tab, second]) check(t.errors.length === 0, `no console errors in the ${t.name} tab ${t.errors.join("; ")}`);
    socket.close();
  } finally {
    browserProcess.kill("SIGTERM");
    server.kill("SIGTERM");
    await new Promise((resolve) => server.once("exit", resolve));
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (failures.length) {
    console.error(`${failures.length} checks failed`);
    process.exit(1);
  }
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
