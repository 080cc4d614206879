import { describe, expect, it } from "vitest";
import { vectorObject } from "../../document/testFixtures";
import { farthestPaletteColor, redmeanDistance } from "../../palette/gradientPair";
import {
  gradientOnPatch,
  gradientSpacingPatch,
  positionOf,
  solidThumb,
  spacingAt,
} from "./gradientRows";

describe("gradient spacing thumbs", () => {
  it.each([
    [0, 0.1],
    [0.5, 0.71],
    [1, 5],
    [-1, 0.1],
    [2, 5],
  ])("position %s is %s mm", (t, mm) => expect(spacingAt(t)).toBe(mm));

  it.each([0.1, 0.4, 2, 5])("%s mm maps back to itself", (mm) =>
    expect(spacingAt(positionOf(mm))).toBeCloseTo(mm, 2),
  );

  it.each([
    [0.3, 0.6, 0.3],
    [0.9, 0.6, 0.6],
  ])("the solid thumb dragged to %s with the faded at %s stops at %s", (t, faded, out) =>
    expect(solidThumb(t, faded)).toBe(out),
  );

  it.each([
    [0.3, 2, { tatamiGradientDenseMm: 0.3, tatamiGradientOpenMm: 2 }],
    [0.01, 2, { tatamiGradientDenseMm: 0.05, tatamiGradientOpenMm: 2 }],
    [1, 0.5, { tatamiGradientDenseMm: 1, tatamiGradientOpenMm: 1 }],
  ])("solid %s and faded %s store %j", (solid, faded, patch) =>
    expect(gradientSpacingPatch(solid, faded)).toEqual(patch),
  );
});

describe("gradient colours", () => {
  const palette = [
    { id: "a", hex: "#303231", name: "Charcoal" },
    { id: "b", hex: "#ae1725", name: "Cherry" },
    { id: "c", hex: "#e8d7b3", name: "Muslin" },
  ];

  it("redmean weighs green most", () => {
    expect(redmeanDistance("#000000", "#000000")).toBe(0);
    expect(redmeanDistance("#000000", "#00ff00")).toBeGreaterThan(
      redmeanDistance("#000000", "#ff0000"),
    );
  });

  it("turning it on picks the farthest palette colour unless a different one is set", () => {
    expect(farthestPaletteColor(palette, "#303231")?.name).toBe("Muslin");
    expect(farthestPaletteColor([], "#303231")).toBeNull();
    const o = vectorObject("o", { color: "#303231" });
    expect(gradientOnPatch(o, { palette }, true)).toEqual({
      tatamiGradient: true,
      tatamiBlendColor: "#e8d7b3",
      tatamiBlendColorName: "Muslin",
      tatamiGradientReverse: false,
    });
    const kept = vectorObject("o", {
      color: "#303231",
      fillParams: { fillType: "tatami", tatamiBlendColor: "#ae1725" },
    });
    expect(gradientOnPatch(kept, { palette }, true)).toEqual({ tatamiGradient: true });
    expect(gradientOnPatch(o, { palette }, false)).toEqual({ tatamiGradient: true });
  });
});
