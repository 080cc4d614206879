// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  chooseWandColor,
  growRegion,
  maskHit,
  oklabPixels,
  regionAverageHex,
  unionRegions,
  type WandPixels,
} from "./region";
import {
  loadMagicWandSettings,
  MAGIC_WAND_STORAGE_KEY,
  normaliseWandSettings,
  resetMagicWandSettingsCache,
  subscribeMagicWandSettings,
  updateMagicWandSettings,
} from "./settings";

/** A picture from rows of letters: each letter a colour, "." transparent. */
function picture(rows: string[], colors: Record<string, [number, number, number]>): WandPixels {
  const h = rows.length,
    w = rows[0].length;
  const rgba = new Uint8Array(w * h * 4);
  rows.forEach((row, y) =>
    [...row].forEach((ch, x) => {
      const i = (y * w + x) * 4;
      if (ch === ".") return;
      rgba.set([...colors[ch], 255], i);
    }),
  );
  return { width: w, height: h, rgba, lab: oklabPixels(rgba, w, h) };
}

const C: Record<string, [number, number, number]> = {
  a: [0, 0, 200],
  b: [0, 0, 205], // just off a
  r: [220, 0, 0],
};

const cells = (px: WandPixels, r: ReturnType<typeof growRegion>) => {
  const out: string[] = [];
  for (let y = 0; y < px.height; y++) {
    let row = "";
    for (let x = 0; x < px.width; x++) row += r && maskHit(r, x, y) ? "#" : "-";
    out.push(row);
  }
  return out;
};

describe("growRegion", () => {
  const px = picture(["aab.a", "rrbaa", "aaaar", "r..ra"], C);

  it.each([
    [
      "tolerance 0 keeps only the exact colour, 4-connected",
      0,
      0,
      0,
      ["##---", "-----", "-----", "-----"],
    ],
    ["a small tolerance takes the near colour", 5, 0, 0, ["###-#", "--###", "####-", "-----"]],
    ["a transparent pixel gives nothing", 20, 3, 0, null],
    ["outside the picture gives nothing", 20, 9, 0, null],
    [
      "red stays alone at full tolerance of its neighbours' distance",
      5,
      4,
      2,
      ["-----", "-----", "----#", "-----"],
    ],
  ])("%s", (_n, tol, x, y, want) => {
    const r = growRegion(px, x, y, tol);
    if (want === null) expect(r).toBeNull();
    else {
      expect(cells(px, r)).toEqual(want);
      expect(r!.count).toBe(want.join("").split("#").length - 1);
    }
  });

  it("the box is tight and end-exclusive", () => {
    const r = growRegion(px, 0, 0, 5)!;
    expect([r.x0, r.y0, r.x1, r.y1]).toEqual([0, 0, 5, 3]);
    expect(r.mask).toHaveLength(15);
  });

  it("fills a uniform 4096 × 4096 picture without deepening the stack", () => {
    const w = 4096;
    const rgba = new Uint8Array(w * w * 4).fill(255);
    const lab = oklabPixels(rgba, w, w);
    const r = growRegion({ width: w, height: w, rgba, lab }, 100, 100, 0)!;
    expect(r.count).toBe(w * w);
  });
});

describe("unionRegions", () => {
  const px = picture(["a.r", "a.r"], C);
  it("ORs the masks over the union box and recounts; a region with itself adds nothing", () => {
    const left = growRegion(px, 0, 0, 0)!;
    const right = growRegion(px, 2, 1, 0)!;
    const u = unionRegions(left, right);
    expect([u.x0, u.x1, u.count]).toEqual([0, 3, 4]);
    expect(cells(px, u)).toEqual(["#-#", "#-#"]);
    expect(unionRegions(u, left).count).toBe(u.count);
  });
});

describe("colour of a region", () => {
  const px = picture(["aa", "aa"], C);
  it("averages in OKLab and reuses a palette colour within 0.03, else mints a hex-named one", () => {
    const hex = regionAverageHex(px, growRegion(px, 0, 0, 0)!);
    expect(hex).toBe("#0000c8");
    const reuse = chooseWandColor(hex, [
      { id: "red", hex: "#ff0000", name: "Red" },
      { id: "blue", hex: "#0000cc", name: "Blue" },
    ]);
    expect(reuse).toEqual({ kind: "reuse", entry: expect.objectContaining({ id: "blue" }) });
    const mint = chooseWandColor(hex, [{ id: "red", hex: "#ff0000", name: "Red" }]);
    expect(mint).toEqual({
      kind: "mint",
      entry: { id: expect.any(String), hex: "#0000c8", name: "#0000C8" },
    });
    // The second click on the same area finds the colour the first one minted.
    expect(chooseWandColor(hex, [mint.entry])).toMatchObject({ kind: "reuse" });
  });
  it("an empty region averages to black", () => {
    const r = { ...growRegion(px, 0, 0, 0)!, mask: new Uint8Array(4), count: 0 };
    expect(regionAverageHex(px, r)).toBe("#000000");
  });
});

describe("magic wand settings", () => {
  beforeEach(() => {
    localStorage.clear();
    resetMagicWandSettingsCache();
  });

  it.each([
    [null, { tolerance: 20, stitchMode: "auto" }],
    [
      { tolerance: 42.6, stitchMode: "satin" },
      { tolerance: 43, stitchMode: "satin" },
    ],
    [
      { tolerance: 500, stitchMode: "zigzag" },
      { tolerance: 100, stitchMode: "auto" },
    ],
    [
      { tolerance: "7", stitchMode: 1 },
      { tolerance: 20, stitchMode: "auto" },
    ],
    [{ tolerance: null }, { tolerance: 20, stitchMode: "auto" }],
    [[1, 2], { tolerance: 20, stitchMode: "auto" }],
  ])("stored %j reads as %j", (raw, want) => {
    expect(normaliseWandSettings(raw)).toEqual(want);
  });

  it("unreadable storage is ignored; changes persist, notify and skip no-op writes", () => {
    localStorage.setItem(MAGIC_WAND_STORAGE_KEY, "{not json");
    expect(loadMagicWandSettings()).toEqual({ tolerance: 20, stitchMode: "auto" });
    const heard = vi.fn();
    const off = subscribeMagicWandSettings(heard);
    updateMagicWandSettings({ tolerance: 55 });
    updateMagicWandSettings({ tolerance: 55 });
    expect(heard).toHaveBeenCalledTimes(1);
    off();
    updateMagicWandSettings({ stitchMode: "fill" });
    expect(heard).toHaveBeenCalledTimes(1);
    resetMagicWandSettingsCache();
    expect(loadMagicWandSettings()).toEqual({ tolerance: 55, stitchMode: "fill" });
  });
});
