import { describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../../document";
import { profileBindings, DEFAULT_SHORTCUT_PROFILE } from "../../settings/shortcutProfiles";
import { appHelpTool, registerHostTurn, runAgentTool, searchAppHelp, type ToolContext } from ".";
import { FIXED_CONTROLS } from "./appHelp";
import { i18n } from "../../i18n";

const search = (query: string, platform: "mac" | "other" = "other") =>
  searchAppHelp({ query, platform, bindings: profileBindings(DEFAULT_SHORTCUT_PROFILE), translate: (_k, e) => e });

describe("app_help search", () => {
  it("answers the zoom-with-the-mouse question with the zoom gesture first, its modifier per platform", () => {
    const [first] = search("how do I zoom with the mouse");
    expect(first).toMatchObject({ kind: "gesture", name: "zoom" });
    expect(first!.how![0]).toBe("mouse: hold Ctrl and roll the wheel");
    expect(search("how do I zoom with the mouse", "mac")[0]!.how![0]).toBe("mouse: hold ⌘ and roll the wheel");
  });

  it.each(["a", "   ", "how do i use it", "?!.,", "a b c"])("%j gives no entries", (q) => {
    expect(search(q)).toEqual([]);
  });

  it.each<[string, Record<string, unknown>]>([
    ["add a star shape", { kind: "control", name: "Star" }],
    ["undo", { kind: "command", name: "Undo", keys: "Ctrl+Z", menu: "Edit" }],
    ["right click menu", { kind: "gesture", name: "context_menu" }],
  ])("%s finds %o among at most eight entries", (q, want) => {
    const r = search(q);
    expect(r.length).toBeLessThanOrEqual(8);
    expect(r).toContainEqual(expect.objectContaining(want));
  });

  it("names controls with the interface's own texts in its language", () => {
    const german = searchAppHelp({
      query: "machine fabric realistic animate",
      platform: "other",
      bindings: profileBindings(DEFAULT_SHORTCUT_PROFILE),
      translate: (key, english) => i18n.t(key, { lng: "de", defaultValue: english }),
    }).map((e) => e.name);
    expect(german).toEqual(
      expect.arrayContaining(["Maschine", "Stoff", "Realistischer Modus", "Animieren"]),
    );
  });

  it("has the 55 fixed controls", () => {
    expect(FIXED_CONTROLS).toHaveLength(55);
  });

  it("refuses queries outside the schema through the runner", async () => {
    const ctx = {
      store: new DocumentStore(),
      defaults: { newObjects: {}, fabricCalibrations: {} },
      names: (k: string) => k,
      signal: new AbortController().signal,
      turn: registerHostTurn({ runtime: "web", ended: false, beginEdit: vi.fn() }),
    } as unknown as ToolContext;
    for (const bad of [{ query: "  " }, { query: "x".repeat(201) }, { query: "zoom", extra: 1 }, {}])
      expect(await runAgentTool(appHelpTool, ctx, bad)).toMatchObject({ ok: false, code: "invalid_params" });
    const ok = await runAgentTool(appHelpTool, ctx, { query: "  zoom  " });
    expect(ok.ok && ok.value.entries.length).toBeGreaterThan(0);
  });
});
