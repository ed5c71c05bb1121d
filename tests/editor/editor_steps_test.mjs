// A page that steps back and forth, edits, undoes and recalculates is told
// only what changed at each answer, and must show the same drawing as a
// reload of the page would: the same shapes, the same pictures in the same
// places and order. A second tab follows the same way. A change the answer
// leaves out (a text, a mark, a moved part) shows as a difference here.
// Usage: node --experimental-websocket editor_steps_test.mjs PROGRAM SOURCE_DIR ARTEFACTS_DIR
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { check, eventually, KEYS, runTest, Tab } from "./browser_harness.mjs";

const [program, , artefacts] = process.argv.slice(2);

// What the page shows against the whole state the server gives a page that
// holds nothing; the pictures compared past the number cairo gives each
// surface. Empty when alike, else what differs.
const differences = `(async () => {
  const whole = await (await fetch("/api/state", { headers: { "X-Editor-Token": token } })).json();
  const pieces = (s) => JSON.stringify(s.pieces.map((p) => ({ ...p, svg: p.svg.replace(/surface\\d+/g, "surface") })));
  const images = [...document.querySelectorAll("#pieces image")].map((i) =>
    [Number(i.dataset.id), Number(i.getAttribute("x")).toFixed(4), Number(i.getAttribute("y")).toFixed(4)]);
  const drawn = whole.pieces.filter((p) => p.svg).map((p) => [p.id, p.left.toFixed(4), (whole.height - p.top).toFixed(4)]);
  const differ = [];
  if (whole.version !== state.version) differ.push("version " + state.version + " against " + whole.version);
  for (const field of ["order", "shapes", "glue", "selection", "toolbar"])
    if (JSON.stringify(whole[field]) !== JSON.stringify(state[field])) differ.push(field);
  if (pieces(whole) !== pieces(state)) differ.push("pieces");
  if (JSON.stringify(images) !== JSON.stringify(drawn)) differ.push("the images drawn");
  return differ.join(", ");
})()`;

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "rstpsim-steps-"));
  execFileSync(program, ["new", "ring", "6", "-o", "ring.json"], { cwd: work, stdio: "ignore" });
  await runTest(program, path.join(work, "ring.json"), work, artefacts, async ({ address, browser }) => {
    const tab = await Tab.open(browser, address, "first");
    const second = await Tab.open(browser, address, "second");
    check(await eventually(() => second.eval("following === 'events'")), "the second tab follows by server-sent events");
    // After each act: the page was told what changed, and shows what a
    // reload would; so does the second tab once it has caught up.
    const alike = async (what) => {
      const since = await tab.eval("state.since");
      const differ = await tab.eval(differences);
      check(differ === "", `${what}: the page shows what a reload would${differ ? ` (differ: ${differ})` : ""}`);
      const version = await tab.eval("state.version");
      const followed = await eventually(async () => (await second.eval("state.version")) === version);
      const secondDiffer = followed ? await second.eval(differences) : "not caught up";
      check(secondDiffer === "", `${what}: so does the second tab${secondDiffer ? ` (differ: ${secondDiffer})` : ""}`);
      return since;
    };
    const told = [];
    await tab.button("CmdReCa_ToEnd");
    told.push(await alike("recalculated"));
    const steps = ["CmdPlay_GotoStart", "CmdPlay_FwdOneStep", "CmdPlay_FwdOneStep", "CmdPlay_FwdOneStep",
      "CmdPlay_BackOneStep", "CmdPlay_FwdToEnd", "CmdPlay_BackOneStep", "CmdPlay_BackOneStep", "CmdPlay_FwdOneStep"];
    for (const [i, command] of steps.entries()) {
      await tab.button(command);
      told.push(await alike(`step ${i + 1}, ${command}`));
    }
    // An edit of the drawing, its undo by the keyboard, and a step typed.
    const s = await tab.state();
    const bridge = s.shapes.find((x) => x.parent === 0 && x.name.startsWith("Bridge"));
    const centre = { x: bridge.box.left + bridge.box.width / 2, y: bridge.box.bottom + bridge.box.height / 2 };
    await tab.andWait(async () => tab.drag(await tab.client(centre.x, centre.y),
      await tab.client(centre.x + 0.7, centre.y - 0.4)));
    check(await tab.eval(`shapeById(${bridge.id}).pin.x !== ${bridge.pin.x}`), "the bridge is dragged away");
    told.push(await alike("a bridge moved"));
    await tab.andWait(async () => {
      await tab.eval(`$("canvas").focus()`);
      await tab.key("z", { code: "KeyZ", keyCode: 90, modifiers: 2 });
    });
    told.push(await alike("the move undone"));
    await tab.button("CmdReCa_ToEnd");
    await tab.eval(`$("step").select()`);
    await tab.type("3");
    await tab.key("Enter", KEYS.Enter);
    check(await eventually(() => tab.eval(`/^\\s*3\\s+of/.test(topShape(vocabulary.kStepPrefix).text) && !inFlight`)),
      "the step typed is gone to");
    told.push(await alike("step 3 typed"));
    check(told.every((since) => since > 0), `every answer told only what changed (since ${told.join(", ")})`);
    await tab.screenshot("steps-last");
    return [tab, second];
  });
}

main();
