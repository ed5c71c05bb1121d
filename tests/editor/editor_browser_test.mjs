// The editor page in headless Chromium, driven over the DevTools protocol
// with the mouse as a user drives it: draw a ring of three bridges from the
// stencil, glue it, recalculate, play, record a pulled cable, calculate on,
// save; a bridge's power from its menu; a disabled button; a second tab.
// Usage: node --experimental-websocket editor_browser_test.mjs PROGRAM SOURCE_DIR ARTEFACTS_DIR
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { check, drawRingOfThree, eventually, runTest, sleep, Tab, waitFor } from "./browser_harness.mjs";

const [program, sourceDir, artefacts] = process.argv.slice(2);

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

const text = (state, prefix) => state.shapes.find((s) => s.parent === 0 && s.name.startsWith(prefix))?.text ?? "";
const arrows = (state) => state.shapes.filter((s) => s.name.startsWith("Seg")).map((s) => s.arrows.join("/")).join(" ");

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "rstpsim-editor-"));
  const file = path.join(work, "ring.json");
  blankDrawing(file);
  await runTest(program, file, work, artefacts, async ({ address, browser }) => {
    const tab = await Tab.open(browser, address, "first");
    await tab.screenshot("01-blank");

    let s = await tab.state();
    check(s.toolbar.filter((b) => !b.separator).length === 15, "fifteen buttons");
    const tips = await tab.eval(`[...document.querySelectorAll("#toolbar button")].map((b) => b.title)`);
    check(tips[0] === "Play - Goto start" && tips[7] === "Reset, re-calculate to stability and show at  End",
      "captions are the tooltips");

    // Three bridges and three segments from the palette.
    const { bridges, segs, placed } = await drawRingOfThree(tab);
    check(bridges.length === 3 && segs.length === 3, `three bridges and three segments placed ` +
      `(${placed}; ${await tab.eval("$('status').textContent")})`);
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
    check(await eventually(async () => text(await second.state(), "StepNumb") === text(await tab.state(), "StepNumb")),
      `a second tab sees the same step (${text(await second.state(), "StepNumb")} and ${text(await tab.state(), "StepNumb")})`);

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
    check(await eventually(async () => (await tab.state()).shapes.find((x) => x.parent === c.id &&
      x.name.startsWith("IBridge")).linePattern === "3"), "the bridge is switched off");

    // The power toggle dropped the scenario: play buttons are disabled and a click does nothing.
    check(await eventually(() => tab.eval(`document.querySelector('button[data-command="CmdPlay_FwdToEnd"]').disabled`)),
      "a play button is disabled without a scenario");
    const version = await tab.eval("state.version");
    await tab.click(await tab.centreOf(`button[data-command="CmdPlay_FwdToEnd"]`));
    await sleep(300);
    check((await tab.eval("state.version")) === version, "pressing the disabled button changed nothing");
    await tab.screenshot("07-final");

    return [tab, second];
  });
}

main();
