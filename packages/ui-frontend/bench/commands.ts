// Command list, key runner, native menu table, and the context menu and action bar of a
// 500-object selection.
import { performance } from "node:perf_hooks";
import { DocumentStore } from "../src/document";
import { designOf, vectorObject } from "../src/document/testFixtures";
import { buildCommands, memoCommands } from "../src/editor/commands/commands";
import { interimCommandContext } from "../src/editor/commands/interimContext";
import { handleCommandKey } from "../src/editor/commands/keys";
import { buildActionBarItems, buildContextMenu, STANDARD_ACTION_BAR } from "../src/editor/commands/menus";
import { menuShortcutTable } from "../src/editor/commands/nativeMenu";
import type { CommandPlatformFlags } from "../src/editor/commands/types";

function perCall(fn: (i: number) => unknown, calls: number): number {
  for (let i = 0; i < 20; i++) fn(i);
  const t0 = performance.now();
  for (let i = 0; i < calls; i++) fn(i);
  return (performance.now() - t0) / calls;
}

const ms = (v: number) => `${v.toFixed(3)} ms`;

export function benchCommands() {
  const flags: CommandPlatformFlags = { kind: "desktop", commandLine: true, agentPipe: true, ipadApp: false, nativeMenu: true };
  const ids = Array.from({ length: 500 }, (_, i) => `v${i}`);
  const store = new DocumentStore({ genesis: designOf({ vectors: ids.map((id) => vectorObject(id)) }) });
  const selection = new Set(ids);
  let runs = 0;
  const ctx = interimCommandContext({ store, selection, isReadOnly: false, setTool: () => void runs++, toast: () => {} });
  const build = perCall(() => buildCommands(ctx, {}, { flags }), 200);
  const bindings = {};
  const commands = memoCommands(bindings, { flags });
  // A tool letter late in the list: the whole walk up to it, and the run.
  const key = { key: "k", code: "KeyK", ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, isComposing: false,
    defaultPrevented: false, target: null, preventDefault() {}, stopPropagation() {} } as unknown as KeyboardEvent;
  const keydown = perCall(() => handleCommandKey(key, memoCommands(bindings, { flags }), ctx), 2000);
  const table = perCall(() => menuShortcutTable(commands, "other"), 500);
  const snapshot = store.getSnapshot();
  const context = perCall(() => buildContextMenu({ commands, groupId: "vector", ctx, platform: "other" }), 200);
  const bar = perCall(
    () =>
      buildActionBarItems({ layout: STANDARD_ACTION_BAR, commands, ctx, platform: "other", selection, snapshot, labels: {} }),
    200,
  );
  if (runs === 0) throw new Error("the key never ran its command");
  return {
    name: "commands",
    lines: [
      ["buildCommands (target 1 ms)", ms(build)],
      ["keydown to run (target 2 ms)", ms(keydown)],
      ["menuShortcutTable (target 1 ms)", ms(table)],
      ["context menu, 500 selected (2 ms)", ms(context)],
      ["action bar, 500 selected (2 ms)", ms(bar)],
    ] as [string, string][],
  };
}
