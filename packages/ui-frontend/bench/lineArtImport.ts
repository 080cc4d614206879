// Import, line-art and magic-wand helpers at the sizes the editor meets: a 128 × 128 pixel
// picture of 256 colours, a 2048 × 2048 picture half one colour, 2,000 imported objects.
import { performance } from "node:perf_hooks";
import { DocumentStore } from "../src/document/store";
import { designOf, square, vectorObject } from "../src/document/testFixtures";
import { autoEntryExitActions } from "../src/editor/import/entryExit";
import { buildArcTables, strokeBreaks } from "../src/editor/lineArt/geometry";
import { applyVectorImport, type ImportObject } from "../src/editor/import/vectorFiles";
import { rgbaToPixelCells } from "../src/editor/import/pictures";
import { pixelGridToContours } from "../src/editor/transforms/pixelContours";
import { growRegion, oklabPixels } from "../src/editor/wand/region";

function median(fn: () => unknown, runs: number): number {
  fn();
  const t: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    t.push(performance.now() - t0);
  }
  t.sort((a, b) => a - b);
  return t[t.length >> 1];
}

export function benchLineArtImport() {
  const lines: [string, string][] = [];
  const N = 128;
  // 256 colours in 8 × 8 blocks, so regions are many and small.
  const rgba = new Uint8Array(N * N * 4);
  const slotAt = (r: number, c: number) => (r >> 3) * 16 + (c >> 3);
  for (let r = 0; r < N; r++)
    for (let c = 0; c < N; c++)
      rgba.set([slotAt(r, c), 255 - slotAt(r, c), 0, 255], (r * N + c) * 4);
  lines.push([
    "rgbaToPixelCells 128×128 (≤ 2 ms)",
    `${median(() => rgbaToPixelCells(rgba, N, N), 50).toFixed(2)} ms`,
  ]);
  const cellsRes = rgbaToPixelCells(rgba, N, N);
  if (cellsRes.kind !== "ok") throw new Error("bench picture refused");
  const rle: number[] = [];
  for (const s of cellsRes.cells) {
    if (rle.length > 0 && rle[rle.length - 1] === s) rle[rle.length - 2]++;
    else rle.push(1, s);
  }
  const grid = {
    cols: N,
    rows: N,
    cellMm: 1,
    cells: rle,
    slots: cellsRes.slots.map(() => ({ paletteColorId: null })),
  };
  lines.push([
    `pixelGridToContours 128×128, ${cellsRes.slots.length} colours (≤ 20 ms)`,
    `${median(() => pixelGridToContours(grid), 20).toFixed(2)} ms`,
  ]);

  const W = 2048;
  const pic = new Uint8Array(W * W * 4);
  for (let y = 0; y < W; y++)
    for (let x = 0; x < W; x++)
      pic.set(x < W / 2 ? [30, 60, 200, 255] : [240, 240, 240, 255], (y * W + x) * 4);
  const px = { width: W, height: W, rgba: pic, lab: oklabPixels(pic, W, W) };
  lines.push([
    "growRegion half of 2048×2048 (≤ 60 ms)",
    `${median(() => growRegion(px, 10, 10, 20), 10).toFixed(1)} ms`,
  ]);

  const objects: ImportObject[] = Array.from({ length: 2000 }, (_, i) => ({
    id: `imp-${i}`,
    shape: {
      contours: [
        {
          id: `c${i}`,
          closed: true,
          points: [
            { x: i, y: 0 },
            { x: i + 1, y: 0 },
            { x: i, y: 1 },
          ],
        },
      ],
    },
    color: "#223344",
    color_name: "Ink",
    fillParams: { fillType: "tatami" },
    transform: [1, 0, 0, 1, 0, 0],
    bounding_box: [i, 0, i + 1, 1],
    visible: true,
    locked: false,
  }));
  lines.push([
    "applyVectorImport 2,000 objects (≤ 100 ms)",
    `${median(() => {
      const store = new DocumentStore({ genesis: designOf({}) });
      applyVectorImport(
        { store },
        { payload: { objects }, extras: { groupName: "Logo", warnings: [] } },
      );
    }, 10).toFixed(1)} ms`,
  ]);
  // 100 same-coloured circles of 24 nodes: one run, 10+ candidate nodes each.
  const ring = (i: number) => ({
    contours: [
      {
        id: `r${i}`,
        closed: true,
        points: Array.from({ length: 24 }, (_, k) => ({
          x: i * 12 + 5 * Math.cos(k / 3.82),
          y: 5 * Math.sin(k / 3.82),
        })),
      },
    ],
  });
  const design = designOf({
    vectors: Array.from({ length: 100 }, (_, i) =>
      vectorObject(`o${i}`, { shape: i % 2 ? ring(i) : square(`s${i}`, i * 12, 0, 8) }),
    ),
  });
  const ids = design.vectorObjects.map((v) => v.id);
  lines.push([
    "autoEntryExitActions 100 objects (≤ 150 ms)",
    `${median(() => autoEntryExitActions(design, ids, new Set()), 5).toFixed(1)} ms`,
  ]);
  // 300 wavy strokes of 50 nodes over a 200 mm square, crossing their neighbours.
  let seed = 7;
  const rnd = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
  const strokes = Array.from({ length: 300 }, (_, i) => {
    const x0 = rnd() * 200,
      y0 = rnd() * 200,
      a = rnd() * Math.PI;
    return {
      id: `k${i}`,
      closed: false,
      points: Array.from({ length: 50 }, (_, k) => ({
        x: x0 + Math.cos(a) * k * 0.8 + Math.sin(k) * 0.5,
        y: y0 + Math.sin(a) * k * 0.8 + Math.cos(k) * 0.5,
      })),
    };
  });
  const tables = buildArcTables(strokes);
  lines.push([
    "strokeBreaks of 300 strokes × 50 nodes (≤ 50 ms)",
    `${median(() => tables.forEach((t) => strokeBreaks(t, tables)), 5).toFixed(1)} ms`,
  ]);
  return { name: "Import, line art and magic wand", lines };
}
