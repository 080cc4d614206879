// A command context over a real store whose callbacks only record their calls.
import { DocumentStore } from "../../document";
import type { CommandContext } from "./context";

export type Calls = [string, ...unknown[]][];

export function testContext(
  store: DocumentStore = new DocumentStore(),
  over: Partial<CommandContext> = {},
): { ctx: CommandContext; calls: Calls } {
  const calls: Calls = [];
  const base: Partial<CommandContext> = {
    store,
    isReadOnly: false,
    isEditMode: false,
    isAnimating: false,
    selection: new Set(),
    contextTarget: null,
    stitchesGenerating: false,
    isTeamDesign: false,
    isSnapEnabled: false,
    nodeEditActive: false,
    fillAngleArmed: false,
    viewport: null,
    isPanelOpen: () => false,
  };
  const ctx = new Proxy({ ...base, ...over } as CommandContext, {
    get(target, prop: string) {
      if (prop in target) return (target as unknown as Record<string, unknown>)[prop];
      if (prop === "openConnectAgent" || prop === "installCommandLine" || prop === "openAddToGroup")
        return undefined;
      if (prop === "toggleEditShape" || prop === "toggleFillAngleTool") return undefined;
      if (prop === "then") return undefined;
      return (...args: unknown[]) => void calls.push([prop, ...args]);
    },
    has: () => true,
  });
  return { ctx, calls };
}
