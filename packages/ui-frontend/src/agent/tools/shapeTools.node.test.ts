// add_shape through the runner, with regeneration on the real engine module.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../../document";
import { RegenScheduler } from "../../engine/regenScheduler";
import { configureStitchPool, shutdownStitchPool } from "../../engine/stitchPool";
import { NodeStitchWorker } from "../../engine/testing/nodeWorkerAdapter";
import { BUILTIN_SHAPES } from "../../editor/shapes";
import { createPoolEngine } from "../../platform/poolEngine";
import { addShapeTool, registerHostTurn, runAgentTool, type ToolContext } from ".";

beforeAll(() => configureStitchPool({ Worker: NodeStitchWorker as never, processorCount: 3 }));
afterAll(() => shutdownStitchPool());

function setup() {
  const store = new DocumentStore();
  const scheduler = new RegenScheduler(store, createPoolEngine() as never, { onError: () => {} });
  scheduler.start();
  let n = 0;
  const ctx = {
    store,
    platform: {} as ToolContext["platform"],
    regen: scheduler,
    defaults: { newObjects: {}, fabricCalibrations: {} },
    names: (k: string) => k,
    newId: () => `n${++n}`,
    assets: { fetchPublic: async () => new Response("") },
    signal: new AbortController().signal,
    turn: registerHostTurn({ runtime: "script", ended: false, beginEdit: vi.fn() }),
  } as unknown as ToolContext;
  return { store, ctx, stop: () => scheduler.stop() };
}

const pull = (p: Record<string, unknown>) => (typeof p.pullCompensation === "number" ? p.pullCompensation : 0);

describe("add_shape on the real engine", () => {
  it.each([...BUILTIN_SHAPES.map((k) => [k, 40, 24] as const), ["ring", 30, 20] as const])(
    "%s of %d × %d mm is stitched at the asked size",
    async (kind, w, h) => {
      // The engine has no inner satin yet, so the ring's size is checked in tatami.
      const { store, ctx, stop } = setup();
      try {
        const out = await runAgentTool(addShapeTool, ctx, { kind, wMm: w, hMm: h, centerMm: { x: 10, y: -5 }, ...(kind === "ring" ? { fillType: "tatami" } : {}) });
        if (!out.ok) throw new Error(out.message);
        const obj = store.getSnapshot().vectorObjects.find((v) => v.id === out.value.id)!;
        expect(out.value.changed.added).toContain(out.value.id);
        expect(obj.stitchCount).toBeGreaterThan(0);
        const slack = 0.5 + 2 * pull(obj.fillParams as Record<string, unknown>) + (obj.fillParams.fillType === "satin" ? 1 : 0);
        const b = out.value.boundsMm!;
        expect(Math.abs(b.w - w)).toBeLessThanOrEqual(slack);
        expect(Math.abs(b.h - h)).toBeLessThanOrEqual(slack);
        expect(Math.abs(b.x + b.w / 2 - 10)).toBeLessThanOrEqual(slack);
        expect(Math.abs(b.y + b.h / 2 + 5)).toBeLessThanOrEqual(slack);
      } finally {
        stop();
      }
    },
  );

  it.each<[string, Record<string, unknown>, string]>([
    ["a band too wide for the ring", { kind: "ring", wMm: 10, hMm: 6, bandMm: 3 }, "a 3 mm band leaves no hole in a 10 by 6 mm ring: make the band narrower than half the smaller side"],
    ["a band on another kind", { kind: "star", wMm: 10, hMm: 6, bandMm: 1 }, "bandMm is for kind ring only"],
  ])("refuses %s and leaves the design as it was", async (_n, params, message) => {
    const { store, ctx, stop } = setup();
    try {
      const before = store.getSnapshot().vectorObjects.length;
      expect(await runAgentTool(addShapeTool, ctx, params)).toMatchObject({ ok: false, code: "failed", message });
      expect(store.getSnapshot().vectorObjects).toHaveLength(before);
      const ok = await runAgentTool(addShapeTool, ctx, { kind: "ring", wMm: 10, hMm: 6, bandMm: 2.5 });
      if (!ok.ok) throw new Error(ok.message);
      const ring = store.getSnapshot().vectorObjects.find((v) => v.id === ok.value.id)!;
      expect(ring.fillParams).toMatchObject({ fillType: "satin", satinFill: "inner" });
      expect(ring.shape.contours).toHaveLength(2);
      expect(ring.customName).toBe("assistant.shapes.ring");
    } finally {
      stop();
    }
  });

  it.each<[string, Record<string, unknown>]>([
    ["centre outside ±1000 mm", { kind: "star", wMm: 10, hMm: 10, centerMm: { x: 1001, y: 0 } }],
    ["an unknown key", { kind: "star", wMm: 10, hMm: 10, size: 3 }],
    ["a non-finite size", { kind: "star", wMm: Infinity, hMm: 10 }],
    ["an unknown kind", { kind: "blob", wMm: 10, hMm: 10 }],
    ["a bad colour", { kind: "star", wMm: 10, hMm: 10, color: "red" }],
  ])("refuses %s as invalid parameters", async (_n, params) => {
    const { ctx, stop } = setup();
    try {
      expect(await runAgentTool(addShapeTool, ctx, params)).toMatchObject({ ok: false, code: "invalid_params" });
    } finally {
      stop();
    }
  });

  it("uses the given colour, adding it to the palette under its hex name", async () => {
    const { store, ctx, stop } = setup();
    try {
      const out = await runAgentTool(addShapeTool, ctx, { kind: "heart", wMm: 20, hMm: 20, color: "#12AB34", fillType: "satin" });
      if (!out.ok) throw new Error(out.message);
      const obj = store.getSnapshot().vectorObjects.find((v) => v.id === out.value.id)!;
      expect(obj).toMatchObject({ color: "#12ab34", color_name: "#12AB34", customName: "dialogs.shapePickerKindHeart" });
      expect(obj.fillParams.satinCornerMethod).toBe("lap");
    } finally {
      stop();
    }
  });
});
