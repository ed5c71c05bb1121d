// Headless Chromium driven over the DevTools protocol, as the editor's
// browser tests drive it: a browser, its tabs, the mouse and keys, waits for
// a condition with a deadline, and the editor served on a drawing.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Each check is printed as it is made; the test fails at the end if any did.
const failures = [];
const started = Date.now();
export function check(ok, what) {
  if (!ok) failures.push(what);
  console.log(`${ok ? "ok  " : "FAIL"} ${what} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
}

// Runs a test's body against the editor served on `file` in a fresh browser;
// the body gets the address, the browser and the folder; every tab's
// console errors fail the test.
export async function runTest(program, file, work, artefacts, body) {
  try {
    fs.mkdirSync(artefacts, { recursive: true });
    const { address, browser, socket, stop } = await start(program, file, work, artefacts);
    try {
      const tabs = await body({ address, browser });
      for (const t of tabs) check(t.errors.length === 0, `no console errors in the ${t.name} tab ${t.errors.join("; ")}`);
      socket.close();
    } finally {
      await stop();
      // Its group has ended; a file system may still be settling the profile.
      await waitFor("the work folder removed", () => {
        try {
          fs.rmSync(work, { recursive: true, force: true });
          return true;
        } catch {
          return false;
        }
      }, 30000);
    }
  } catch (e) {
    console.error(e.stack || String(e));
    process.exit(1);
  }
  if (failures.length) {
    console.error(`${failures.length} checks failed`);
    process.exit(1);
  }
}

// Whether the condition comes to hold within the deadline.
export async function eventually(probe, ms = 90000) {
  return waitFor("", probe, ms).then(() => true, () => false);
}

export function findChromium() {
  if (process.env.RSTPSIM_CHROMIUM) return process.env.RSTPSIM_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":"))
    for (const name of ["chromium", "chromium-browser"])
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  return null;
}

// A loaded machine may take its time: each condition gets a generous deadline.
export async function waitFor(what, probe, ms = 90000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

export class Browser {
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

export class Tab {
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
  // A key pressed and let go where the focus is; modifiers as the protocol
  // counts them (2 is Ctrl, 8 Shift).
  async key(key, { code = key, keyCode = 0, text, modifiers = 0 } = {}) {
    await this.send("Input.dispatchKeyEvent", { type: text ? "keyDown" : "rawKeyDown", key, code,
      windowsVirtualKeyCode: keyCode, text, modifiers });
    await this.send("Input.dispatchKeyEvent", { type: "keyUp", key, code, windowsVirtualKeyCode: keyCode, modifiers });
  }
  async type(text) { await this.send("Input.insertText", { text }); }
  async wheel(p, deltaY, modifiers = 0) {
    await this.send("Input.dispatchMouseEvent", { type: "mouseWheel", x: p.x, y: p.y, deltaX: 0, deltaY, modifiers });
  }
  async button(command) {
    await this.andWait(async () => this.click(await this.centreOf(`button[data-command="${command}"]`)));
  }
  async screenshot(name) {
    const artefacts = this.browser.artefacts;
    // A tab in the background draws no frames to capture.
    await this.send("Page.bringToFront");
    const { data } = await this.send("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(path.join(artefacts, `${name}.png`), Buffer.from(data, "base64"));
  }
}


// `rstpsim edit FILE` and headless Chromium on a profile in `work`; the
// browser's `artefacts` folder takes the screenshots. `stop` ends both.
export async function start(program, file, work, artefacts) {
  const chromium = findChromium();
  if (!chromium) throw new Error("no chromium on PATH (bash scripts/setup installs it)");
  const server = spawn(program, ["edit", file, "--no-browser"], { cwd: work, stdio: ["ignore", "pipe", "inherit"] });
  let printed = "";
  server.stdout.on("data", (d) => { printed += d; });
  const address = await waitFor("the address", () => printed.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=\w+/)?.[0], 30000);
  const profile = path.join(work, "profile");
  const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows", `--user-data-dir=${profile}`, "--remote-debugging-port=0",
    "about:blank"];
  if (process.getuid?.() === 0) flags.unshift("--no-sandbox");
  // A group of its own, so that its helpers (zygote, renderers) end with it
  // and nothing writes the profile once it is removed.
  const browserProcess = spawn(chromium, flags, { stdio: "ignore", detached: true });
  const ended = (child) => child.exitCode !== null || child.signalCode !== null ? Promise.resolve()
    : new Promise((resolve) => child.once("exit", resolve));
  const groupAlive = () => {
    try {
      process.kill(-browserProcess.pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  const stop = async () => {
    try { process.kill(-browserProcess.pid, "SIGTERM"); } catch { /* already gone */ }
    server.kill("SIGTERM");
    await Promise.all([ended(server), ended(browserProcess)]);
    if (!(await eventually(() => !groupAlive(), 30000))) {
      try { process.kill(-browserProcess.pid, "SIGKILL"); } catch { /* gone meanwhile */ }
      await eventually(() => !groupAlive(), 30000);
    }
  };
  try {
    const portFile = path.join(profile, "DevToolsActivePort");
    const [port, wsPath] = (await waitFor("chromium", () => fs.existsSync(portFile) &&
      fs.readFileSync(portFile, "utf8").includes("\n") && fs.readFileSync(portFile, "utf8"), 30000)).split("\n");
    const socket = new WebSocket(`ws://127.0.0.1:${port}${wsPath}`);
    await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
    const browser = new Browser(socket);
    browser.artefacts = artefacts;
    return { address, browser, socket, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}

export const KEYS = {
  Enter: { code: "Enter", keyCode: 13, text: "\r" },
  Escape: { code: "Escape", keyCode: 27 },
};

// Three bridges and three links from the palette on the page, glued by
// dragging each link's ends onto the bridges' ports as a user does: A port 4
// to B port 8, A port 6 to C port 2, B port 6 to C port 3.
export async function drawRingOfThree(tab) {
  const place = async (name, x, y) => {
    const count = await tab.eval("state.shapes.length");
    await tab.click(await tab.centreOf(`#palette [data-shape="${name}"]`));
    await waitFor(`${name} armed`, () => tab.eval(`armed === ${JSON.stringify(name)}`));
    await tab.click(await tab.client(x, y));
    await waitFor(`${name} placed`, () => tab.eval(`state.shapes.length > ${count}`));
  };
  for (const [x, y] of [[2.2, 6.2], [5.6, 6.2], [3.9, 4.2]]) await place("Bridge", x, y);
  for (const [x, y] of [[3.9, 7.0], [2.4, 5.0], [5.4, 5.0]]) await place("Seg", x, y);
  const s = await tab.state();
  const bridges = s.shapes.filter((b) => b.parent === 0 && b.name.startsWith("Bridge"));
  const segs = s.shapes.filter((b) => b.parent === 0 && b.name.startsWith("Seg"));
  if (bridges.length !== 3 || segs.length !== 3)
    return { bridges, segs, placed: s.shapes.filter((b) => b.parent === 0).map((b) => b.name).join(" ") };
  const slotOf = (bridge, slot) => s.shapes.find((b) => b.parent === bridge.id && b.name.startsWith("IBridge")).points[slot - 1];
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
  return { bridges, segs };
}
