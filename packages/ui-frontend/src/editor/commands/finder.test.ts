import { describe, expect, it } from "vitest";
import {
  defaultCommands,
  groupShortcutSheet,
  loadRecentCommands,
  paletteScore,
  parseRecentCommands,
  pushRecentCommand,
  rankPaletteCommands,
  RECENT_COMMANDS_KEY,
  type Command,
} from ".";

const cmd = (id: string, label: string, extra: Partial<Command> = {}): Command => ({
  id,
  label,
  category: "Edit",
  run: () => {},
  ...extra,
});

describe("palette ranking", () => {
  const list = [cmd("z", "Zoom in"), cmd("zi", "Zigzag fill"), cmd("b", "Bravo"), cmd("a", "Alpha"), cmd("c", "Charlie"), cmd("p", "help.command_palette")];

  it.each<[string, number | null, string, number?]>([
    ["Zoom in", 993, "zi"],
    ["Zigzag fill", 3000 - 11, "zi"],
    ["Lazy zip", 2000 - 8, "zi"],
    ["Zoom in", 993 + 95, "zi", 1],
    ["Zoom", null, "zoomin"],
    ["Mo", null, "zoom"],
  ])("%s for %s scores %s", (label, want, query, recent) => {
    expect(paletteScore(label, query as string, recent ?? -1)).toBe(want);
  });

  it("a label starting with the query ranks above a subsequence match; ties go by label", () => {
    const r = rankPaletteCommands({ commands: list, query: "zi", recentIds: [] });
    expect(r.map((c) => c.id)).toEqual(["zi", "z"]);
    const tie = rankPaletteCommands({ commands: [cmd("2", "Beta"), cmd("1", "Bata")], query: "b", recentIds: [] });
    expect(tie.map((c) => c.label)).toEqual(["Bata", "Beta"]);
  });

  it("an empty query lists recents in order, then the rest by label, excluded ids dropped", () => {
    const r = rankPaletteCommands({ commands: list, query: "", recentIds: ["b", "a", "gone"], excludeIds: ["p"] });
    expect(r.map((c) => c.id)).toEqual(["b", "a", "c", "zi", "z"]);
  });

  it("pushing a recent keeps one copy first and at most ten", () => {
    let l: string[] = [];
    for (const id of ["a", "b", "a"]) l = pushRecentCommand(l, id);
    expect(l).toEqual(["a", "b"]);
    for (let i = 0; i < 12; i++) l = pushRecentCommand(l, `x${i}`);
    expect(l).toHaveLength(10);
    expect(l[0]).toBe("x11");
  });

  it.each<[string, string | null, string[]]>([
    ["unparsable", "{nope", []],
    ["not an array", '{"a":1}', []],
    ["mixed members and duplicates", '["a", 3, null, "b", "a"]', ["a", "b"]],
    ["more than ten", JSON.stringify(Array.from({ length: 14 }, (_, i) => `c${i}`)), Array.from({ length: 10 }, (_, i) => `c${i}`)],
    ["nothing stored", null, []],
  ])("stored recents: %s", (_n, text, want) => {
    expect(parseRecentCommands(text)).toEqual(want);
    expect(loadRecentCommands({ getItem: (k) => (k === RECENT_COMMANDS_KEY ? text : null) })).toEqual(want);
  });

  it("a storage that throws gives an empty list", () => {
    expect(loadRecentCommands({ getItem: () => { throw new Error("denied"); } })).toEqual([]);
  });
});

describe("shortcut sheet", () => {
  it("groups bound commands in the fixed order, never Path or Window, labels sorted", () => {
    const groups = groupShortcutSheet({ commands: defaultCommands({ translate: (_k, f) => f }).map((c) => ({ ...c, shortcut: c.shortcut ?? { key: "x" } })), query: "" });
    const cats = groups.map((g) => g.category);
    expect(cats).not.toContain("Path");
    expect(cats).not.toContain("Window");
    const order = ["File", "Edit", "View", "Tools", "Modes", "Layers", "App", "Cloud", "Help"];
    expect([...cats].sort((a, b) => order.indexOf(a) - order.indexOf(b))).toEqual(cats);
    for (const g of groups) expect(g.commands.map((c) => c.label)).toEqual([...g.commands.map((c) => c.label)].sort((a, b) => a.localeCompare(b)));
  });

  it("lists only commands with a real shortcut whose label matches the query", () => {
    const cmds = [
      cmd("a", "Copy", { shortcut: { key: "c", ctrlOrCmd: true } }),
      cmd("b", "Cut", { displayShortcut: { key: "x" } }),
      cmd("c", "Union", { category: "Path", shortcut: { key: "u" } }),
      cmd("d", "Open", { category: "File", shortcut: { key: "o" } }),
    ];
    expect(groupShortcutSheet({ commands: cmds, query: "" }).map((g) => [g.category, g.commands.map((c) => c.id)])).toEqual([
      ["File", ["d"]],
      ["Edit", ["a"]],
    ]);
    expect(groupShortcutSheet({ commands: cmds, query: "cpy" }).flatMap((g) => g.commands.map((c) => c.id))).toEqual(["a"]);
  });
});
