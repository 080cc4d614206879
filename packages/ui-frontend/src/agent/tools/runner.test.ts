import { describe, expect, it, vi } from "vitest";
import { z } from "zod";
import { DocumentStore, type DesignState } from "../../document";
import { act, designOf, vectorAdd, vectorObject, stitchBlock } from "../../document/testFixtures";
import {
  buildEditResult,
  editResultSchema,
  flipIdsParams,
  moveIds,
  registerHostTurn,
  reorderObjects,
  runAgentTool,
  setInterfaceEditBlocker,
  stitchedBoundsMm,
  existingStitchIds,
  type AgentTool,
  type AgentTurn,
  type ToolContext,
} from ".";

function setup(
  state: DesignState = designOf({ vectors: [vectorObject("a")] }),
  runtime: AgentTurn["runtime"] = "web",
) {
  const store = new DocumentStore({ genesis: state });
  const controller = new AbortController();
  const turn = registerHostTurn({ runtime, ended: false, beginEdit: vi.fn() });
  const ensureGenerated = vi.fn(async (_ids: readonly string[]) => {});
  const ctx = {
    store,
    platform: {} as ToolContext["platform"],
    regen: { ensureGenerated },
    defaults: { newObjects: {}, fabricCalibrations: {} },
    names: (k: string) => k,
    newId: () => "new-id",
    assets: { fetchPublic: async () => new Response("") },
    signal: controller.signal,
    turn,
  } as ToolContext;
  return { store, ctx, controller, turn, ensureGenerated };
}

const params = z.object({ n: z.number().finite().min(0).max(10) }).strict();

/** An edit tool that adds an object, then behaves as told. */
function tool(
  behaviour: "ok" | "throw" | "malformed" | "abort",
  controller?: AbortController,
  id = "added",
): AgentTool<typeof params, typeof editResultSchema> {
  return {
    name: "add_thing",
    description: "",
    params,
    result: editResultSchema,
    kind: "edit",
    runtimes: ["web", "desktop"],
    cost: "free",
    async run(ctx) {
      const before = ctx.store.getSnapshot();
      ctx.store.pushUndo();
      ctx.store.dispatch(vectorAdd(id));
      if (behaviour === "throw") throw new Error("boom");
      if (behaviour === "abort") {
        controller!.abort();
        throw new Error("stopped");
      }
      if (behaviour === "malformed") return { changed: { added: "x" } } as never;
      return buildEditResult(before, ctx.store.getSnapshot());
    },
  };
}

describe("runAgentTool", () => {
  it.each([
    ["a wrong type", { n: "1" }, "n"],
    ["an out-of-range number", { n: 11 }, "n"],
    ["an unknown key", { n: 1, extra: true }, ""],
    ["a non-finite number", { n: Infinity }, "n"],
  ])("refuses %s as invalid_params with dotted issue paths", async (_n, p, path) => {
    const { ctx, store } = setup();
    const r = await runAgentTool(tool("ok"), ctx, p);
    expect(r).toMatchObject({
      ok: false,
      code: "invalid_params",
      message: "add_thing: invalid parameters",
    });
    if (!r.ok) expect(r.issues?.[0].path).toBe(path);
    expect(store.getSnapshot().vectorObjects).toHaveLength(1);
  });

  it.each([
    [
      "an unsupported runtime",
      (s: ReturnType<typeof setup>) => s,
      "script",
      "unavailable",
      "add_thing does not run in the script runtime",
    ],
    [
      "an ended turn",
      (s: ReturnType<typeof setup>) => ({
        ...s,
        ctx: { ...s.ctx, turn: registerHostTurn({ ...s.turn, ended: true }) },
      }),
      "web",
      "unavailable",
      "add_thing: the turn has ended",
    ],
    [
      "an aborted signal",
      (s: ReturnType<typeof setup>) => (s.controller.abort(), s),
      "web",
      "cancelled",
      "add_thing: stopped before it ran",
    ],
    [
      "the context's edit blocker",
      (s: ReturnType<typeof setup>) => ({
        ...s,
        ctx: { ...s.ctx, editBlocker: (): string => "the text editor is open" },
      }),
      "web",
      "unavailable",
      "add_thing: the text editor is open",
    ],
  ] as const)("refuses %s before running", async (_n, adjust, runtime, code, message) => {
    const s = adjust(setup(undefined, runtime));
    const r = await runAgentTool(tool("ok"), s.ctx, { n: 1 });
    expect(r).toEqual({ ok: false, code, message });
    expect(s.store.getSnapshot().vectorObjects).toHaveLength(1);
  });

  it("asks the interface's edit blocker too", async () => {
    const { ctx } = setup();
    setInterfaceEditBlocker(() => "a job is running");
    try {
      expect(await runAgentTool(tool("ok"), ctx, { n: 1 })).toMatchObject({
        code: "unavailable",
        message: "add_thing: a job is running",
      });
    } finally {
      setInterfaceEditBlocker(null);
    }
  });

  it.each([
    ["a thrown error", "throw", { ok: false, code: "failed", message: "boom" }],
    [
      "an abort during the run",
      "abort",
      { ok: false, code: "cancelled", message: "add_thing: stopped" },
    ],
    [
      "a malformed result",
      "malformed",
      { ok: false, code: "bad_result", message: "add_thing returned a malformed result" },
    ],
  ] as const)("rolls back after %s", async (_n, behaviour, want) => {
    const s = setup();
    s.store.pushUndo();
    s.store.dispatch(act("object.set_locked", { id: "a", locked: true }));
    const r = await runAgentTool(tool(behaviour, s.controller), s.ctx, { n: 1 });
    expect(r).toEqual(want);
    expect(s.store.getSnapshot().vectorObjects.map((v) => v.id)).toEqual(["a"]);
    expect(s.store.getSnapshot().vectorObjects[0].locked).toBe(true);
    s.store.undo();
    expect(s.store.getSnapshot().vectorObjects[0].locked).toBe(false);
  });

  it("succeeds, begins the edit, regenerates the changed objects and reports a regeneration failure", async () => {
    const s = setup();
    const r = await runAgentTool(tool("ok"), s.ctx, { n: 1 });
    expect(r).toEqual({
      ok: true,
      value: { changed: { added: ["added"], updated: [], removed: [] }, warnings: [] },
    });
    expect(s.turn.beginEdit).toHaveBeenCalledOnce();
    expect(s.ensureGenerated).toHaveBeenCalledWith(["added"]);
    s.ensureGenerated.mockRejectedValueOnce(new Error("engine down"));
    const again = await runAgentTool(tool("ok", undefined, "second"), s.ctx, { n: 1 });
    expect(again).toMatchObject({ ok: true, regenError: "engine down" });
  });

  it("throws for a turn no host registered", async () => {
    const { ctx } = setup();
    await expect(
      runAgentTool(
        tool("ok"),
        { ...ctx, turn: { runtime: "web", ended: false, beginEdit() {} } },
        { n: 1 },
      ),
    ).rejects.toThrow("this turn was not started by a host");
  });
});

describe("edit results and helpers", () => {
  it("ignores stitch fields and boxes when comparing snapshots", () => {
    const before = designOf({ vectors: [vectorObject("a"), vectorObject("b")] });
    const after = {
      ...before,
      vectorObjects: [
        {
          ...before.vectorObjects[0],
          stitchVertices: [1, 2, 1],
          stitchCount: 1,
          bounding_box: [0, 0, 3, 3],
        },
        { ...before.vectorObjects[1], color: "#ffffff" },
        vectorObject("c"),
      ],
    };
    expect(buildEditResult(before, after, ["w"])).toEqual({
      changed: { added: ["c"], updated: ["b"], removed: [] },
      warnings: ["w"],
    });
  });

  it("measures stitched bounds in the world, rounded to 0.1 mm, after regenerating", async () => {
    const s = setup(
      designOf({
        vectors: [
          vectorObject("a", {
            stitchVertices: [0, 0, 1, 10.04, 5, 1, 99, 99, 2],
            transform: [1, 0, 0, 1, 1, 0],
          }),
        ],
        blocks: [stitchBlock("b", [-3, -2, 1])],
      }),
    );
    expect(await stitchedBoundsMm(s.ctx, ["a", "b", "nope"])).toEqual({
      x: -3,
      y: -2,
      w: 14,
      h: 7,
    });
    expect(s.ensureGenerated).toHaveBeenCalledWith(["a"]);
    expect(await stitchedBoundsMm(s.ctx, ["nope"])).toBeNull();
    expect(existingStitchIds(s.ctx, ["nope", "b", "a"])).toEqual(["b", "a"]);
  });

  it.each([
    [["c", "a"], "b", ["a", "c", "b", "d"], ["a", "c"]],
    [["a"], null, ["b", "c", "d", "a"], ["a"]],
    [["zz"], null, ["a", "b", "c", "d"], []],
    [["a"], "a", ["a", "b", "c", "d"], []],
    [["a"], "b", ["a", "b", "c", "d"], []],
  ])("reorders %o before %s", (ids, beforeId, order, updated) => {
    const s = setup(designOf({ vectors: ["a", "b", "c", "d"].map((id) => vectorObject(id)) }));
    expect(reorderObjects(s.ctx, { ids, beforeId })).toEqual({ updated });
    expect(s.store.getSnapshot().stitchOrder).toEqual(order);
    expect(s.store.canUndo()).toBe(updated.length > 0);
  });

  it("agent moves go by ids and the flip schema is strict", () => {
    const s = setup();
    expect(moveIds(s.ctx, { ids: ["a"], dx: 2, dy: 3 })).toEqual({ updated: ["a"] });
    expect(s.store.getSnapshot().vectorObjects[0].transform).toEqual([1, 0, 0, 1, 2, 3]);
    expect(flipIdsParams.safeParse({ ids: ["a"], axis: "diagonal" }).success).toBe(false);
    expect(flipIdsParams.safeParse({ ids: ["a"], axis: "vertical", more: 1 }).success).toBe(false);
  });
});
