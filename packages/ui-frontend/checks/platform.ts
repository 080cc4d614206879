// The platform object against the real desktop host, run by the host's page check under Xvfb
// (apps/desktop/tests/smoke/page_check.sh): it answers the file dialogs this page announces
// and puts the text given as the "clipboard" query parameter on the clipboard.
import { getPlatform } from "../src/platform/platform";
import { check, fail, say } from "./checkLog";


async function main() {
  const platform = getPlatform();
  if (platform.kind !== "desktop") fail(`platform kind is ${platform.kind}`);

  await check("saveFile through the dialog", async () => {
    say("dialog save sheet.pdf");
    const saved = await platform.saveFile("sheet.pdf", "%PDF-1.4 check\n", "application/pdf");
    if (saved !== true) fail(`saveFile returned ${saved}`);
  });

  await check("saveFile cancelled", async () => {
    say("dialog cancel");
    const saved = await platform.saveFile("cancelled.pdf", "nothing", "application/pdf");
    if (saved !== false) fail(`a cancelled save returned ${saved}`);
  });

  await check("writeAgentSave", async () => {
    const path = await platform.writeAgentSave!("../../x", new TextEncoder().encode("agent"));
    if (!path.endsWith("/agent-saves/.._.._x")) fail(`agent save landed at ${path}`);
    say(`agent save ${path}`);
  });

  await check("openProjectFromPath", async () => {
    const bytes = new Uint8Array([80, 75, 3, 4, 1, 2, 3]);
    const path = await platform.writeAgentSave!("check.vemb", bytes);
    const back = await platform.openProjectFromPath(path);
    if (back.length !== bytes.length || back.some((b, i) => b !== bytes[i]))
      fail("project bytes differ");
  });

  await check("readClipboardText", async () => {
    const want = new URLSearchParams(location.search).get("clipboard");
    const text = await platform.readClipboardText!();
    if (text !== want)
      fail(`clipboard text ${JSON.stringify(text)}, expected ${JSON.stringify(want)}`);
  });

  await check("detectScreenPpi", async () => {
    const ppi = await platform.detectScreenPpi();
    if (ppi !== null && !(typeof ppi === "number" && Number.isFinite(ppi)))
      fail(`ppi ${String(ppi)}`);
    say(`ppi ${String(ppi)}`);
  });

  await check("commandLine.status", async () => {
    const s = await platform.commandLine!.status();
    const ok =
      typeof s.available === "boolean" &&
      typeof s.installed === "boolean" &&
      (s.location === null || typeof s.location === "string") &&
      (s.reason === null || typeof s.reason === "string");
    if (!ok) fail(`CliStatus ${JSON.stringify(s)}`);
    say(`cli ${JSON.stringify(s)}`);
  });

  await check("openExternal refuses other schemes", async () => {
    await platform.openExternal("javascript:alert(1)");
    await platform.openExternal("file:///etc/passwd");
  });

  document.getElementById("status")!.textContent = "done";
  say("done");
}

void main();
