// The command registry and its menus carry English fallbacks beside their string keys. Every such
// key must be in the English table with the same text (so no language falls back to English and
// the table never drifts from the code); that every language holds every English key is checked
// beside the tables.
import { describe, expect, it } from "vitest";
import { buildCommands } from "../editor/commands/commands";
import { appMenuLayout } from "../editor/commands/menus";
import { MENU_GROUPS } from "../editor/commands/types";
import { STRING_TABLES, type StringTable } from "./tables";

function lookup(table: StringTable, key: string): string | undefined {
  let node: StringTable | string | undefined = table;
  for (const part of key.split(".")) {
    if (typeof node !== "object" || node === null) return undefined;
    node = (node as Record<string, StringTable | string>)[part];
  }
  return typeof node === "string" ? node : undefined;
}

/** Every key the registry asks for with its English text, placeholders as the tables write them. */
function registryTexts(): Map<string, string> {
  const out = new Map<string, string>();
  const translate = (key: string, fallback: string, params?: Record<string, unknown>) => {
    let text = fallback;
    for (const [name, value] of Object.entries(params ?? {}))
      text = text.split(String(value)).join(`{{${name}}}`);
    if (!out.has(key)) out.set(key, text);
    return fallback;
  };
  for (const kind of ["desktop", "web"] as const) {
    const flags = { kind, commandLine: true, agentPipe: true, ipadApp: false, nativeMenu: true };
    for (const c of buildCommands(null, {}, { flags, translate }))
      if (c.labelKey && !out.has(c.labelKey)) out.set(c.labelKey, c.label);
  }
  for (const g of MENU_GROUPS) out.set(g.labelKey, g.label);
  const walk = (entries: readonly unknown[]) => {
    for (const e of entries as {
      type?: string;
      labelKey?: string;
      label?: string;
      children?: unknown[];
    }[])
      if (e.type === "submenu" && e.labelKey && e.label) {
        out.set(e.labelKey, e.label);
        walk(e.children ?? []);
      }
  };
  for (const entries of Object.values(appMenuLayout)) walk(entries ?? []);
  return out;
}

describe("command labels", () => {
  it("every key of the registry and its menus is in the English table with the code's text", () => {
    const texts = registryTexts();
    expect(texts.size).toBeGreaterThan(120);
    const wrong = [...texts].filter(([key, text]) => lookup(STRING_TABLES.en, key) !== text);
    expect(wrong).toEqual([]);
  });

  it("no shipped language leaves a command label in English", () => {
    // Labels that read the same in a language are allowed only where they are names or keys.
    const same = new Set([
      "{{label}} ({{step}} mm)",
      "Zoom 3×",
      "Zoom 6×",
      "Text",
      "Rectangle",
      "Ellipse",
      "Union",
      "Intersection",
      "Documentation",
      "Cutter",
    ]);
    const keys = [...registryTexts().keys()].filter((k) => k.startsWith("command."));
    for (const [code, table] of Object.entries(STRING_TABLES)) {
      if (code === "en") continue;
      const english = keys.filter((k) => {
        const text = lookup(table, k);
        return text === lookup(STRING_TABLES.en, k) && !same.has(text!);
      });
      expect(english, code).toEqual([]);
    }
  });
});

describe("texts the root shows word for word", () => {
  it.each([
    [
      "assistant.lockedToast",
      "The assistant is editing your design. Wait for it to finish, or press Stop.",
    ],
    ["app.discardTitleNewDesign", "Start a new design?"],
    ["app.discardConfirmLabel", "Discard"],
  ])("%s reads %j", (key, text) => {
    expect(lookup(STRING_TABLES.en, key)).toBe(text);
  });
});
