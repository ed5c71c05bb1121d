// The editor's drawing names a link the user named beside the middle of its
// segment, as the pictures do, and leaves a link named by a number unnamed.
// Usage: node --experimental-websocket editor_link_names_test.mjs PROGRAM SOURCE_DIR ARTEFACTS_DIR
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { check, runTest, Tab, waitFor } from "./browser_harness.mjs";

const [program, , artefacts] = process.argv.slice(2);

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "rstpsim-editor-"));
  fs.writeFileSync(path.join(work, "net.txt"), "bridge A\nbridge B\nbridge C\nlink uplink A.3 B.7\nlink 12 A.5 C.1\nlink side B.5 C.3\n");
  execFileSync(program, ["new", "--from", "net.txt", "-o", "net.json"], { cwd: work, stdio: "ignore" });
  await runTest(program, path.join(work, "net.json"), work, artefacts, async ({ address, browser }) => {
    const tab = await Tab.open(browser, address, "first");
    await waitFor("the drawing", () => tab.eval(`!!document.querySelector("#drawing image") && state.pieces.length > 0`));
    await tab.screenshot("link-names");
    // Each name's text in the drawn pictures (points from the top left of
    // its piece's box) and the middle of its segment's line on the page
    // (inches from the page's top left).
    const { pieces, height } = await tab.eval("({ pieces: state.pieces, height: state.height })");
    const names = pieces.flatMap((p) =>
      [...p.svg.matchAll(/<text x="([-\d.]+)" y="([-\d.]+)"[^>]*data-shape="(Seg\.[^"]*)"[^>]*>([^<]*)</g)]
        .map((m) => ({ shape: m[3], text: m[4], x: p.left + Number(m[1]) / 72, y: height - p.top + Number(m[2]) / 72 })));
    const lines = await tab.eval(`Object.fromEntries([...document.querySelectorAll("#drawing line.line-hit")].map((l) =>
      [l.dataset.name, { x: (Number(l.getAttribute("x1")) + Number(l.getAttribute("x2"))) / 2,
                         y: (Number(l.getAttribute("y1")) + Number(l.getAttribute("y2"))) / 2 }]))`);
    const found = { names, lines };
    check(found.names.length === 2, `two links are named (${found.names.map((n) => n.text).join(", ")})`);
    for (const name of ["uplink", "side"]) {
      const drawn = found.names.find((n) => n.text === name), line = found.lines[`Seg.${name}`];
      check(!!drawn && drawn.shape === `Seg.${name}` && !!line, `${name} is drawn for its segment`);
      if (drawn && line)
        check(Math.hypot(drawn.x - line.x, drawn.y - line.y) < 0.4, `${name} stands beside the middle of its segment`);
    }
    check(!found.names.some((n) => n.text === "12"), "a link named by a number is not named");
    return [tab];
  });
}

main();
