// Line art routed and sewn on the real engine module.
import { beforeAll, expect, test } from "vitest";
import type { Contour } from "../../document/model";
import { vectorObject } from "../../document/testFixtures";
import { engineWrapperUrl } from "../../engine/testing/engineLocation";
import { newLineArtParametric } from "../../lineArt/route";
import { stitchLineArtLayers } from "./stitch";

type Engine = Record<string, (...a: unknown[]) => unknown>;
let engine: Engine;

beforeAll(async () => {
  const wrapper = (await import(/* @vite-ignore */ engineWrapperUrl())) as {
    createEngine: () => Promise<Engine>;
  };
  engine = await wrapper.createEngine();
}, 60_000);

test("a closed outline and a crossing stroke route into stitches on the strokes", async () => {
  const square: Contour = {
    id: "sq",
    closed: true,
    points: [
      { x: 10, y: 10 },
      { x: 30, y: 10 },
      { x: 30, y: 30 },
      { x: 10, y: 30 },
    ],
  };
  const bar: Contour = {
    id: "bar",
    closed: false,
    points: [
      { x: 5, y: 20 },
      { x: 35, y: 20 },
    ],
  };
  const obj = vectorObject("la", {
    shape: { contours: [square, bar], parametric: newLineArtParametric() },
    fillParams: { fillType: "running", runStitchLength: 2.5, pathConnection: "trim" },
  });
  const routes: unknown[] = [];
  const platform = {
    autodigitizeRedworkPaths: async (input: unknown, params: string) => {
      const r = engine.autodigitize_redwork_paths(input, params);
      routes.push(r);
      return r;
    },
    generateStitches: async ({ shape }: { shape: { contours: Contour[] } }) => {
      // Every route point as a stitch: enough to see where the route runs.
      const vertices = shape.contours.flatMap((c) => c.points.flatMap((p) => [p.x, p.y, 1]));
      return { vertices, stitchCount: vertices.length / 3, boundingBox: [0, 0, 0, 0] };
    },
  };
  const out = await stitchLineArtLayers(platform, obj, { palette: [] });
  expect(out.stitchCount).toBeGreaterThan(4);
  for (let i = 0; i < out.vertices.length; i += 3) {
    const x = out.vertices[i],
      y = out.vertices[i + 1];
    const onSquare =
      (Math.abs(x - 10) < 0.01 ||
        Math.abs(x - 30) < 0.01 ||
        Math.abs(y - 10) < 0.01 ||
        Math.abs(y - 30) < 0.01) &&
      x > 9.99 &&
      x < 30.01 &&
      y > 9.99 &&
      y < 30.01;
    const onBar = Math.abs(y - 20) < 0.01 && x > 4.99 && x < 35.01;
    expect(onSquare || onBar, `(${x}, ${y})`).toBe(true);
  }
});
