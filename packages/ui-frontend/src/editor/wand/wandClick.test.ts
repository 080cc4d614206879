import { describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../../document/store";
import { designOf } from "../../document/testFixtures";
import { oklabPixels } from "./region";
import { createMagicWand, type WandDeps } from "./wandClick";

// 4 × 2 picture: blue left half, blue right half split by a red column, one transparent pixel.
const W = 4,
  H = 2;
const rgba = new Uint8Array(W * H * 4);
const put = (x: number, y: number, c: number[]) => rgba.set(c, (y * W + x) * 4);
[
  [0, 0],
  [1, 0],
  [0, 1],
  [1, 1],
  [3, 0],
].forEach(([x, y]) => put(x, y, [20, 40, 200, 255]));
put(2, 0, [220, 0, 0, 255]);
put(2, 1, [220, 0, 0, 255]);
const pixels = { width: W, height: H, rgba, lab: oklabPixels(rgba, W, H) };
const frame = {
  id: "pic",
  baseWidth: 40,
  baseHeight: 20,
  transform: [1, 0, 0, 1, 0, 0] as [number, number, number, number, number, number],
};
const click = (x: number, y: number, additive = false) => ({ frame, pixels, x, y, additive });
const box = [
  {
    rings: [
      [
        [0, 0],
        [1, 0],
        [1, 1],
        [0, 1],
      ],
    ],
  },
];

function setup(over: Partial<WandDeps> = {}) {
  const store = new DocumentStore({ genesis: designOf({ palette: [] }) });
  let selection: string[] = [];
  let n = 0;
  const deps: WandDeps = {
    store: () => store,
    isReadOnly: () => false,
    onReadOnly: vi.fn(),
    onTooSmall: vi.fn(),
    onFailed: vi.fn(),
    selection: () => selection,
    setSelection: (ids) => (selection = ids),
    settings: () => ({ tolerance: 0, stitchMode: "fill" }),
    traceMask: vi.fn(async () => box),
    regionName: "Wand region",
    newId: () => `id${++n}`,
    ...over,
  };
  return { store, deps, wand: createMagicWand(deps), select: (ids: string[]) => (selection = ids) };
}

describe("magic wand clicks", () => {
  it("a click adds one named fill in a minted colour as one undo step; a second click reuses the colour", async () => {
    const { store, wand } = setup();
    const [a] = (await wand.onWandClick(click(0, 0)))!;
    const s = store.getSnapshot();
    expect(s.vectorObjects).toHaveLength(1);
    expect(s.vectorObjects[0]).toMatchObject({
      id: a,
      customName: "Wand region",
      fillParams: { fillType: "tatami", angle: 15 },
    });
    expect(s.palette).toHaveLength(1);
    await wand.onWandClick(click(3, 0));
    expect(store.getSnapshot().palette).toHaveLength(1);
    expect(store.getSnapshot().vectorObjects[1].customName).toBe("Wand region 2");
    store.undo();
    store.undo();
    expect(store.getSnapshot().vectorObjects).toEqual([]);
    expect(store.getSnapshot().palette).toEqual([]);
  });

  it.each([
    ["a transparent pixel", click(3, 1)],
    ["outside the picture", click(9, 9)],
  ])("%s does nothing and pushes no undo step", async (_n, c) => {
    const { store, wand, deps } = setup();
    expect(await wand.onWandClick(c)).toBeNull();
    expect(store.canUndo()).toBe(false);
    expect(deps.traceMask).not.toHaveBeenCalled();
  });

  it("a shift-click inside the taken region changes nothing; outside it extends the same object", async () => {
    const { store, wand, deps } = setup();
    await wand.onWandClick(click(0, 0));
    const undoDepth = store.getUndoCursors().length;
    expect(await wand.onWandClick(click(1, 1, true))).toBeNull();
    expect(store.getUndoCursors().length).toBe(undoDepth);
    await wand.onWandClick(click(3, 0, true));
    expect(store.getSnapshot().vectorObjects).toHaveLength(1);
    expect((deps.traceMask as ReturnType<typeof vi.fn>).mock.calls[1].slice(1, 3)).toEqual([4, 2]);
  });

  it("a shift-click after the selection changed starts a new object", async () => {
    const { store, wand, select } = setup();
    await wand.onWandClick(click(0, 0));
    select([]);
    await wand.onWandClick(click(3, 0, true));
    expect(store.getSnapshot().vectorObjects).toHaveLength(2);
  });

  it.each([
    ["read-only", { isReadOnly: () => true }, "onReadOnly"],
    ["no contour", { traceMask: async () => [] }, "onTooSmall"],
    [
      "engine failure",
      {
        traceMask: async () =>
          Promise.reject(new Error("not available yet: autodigitize_trace_mask")),
      },
      "onFailed",
    ],
  ] as const)("%s reports and adds nothing", async (_n, over, hook) => {
    const { store, wand, deps } = setup(over as Partial<WandDeps>);
    await wand.onWandClick(click(0, 0));
    expect(deps[hook]).toHaveBeenCalled();
    expect(store.getSnapshot().vectorObjects).toEqual([]);
    expect(wand.isBusy()).toBe(false);
  });

  it("a click while the previous one works is ignored; a store switched meanwhile gets nothing", async () => {
    let release!: (v: unknown) => void;
    const other = new DocumentStore({ genesis: designOf({}) });
    let current: DocumentStore | null = null;
    const { store, wand } = setup({
      traceMask: () => new Promise((r) => (release = r)),
      store: () => current ?? store,
    });
    const first = wand.onWandClick(click(0, 0));
    expect(await wand.onWandClick(click(3, 0))).toBeNull();
    current = other;
    release(box);
    expect(await first).toBeNull();
    expect(store.getSnapshot().vectorObjects).toEqual([]);
    expect(other.getSnapshot().vectorObjects).toEqual([]);
  });
});

describe("the auto stitch mode", () => {
  it.each([
    ["the engine's decision", async () => [{ kind: "satin" }], "satin", false],
    [
      "tatami when the decision fails",
      async () => Promise.reject(new Error("boom")),
      "tatami",
      true,
    ],
  ])("takes %s", async (_, classify, fillType, warned) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { store, wand } = setup({
      settings: () => ({ tolerance: 0, stitchMode: "auto" }),
      classify: vi.fn(classify),
    });
    await wand.onWandClick(click(0, 0));
    expect(store.getSnapshot().vectorObjects[0].fillParams.fillType).toBe(fillType);
    expect(
      warn.mock.calls.some(
        (c) => c[0] === "magic wand: automatic stitch type failed, keeping tatami:",
      ),
    ).toBe(warned);
    warn.mockRestore();
  });
});
