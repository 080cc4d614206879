// Automatic saving and file picking against the real desktop host, run by the host's page
// check under Xvfb (apps/desktop/tests/smoke/page_check.sh), which answers the dialog this page
// announces.
import { createAction } from "../src/document/actions";
import { createEmptyDesign, newUuid } from "../src/document/model";
import { DocumentStore } from "../src/document/store";
import {
  autosaveKeyFor,
  createAutosaver,
  deleteAutosave,
  getAutosave,
  listAutosaves,
} from "../src/files/autosave";
import { pickFiles } from "../src/files/importPattern";
import { readProjectFile } from "../src/files/project";
import { invoke } from "../src/platform/host";
import { check, fail, say } from "./checkLog";


async function main() {
  await check("autosave through the host", async () => {
    const store = new DocumentStore({ genesis: createEmptyDesign(newUuid()) });
    const key = autosaveKeyFor(store.getSnapshot().designUuid);
    const saver = createAutosaver(store);
    store.pushUndo();
    store.dispatch(createAction("design.set_title", { title: "host check" }));
    await saver.flush({ force: true });
    saver.disable();
    const listed = (await listAutosaves()).find((m) => m.key === key);
    if (!listed) return fail(`${key} is not listed`);
    // The folder is outside the page's file scope: the listing (from the ".json" record) and the
    // bytes (from the ".vemb" file) show both landed.
    const dir = await invoke<string>("autosave_dir", {});
    const record = await getAutosave(key);
    if (!record) return fail("the saved bytes do not come back");
    const r = await readProjectFile(record.vembBytes, () => {});
    if (r.log.length !== 1 || r.cursor !== 1)
      fail(`reopened with ${r.log.length} records, cursor ${r.cursor}`);
    if (record.byteLength !== listed.byteLength) fail("listing and record disagree on the size");
    await deleteAutosave(key);
    if ((await listAutosaves()).some((m) => m.key === key)) fail(`${key} survived its deletion`);
    say(`autosave ${dir}/${key}`);
  });

  await check("pickFiles reads the picked file", async () => {
    say("dialog open picked.txt");
    const file = await pickFiles(".txt,.TXT");
    if (!file) return fail("nothing was picked");
    const text = await file.text();
    if (file.name !== "picked.txt" || text !== "picked picked.txt\n")
      fail(`picked ${file.name}: ${JSON.stringify(text)}`);
  });

  document.getElementById("status")!.textContent = "done";
  say("done");
}

void main();
