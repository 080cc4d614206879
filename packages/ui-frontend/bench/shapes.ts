// Shape library and command finding: every picker kind built, palette ranking per keystroke over
// the full command list, and app_help per query.
import { performance } from "node:perf_hooks";
import { searchAppHelp } from "../src/agent/tools/appHelp";
import { defaultCommands } from "../src/editor/commands/commands";
import { rankPaletteCommands } from "../src/editor/commands/finder";
import { BUILTIN_SHAPES, buildPickerShape, SHAPE_PICKER_DEFAULTS } from "../src/editor/shapes/geometry";
import { DEFAULT_SHORTCUT_PROFILE, profileBindings } from "../src/settings/shortcutProfiles";

function perCall(fn: (i: number) => unknown, calls: number): number {
  for (let i = 0; i < 20; i++) fn(i);
  const t0 = performance.now();
  for (let i = 0; i < calls; i++) fn(i);
  return (performance.now() - t0) / calls;
}
const ms = (v: number) => `${v.toFixed(4)} ms`;

export function benchShapes() {
  const lines: [string, string][] = [];
  let worst = 0;
  for (const kind of BUILTIN_SHAPES) {
    const t = perCall((i) => buildPickerShape(kind, { ...SHAPE_PICKER_DEFAULTS, sizeMm: 20 + (i % 7) }), 2000);
    worst = Math.max(worst, t);
    lines.push([`buildPickerShape ${kind}`, ms(t)]);
  }
  lines.push(["buildPickerShape worst (≤ 0.1)", ms(worst)]);
  const commands = defaultCommands({ translate: (_k, f) => f });
  const typed = "zoom to selection";
  const rank = perCall(
    (i) => rankPaletteCommands({ commands, query: typed.slice(0, 1 + (i % typed.length)), recentIds: ["edit.undo", "view.zoom_in"] }),
    2000,
  );
  lines.push([`rank ${commands.length} commands per key (≤ 0.5)`, ms(rank)]);
  const queries = ["how do I zoom with the mouse", "add a star", "export a dst file", "change thread colour", "undo"];
  const bindings = profileBindings(DEFAULT_SHORTCUT_PROFILE);
  const help = perCall(
    (i) => searchAppHelp({ query: queries[i % queries.length]!, platform: "other", bindings, translate: (_k, e) => e }),
    300,
  );
  lines.push(["app_help per query (≤ 5)", ms(help)]);
  return { name: "shapes and command finding", lines };
}
