// Outlines of a pixel grid: one set of closed corner-node loops per 4-connected region of
// same-slot cells, with y up (row 0 is the top row).
import { decodePixelCells, EMPTY_CELL, type Contour, type PixelGridParams } from "../../document";

export interface PixelContours {
  contours: Contour[];
  regions: { slot: number; contourIndices: number[] }[];
  bounding_box: [number, number, number, number];
}

// Directions in vertex space (x right, y up): 0 east, 1 north, 2 west, 3 south.
const DX = [1, 0, -1, 0];
const DY = [0, 1, 0, -1];

/** Mirrors the grid's columns (horizontal) or rows (vertical); null for cells that do not decode. */
export function flipPixelCells(
  grid: Pick<PixelGridParams, "cols" | "rows" | "cells">,
  axis: "columns" | "rows",
): number[] | null {
  const cells = decodePixelCells(grid.cols, grid.rows, grid.cells);
  if (!cells) return null;
  const out = new Array<number>(cells.length);
  for (let r = 0; r < grid.rows; r++)
    for (let c = 0; c < grid.cols; c++) {
      const src =
        axis === "columns"
          ? r * grid.cols + (grid.cols - 1 - c)
          : (grid.rows - 1 - r) * grid.cols + c;
      out[r * grid.cols + c] = cells[src];
    }
  return out;
}

export function pixelGridToContours(
  grid: Pick<PixelGridParams, "cols" | "rows" | "cells" | "cellMm" | "slots">,
): PixelContours {
  const { cols, rows, cellMm } = grid;
  const whole: [number, number, number, number] = [
    0,
    0,
    Math.max(0, cols) * cellMm,
    Math.max(0, rows) * cellMm,
  ];
  const cells = decodePixelCells(cols, rows, grid.cells);
  if (!cells || cols === 0 || rows === 0) return { contours: [], regions: [], bounding_box: whole };
  const slotCount = grid.slots.length;
  const known = (v: number) => v !== EMPTY_CELL && v >= 0 && v < slotCount;

  // 4-connected regions by flood fill.
  const region = new Int32Array(cols * rows).fill(-1);
  const regionSlots: number[] = [];
  const stack: number[] = [];
  for (let i = 0; i < cells.length; i++) {
    if (region[i] >= 0 || !known(cells[i])) continue;
    const id = regionSlots.length;
    regionSlots.push(cells[i]);
    region[i] = id;
    stack.push(i);
    while (stack.length) {
      const k = stack.pop()!;
      const r = Math.floor(k / cols),
        c = k % cols;
      for (const [nr, nc] of [
        [r - 1, c],
        [r + 1, c],
        [r, c - 1],
        [r, c + 1],
      ]) {
        if (nr < 0 || nc < 0 || nr >= rows || nc >= cols) continue;
        const n = nr * cols + nc;
        if (region[n] < 0 && cells[n] === cells[i]) {
          region[n] = id;
          stack.push(n);
        }
      }
    }
  }

  const contours: Contour[] = [];
  const regions: PixelContours["regions"] = [];
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  const W = cols + 1;
  const at = (r: number, c: number) =>
    r < 0 || c < 0 || r >= rows || c >= cols ? -1 : region[r * cols + c];
  const edgesByRegion: Map<number, number[]>[] = regionSlots.map(() => new Map());

  for (let r = 0; r < rows; r++)
    for (let c = 0; c < cols; c++) {
      const id = region[r * cols + c];
      if (id < 0) continue;
      const yb = rows - r - 1,
        yt = rows - r;
      minX = Math.min(minX, c);
      maxX = Math.max(maxX, c + 1);
      minY = Math.min(minY, yb);
      maxY = Math.max(maxY, yt);
      // Region on the left of every edge: loops run counter-clockwise around cells.
      const add = (x: number, y: number, dir: number) => {
        const key = y * W + x;
        const list = edgesByRegion[id].get(key);
        if (list) list.push(dir);
        else edgesByRegion[id].set(key, [dir]);
      };
      if (at(r + 1, c) !== id) add(c, yb, 0);
      if (at(r, c + 1) !== id) add(c + 1, yb, 1);
      if (at(r - 1, c) !== id) add(c + 1, yt, 2);
      if (at(r, c - 1) !== id) add(c, yt, 3);
    }

  for (let id = 0; id < regionSlots.length; id++) {
    const edges = edgesByRegion[id];
    const indices: number[] = [];
    let loopNo = 0;
    for (const [startKey, startDirs] of edges) {
      while (startDirs.length) {
        let key = startKey;
        let dir = startDirs.pop()!;
        const verts: [number, number][] = [];
        for (let guard = 0; guard < 4 * cols * rows + 8; guard++) {
          const x = key % W,
            y = Math.floor(key / W);
          verts.push([x, y]);
          const nx = x + DX[dir],
            ny = y + DY[dir];
          key = ny * W + nx;
          if (key === startKey) break;
          const next = edges.get(key);
          if (!next || next.length === 0) break;
          // Sharpest left turn first: left, straight, right, back.
          let pick = -1;
          for (const turn of [1, 0, 3, 2]) {
            const want = (dir + turn) % 4;
            const j = next.indexOf(want);
            if (j >= 0) {
              pick = j;
              break;
            }
          }
          dir = next.splice(pick, 1)[0];
        }
        // Drop collinear vertices.
        const kept: [number, number][] = [];
        const n = verts.length;
        for (let i = 0; i < n; i++) {
          const p = verts[(i + n - 1) % n],
            q = verts[i],
            s = verts[(i + 1) % n];
          if ((q[0] - p[0]) * (s[1] - q[1]) - (q[1] - p[1]) * (s[0] - q[0]) !== 0) kept.push(q);
        }
        if (kept.length < 4) continue;
        indices.push(contours.length);
        contours.push({
          id: `px-${id}-${loopNo++}`,
          closed: true,
          points: kept.map(([x, y]) => ({
            x: x * cellMm,
            y: y * cellMm,
            nodeType: "corner" as const,
          })),
        });
      }
    }
    regions.push({ slot: regionSlots[id], contourIndices: indices });
  }
  const bounding_box: [number, number, number, number] = Number.isFinite(minX)
    ? [minX * cellMm, minY * cellMm, maxX * cellMm, maxY * cellMm]
    : whole;
  return { contours, regions, bounding_box };
}
