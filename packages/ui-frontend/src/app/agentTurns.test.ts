import { afterEach, describe, expect, it, vi } from "vitest";
import { z } from "zod";
import { DocumentStore } from "../document";
import { vectorAdd } from "../document/testFixtures";
import {
  editResultSchema,
  runAgentTool,
  setInterfaceEditBlocker,
  type AgentTool,
  type ToolContext,
} from "../agent/tools/runner";
import { createRootTurnStarter, interfaceEditBlocker } from "./agentTurns";
import { OpenDesign } from "./openDesign";
import { AppRouter, type RouterWindow } from "./router";
import { SettingsState } from "./settingsState";
import { loadUserSettings } from "../settings";

afterEach(() => setInterfaceEditBlocker(null));

/** An edit tool that adds one object, with its own undo mark as editing helpers make. */
const addTool: AgentTool = {
  name: "add_thing",
  description: "",
  params: z.object({ id: z.string() }),
  result: editResultSchema,
  kind: "edit",
  runtimes: ["desktop", "web"],
  cost: "free",
  async run(ctx, p) {
    ctx.store.pushUndo();
    ctx.store.dispatch(vectorAdd(p.id));
    return { changed: { added: [p.id], updated: [], removed: [] }, warnings: [] };
  },
};

function toolCtx(store: DocumentStore, turn: ToolContext["turn"]): ToolContext {
  return {
    store,
    platform: {} as ToolContext["platform"],
    regen: { ensureGenerated: async () => {} },
    defaults: { newObjects: {}, fabricCalibrations: {} },
    names: (k) => k,
    newId: () => "x",
    assets: { fetchPublic: async () => new Response("") },
    signal: new AbortController().signal,
    turn,
  };
}

describe("agent turns started by the root", () => {
  it("a turn's edits are one undo step and hold the design until it ends", async () => {
    const store = new DocumentStore();
    const locks: boolean[] = [];
    const start = createRootTurnStarter({
      store: () => store,
      runtime: "desktop",
      onLock: (l) => locks.push(l),
    });
    const t = start();
    expect(() => start()).toThrow("the previous turn has not ended");
    for (const id of ["a", "b"]) {
      const out = await runAgentTool(addTool, toolCtx(t.store, t.turn), { id });
      expect(out.ok).toBe(true);
    }
    expect(locks).toEqual([true]);
    t.end();
    expect(locks).toEqual([true, false]);
    expect(store.getSnapshot().vectorObjects).toHaveLength(2);
    store.undo();
    expect(store.getSnapshot().vectorObjects).toHaveLength(0);
    // After the end the turn refuses tools, and the next one may start.
    const late = await runAgentTool(addTool, toolCtx(t.store, t.turn), { id: "c" });
    expect(late).toMatchObject({ ok: false, code: "unavailable" });
    expect(() => start().end()).not.toThrow();
  });

  it("the interface blocker refuses edits with its reason and lets reads through", async () => {
    const store = new DocumentStore();
    const t = createRootTurnStarter({ store: () => store, runtime: "web" })();
    setInterfaceEditBlocker(() => interfaceEditBlocker({ isReadOnly: false, editorOpen: true }));
    const out = await runAgentTool(addTool, toolCtx(t.store, t.turn), { id: "a" });
    expect(out).toMatchObject({ ok: false, code: "unavailable" });
    expect(!out.ok && out.message).toMatch(/^add_thing: the person has an editor open/);
    expect(store.getCursor()).toBe(0);
    expect(interfaceEditBlocker({ isReadOnly: true, editorOpen: false })).toBe(
      "the design is read-only",
    );
    expect(interfaceEditBlocker({ isReadOnly: false, editorOpen: false })).toBeNull();
  });

  it("while a turn holds the design the person's edits are refused with one notice", () => {
    vi.stubGlobal("localStorage", { getItem: () => null, setItem: () => {}, removeItem: () => {} });
    const w: RouterWindow = {
      location: { pathname: "/design/new" },
      history: { pushState: () => {} },
      addEventListener: () => {},
      removeEventListener: () => {},
    };
    const toasts: string[] = [];
    const od = new OpenDesign({
      router: new AppRouter(w),
      settings: new SettingsState(loadUserSettings()),
      t: (k) => k,
      toast: (text) => toasts.push(text),
    });
    const { store, guarded } = od.snapshot();
    od.setAgentLock(true);
    guarded.pushUndo();
    guarded.dispatch(vectorAdd("mine"));
    expect(store.getSnapshot().vectorObjects).toHaveLength(0);
    expect(toasts).toEqual(["assistant.lockedToast"]);
    // The agent's own edits go to the open design itself.
    store.dispatch(vectorAdd("agent"));
    od.setAgentLock(false);
    guarded.dispatch(vectorAdd("mine"));
    expect(store.getSnapshot().vectorObjects.map((v) => v.id)).toEqual(["agent", "mine"]);
    vi.unstubAllGlobals();
  });
});
