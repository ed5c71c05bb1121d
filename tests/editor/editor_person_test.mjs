// The editor as a person meets it, in headless Chromium: on an empty page,
// draw a ring of three from the palette, make a bridge root by its priority
// in the inspector, calculate, see the blocked link marked, take a link down
// at 10 s from its menu, recalculate, go to the failure by typing its time,
// undo an edit, zoom, save, reload and find the same page; a second tab
// follows all along without reloading. Every wait has a generous deadline.
// Usage: node --experimental-websocket editor_person_test.mjs PROGRAM SOURCE_DIR ARTEFACTS_DIR
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { check, drawRingOfThree, eventually, KEYS, runTest, Tab, waitFor } from "./browser_harness.mjs";

const [program, , artefacts] = process.argv.slice(2);

const text = (state, prefix) => state.shapes.find((s) => s.parent === 0 && s.name.startsWith(prefix))?.text ?? "";
const shape = (state, id) => state.shapes.find((s) => s.id === id);
// What a bridge's root label says: "ROOT, COST".
const rootLabel = (state, bridge) => state.shapes.find((s) => s.parent === bridge.id && s.name.startsWith("RootId"))?.text ?? "";
const stepOfN = (state) => text(state, "StepNumb").trim().match(/^(\d+)\s+of\s+(\d+)/);
// The page as saved: every shape's name, place and text, and the glue.
const pageOf = (state) => JSON.stringify({ shapes: state.shapes.map((s) => [s.id, s.name, s.pin ?? s.begin, s.text]),
  glue: state.glue, page: state.page });

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "rstpsim-person-"));
  const file = path.join(work, "network.json");
  const made = spawnSync(program, ["new", "empty", "-o", file], { encoding: "utf8" });
  if (made.status !== 0) throw new Error(`rstpsim new empty: ${made.stderr}`);
  await runTest(program, file, work, artefacts, async ({ address, browser }) => {
    const tab = await Tab.open(browser, address, "first");
    const second = await Tab.open(browser, address, "second");
    await second.eval("window.notReloaded = true");
    check(await eventually(() => second.eval("following === 'events'")), "the second tab follows by server-sent events");
    const bothAlike = async (what) => check(await eventually(async () =>
      (await second.eval("state.version")) === (await tab.eval("state.version")) &&
      pageOf(await second.state()) === pageOf(await tab.state())), `the second tab follows: ${what}`);

    // An empty page says in a person's words what to do; Escape closes the box.
    await tab.button("CmdReCa_ToEnd");
    check(await eventually(() => tab.eval(`$("message").open && /palette/.test($("message-hint").textContent)`)),
      "calculating an empty page says to add bridges and links from the palette");
    await tab.key("Escape", KEYS.Escape);
    check(await eventually(() => tab.eval(`!$("message").open`)), "Escape closes the message");

    const { bridges, segs, placed } = await drawRingOfThree(tab);
    check(bridges.length === 3 && segs.length === 3 && (await tab.state()).glue.length === 6,
      `a ring of three drawn from the palette (${placed ?? ""})`);
    await tab.screenshot("person-01-ring-drawn");
    await bothAlike("the ring drawn");

    // Bridge C becomes root by its priority, typed into the inspector.
    const [a, , c] = bridges;
    await tab.andWait(async () => tab.click(await tab.client(c.box.left + 0.6, c.box.bottom + 0.35)));
    await waitFor("the bridge's inspector", () => tab.eval(`!$("inspect-bridge").hidden`));
    await tab.eval(`document.querySelector('#inspect-bridge input[data-field="priority"]').select()`);
    await tab.type("4096");
    await tab.key("Enter", KEYS.Enter);
    check(await eventually(async () => shape(await tab.state(), c.id).bridge.priority === "4096"),
      "the priority typed into the inspector is set");

    await tab.button("CmdReCa_ToEnd");
    let s = await tab.state();
    check(!!stepOfN(s) && stepOfN(s)[1] === stepOfN(s)[2], `calculated to the end: "${text(s, "StepNumb").trim()}"`);
    check(/,\s*0\s*$/.test(rootLabel(s, c)) && !/,\s*0\s*$/.test(rootLabel(s, a)),
      `bridge C is root ("${rootLabel(s, c)}", A "${rootLabel(s, a)}")`);
    const blocked = s.shapes.filter((x) => x.link === "blocked");
    check(blocked.length === 1 && blocked[0].id === segs[0].id, `the link A-B, away from the root, is blocked (${blocked.map((x) => x.name)})`);
    check(/stroke-dasharray/.test(s.pieces.find((p) => p.id === segs[0].id)?.svg), "the picture draws the blocked link dashed");
    await tab.mouse("mouseMoved", { x: 5, y: 5 }, "none");
    const dots = await tab.eval(`[...document.querySelectorAll("circle.end.glued")].map((c) => getComputedStyle(c).stroke)`);
    check(dots.length === 6 && dots.every((d) => d === "none"), `no glue dot over a port's end (${dots.join(", ")})`);
    check(await tab.eval(`$("legend-list").textContent.includes("Blocked")`), "the legend explains the blocked link");
    await tab.screenshot("person-02-calculated");
    await bothAlike("the calculation");

    // Link A-C (A port 6 to C port 2) goes down at 10 s, from its menu.
    const link = shape(s, segs[1].id);
    const middle = await tab.client((link.begin.x + link.end.x) / 2, (link.begin.y + link.end.y) / 2);
    await tab.click(middle, "right");
    await waitFor("the link's menu", () => tab.eval(`!$("menu").hidden`));
    await tab.screenshot("person-03-link-menu");
    const rows = await tab.eval(`[...document.querySelectorAll("#menu button")].map((b) => b.textContent)`);
    check(rows.includes("Take down at a time\u2026"), `the link's menu (${rows.join(", ")})`);
    await tab.key("Escape", KEYS.Escape);
    check(await eventually(() => tab.eval(`$("menu").hidden`)), "Escape closes the menu");
    await tab.click(middle, "right");
    await waitFor("the link's menu again", () => tab.eval(`!$("menu").hidden`));
    await tab.click(await tab.eval(`(() => { const b = [...document.querySelectorAll("#menu button")]
      .find((b) => b.textContent.startsWith("Take down at")); const r = b.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`));
    await waitFor("the time asked", () => tab.eval(`$("at-time").open`));
    await tab.eval(`$("at-time-seconds").select()`);
    await tab.type("10");
    await tab.key("Enter", KEYS.Enter);
    check(await eventually(async () => {
      const now = await tab.state();
      return text(now, "ChangeList").includes(link.name) && !now.toolbar.find((b) => b.command === "CmdRec_OnOff").pressed;
    }), "the link's failure at 10 s is recorded and the recorder off again");

    await tab.button("CmdReCa_ToEnd");
    s = await tab.state();
    check(!!stepOfN(s) && Number(text(s, "Time")) > 10, `recalculated past the failure: ${text(s, "Time")} s`);

    // To the failure by keyboard: its time typed into the time box, then Enter.
    await tab.eval(`$("time").focus(); $("time").select()`);
    await tab.type("10");
    await tab.key("Enter", KEYS.Enter);
    check(await eventually(async () => {
      const now = await tab.state();
      const step = stepOfN(now);
      return Math.abs(Number(text(now, "Time")) - 10) < 0.0005 && step && Number(step[1]) < Number(step[2]) &&
        !now.glue.some((g) => g.from === link.id);
    }), `typing 10 and Enter shows the step at 10 s, the link pulled out ("${text(await tab.state(), "StepNumb").trim()}" at ${text(await tab.state(), "Time")})`);
    // Then step by step with the keyboard, Enter on the Next button, until
    // the link that was blocked carries the traffic.
    await tab.eval(`document.querySelector('button[data-command="CmdPlay_FwdOneStep"]').focus()`);
    let mended = false;
    for (let i = 0; i < 12 && !mended; ++i) {
      await tab.andWait(() => tab.key("Enter", KEYS.Enter));
      mended = shape(await tab.state(), segs[0].id).link !== "blocked";
    }
    s = await tab.state();
    check(mended && Number(text(s, "Time")) > 10, `stepping on by keyboard, link A-B takes over at ${text(s, "Time")} s (${shape(s, segs[0].id).link})`);
    await tab.screenshot("person-04-failure");
    await bothAlike("the step at the failure");

    // An edit undone: bridge A dragged away comes back with Ctrl+Z.
    const pinBefore = shape(s, a.id).pin;
    const from = await tab.client(a.box.left + 0.6, a.box.bottom + 0.35);
    await tab.andWait(() => tab.drag(from, { x: from.x + 60, y: from.y + 40 }));
    check(await eventually(async () => shape(await tab.state(), a.id).pin.x !== pinBefore.x),
      `bridge A dragged away (${JSON.stringify(pinBefore)} to ${JSON.stringify(shape(await tab.state(), a.id).pin)}; ${await tab.eval("$('status').textContent")})`);
    await tab.key("z", { code: "KeyZ", keyCode: 90, modifiers: 2 });
    check(await eventually(async () => {
      const pin = shape(await tab.state(), a.id)?.pin;
      return pin && Math.abs(pin.x - pinBefore.x) < 1e-9 && Math.abs(pin.y - pinBefore.y) < 1e-9;
    }), "Ctrl+Z puts bridge A back");
    check(await tab.eval("state.redo"), "the undone move can be redone");

    // An edge marker placed, then deleted with the Delete key.
    const count = (await tab.state()).shapes.length;
    await tab.click(await tab.centreOf(`#palette [data-shape="WalkFrom"]`));
    await tab.andWait(async () => tab.click(await tab.client(8.5, 2.5)));
    const marker = (await tab.state()).selection[0];
    check(shape(await tab.state(), marker)?.name.startsWith("WalkFrom"), "an edge marker placed and selected");
    await tab.key("Delete", { code: "Delete", keyCode: 46 });
    check(await eventually(async () => !shape(await tab.state(), marker) && (await tab.state()).shapes.length === count),
      "Delete deletes it");

    // Zoom: Ctrl and the wheel, then 0 fits the page again.
    const zoom = await tab.eval(`$("zoom-level").textContent`);
    await tab.wheel(await tab.centreOf("#canvas"), -400, 2);
    check(await eventually(async () => (await tab.eval(`$("zoom-level").textContent`)) !== zoom), "Ctrl and the wheel zoom");
    await tab.eval(`$("canvas").focus()`);
    await tab.key("0", { code: "Digit0", keyCode: 48, text: "0" });
    check(await eventually(async () => (await tab.eval(`$("zoom-level").textContent`)) === zoom), "0 fits the page again");

    // Save, reload, the same page.
    await tab.andWait(async () => tab.click(await tab.centreOf("#save")));
    check(await eventually(() => tab.eval(`$("status").textContent === "Saved."`)), "saved");
    const before = pageOf(await tab.state());
    await tab.send("Page.reload");
    await waitFor("the page again", () => tab.eval("typeof state !== 'undefined' && state !== null && state.shapes.length > 0"));
    check(pageOf(await tab.state()) === before, "after a reload the page is the same");
    const saved = JSON.parse(fs.readFileSync(file, "utf8"));
    check(saved.pages[0].shapes.some((x) => x.name.startsWith("Bridge")), "the file saved holds the ring");
    await bothAlike("after the save");
    check(await second.eval("window.notReloaded === true"), "the second tab never reloaded");
    await second.screenshot("person-05-second-tab");

    return [tab, second];
  });
}

main();
