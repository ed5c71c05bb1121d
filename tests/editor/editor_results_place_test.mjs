// The page asks the person before the results file goes out of the
// drawing's folder: a drawing whose ResultsPath names another folder, a
// recalculation pressed, the question answered no and then, for a new
// title, yes.
// Usage: node --experimental-websocket editor_results_place_test.mjs PROGRAM SOURCE_DIR ARTEFACTS_DIR
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { check, runTest, Tab, waitFor } from "./browser_harness.mjs";

const [program, sourceDir, artefacts] = process.argv.slice(2);

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "rstpsim-editor-"));
  const elsewhere = fs.mkdtempSync(path.join(os.tmpdir(), "rstpsim-elsewhere-"));
  const file = path.join(work, "drawing.json");
  const doc = JSON.parse(fs.readFileSync(path.join(sourceDir, "examples", "worked_example.json"), "utf8"));
  const results = doc.pages[0].shapes.find((s) => s.name === "ResultsPath");
  results.text = `Path to Results file   =   ${elsewhere}/`;
  fs.writeFileSync(file, JSON.stringify(doc, null, 1));
  const asked = [];
  await runTest(program, file, work, artefacts, async ({ address, browser }) => {
    const tab = await Tab.open(browser, address, "first");
    let answer = false;
    browser.listeners.push((m) => {
      if (m.sessionId !== tab.sessionId || m.method !== "Page.javascriptDialogOpening") return;
      asked.push(m.params.message);
      tab.send("Page.handleJavaScriptDialog", { accept: answer });
    });

    await tab.button("CmdReCa_ToEnd");
    await waitFor("the first question", () => asked.length >= 1);
    check(asked.length === 1 && asked[0].includes(`${elsewhere}/worked_example.txt`) &&
      asked[0].includes("outside the drawing's folder. Write it there?"), `the page asked first: ${asked[0]}`);
    check(fs.existsSync(path.join(work, "worked_example.txt")) &&
      !fs.existsSync(path.join(elsewhere, "worked_example.txt")), "no: the results file is beside the drawing");

    await tab.button("CmdReCa_ToEnd");
    check(asked.length === 1, "the answer holds for the same place");

    const title = (await tab.state()).shapes.find((s) => s.name === "ScenarioTitle");
    // The title's own answer first: a recalculation's wait must not end on it.
    await tab.andWait(() => tab.eval(`edit({ op: "text", id: ${title.id}, text: "second.txt" })`));
    answer = true;
    await tab.button("CmdReCa_ToEnd");
    // The question comes with the refused edit's answer, which may be the
    // one the button's wait saw.
    await waitFor("the second question", () => asked.length >= 2);
    check(asked.length === 2 && asked[1].includes(`${elsewhere}/second.txt`), "a new place is asked about again");
    await waitFor("the results file", () => fs.existsSync(path.join(elsewhere, "second.txt")));
    check(!fs.existsSync(path.join(work, "second.txt")), "yes: the results file is where the drawing says");
    // The browser reports each question's refused edit (409) as an error of its own.
    const refused = tab.errors.filter((e) => e.includes("status of 409"));
    check(refused.length === 2, `one refused edit for each question (${refused.length})`);
    tab.errors = tab.errors.filter((e) => !refused.includes(e));
    return [tab];
  });
  fs.rmSync(elsewhere, { recursive: true, force: true });
}

main();
