import type { DesignState } from "../../document/model";
import { buildAppliqueOptions, buildFillStitchConfig } from "../../engine/requestBuilders";
import { flattenContour, nestContours } from "../../geometry/paths";
import { transformPoint } from "../../geometry/transforms";
import { applyGroupTransforms, resolveSceneVisibility } from "../../scene/resolve";
import { isApplique } from "../../stitch-settings/accessors";

export interface AppliqueCutShape {
  number: number;
  /** Closed rings in world millimetres (y up): the outline first, then holes. */
  rings: [number, number][][];
}

/**
 * The engine's cut-shape call: outline and holes as flat x, y lists; answers
 * ring count R, R point counts, then every ring's x, y pairs.
 */
export type AppliqueCutFn = (
  outline: Float64Array,
  holesFlat: Float64Array,
  holePointCounts: Uint32Array,
  settings: Record<string, unknown>,
) => Promise<ArrayLike<number>>;

function closedPolyline(points: number[]): number[] {
  const n = points.length;
  if (n >= 4 && points[0] === points[n - 2] && points[1] === points[n - 1])
    return points.slice(0, n - 2);
  return points;
}

/** Whether the design has a visible appliqué object (the wizard offers the cut file then). */
export function hasVisibleApplique(state: DesignState): boolean {
  const { hiddenIds } = resolveSceneVisibility(state);
  return state.vectorObjects.some((o) => !hiddenIds.has(o.id) && isApplique(o.fillParams));
}

/** The fabric to cut for each visible appliqué object, numbered in sewing order. */
export async function appliqueCutShapesForExport(
  state: DesignState,
  cutShape: AppliqueCutFn,
): Promise<AppliqueCutShape[]> {
  const { hiddenIds, parentMap } = resolveSceneVisibility(state);
  const byId = new Map(state.vectorObjects.map((o) => [o.id, o]));
  const shapes: AppliqueCutShape[] = [];
  for (const id of state.stitchOrder) {
    const obj = byId.get(id);
    if (!obj || hiddenIds.has(id) || !isApplique(obj.fillParams)) continue;
    const world = applyGroupTransforms(state.sceneTree, id, obj.transform, parentMap);
    const settings = {
      ...buildFillStitchConfig(obj.fillParams),
      ...buildAppliqueOptions(obj.fillParams),
    };
    for (const region of nestContours(obj.shape.contours)) {
      const outline = closedPolyline(flattenContour({ ...region.exterior, closed: true }));
      const holes = region.holes
        .map((h) => closedPolyline(flattenContour({ ...h, closed: true })))
        .filter((h) => h.length >= 6);
      let flat: ArrayLike<number>;
      try {
        flat = await cutShape(
          Float64Array.from(outline),
          Float64Array.from(holes.flat()),
          Uint32Array.from(holes, (h) => h.length / 2),
          settings,
        );
      } catch {
        continue; // one region that cannot be cut is skipped, the rest still export
      }
      const rings = decodeRings(flat);
      if (rings.length === 0 || rings[0].length < 3) continue;
      shapes.push({
        number: shapes.length + 1,
        rings: rings.map((r) =>
          r.map(([x, y]) => {
            const p = transformPoint(world, x, y);
            return [p.x, p.y] as [number, number];
          }),
        ),
      });
    }
  }
  return shapes;
}

function decodeRings(flat: ArrayLike<number>): [number, number][][] {
  const count = flat[0];
  if (!Number.isInteger(count) || count < 0 || count + 1 > flat.length) return [];
  const rings: [number, number][][] = [];
  let at = 1 + count;
  for (let r = 0; r < count; r++) {
    const n = flat[1 + r];
    if (!Number.isInteger(n) || n < 0 || at + 2 * n > flat.length) return [];
    const ring: [number, number][] = [];
    for (let i = 0; i < n; i++) ring.push([flat[at + 2 * i], flat[at + 2 * i + 1]]);
    rings.push(ring);
    at += 2 * n;
  }
  return rings;
}

const MARGIN = 10;
const LABEL = 5;

function num(n: number): string {
  const r = Math.round(n * 1000) / 1000;
  return String(Object.is(r, -0) ? 0 : r);
}

/** The cut shapes side by side at actual size, each numbered above it. */
export function appliqueCutSvg(
  shapes: readonly AppliqueCutShape[],
  { mirror }: { mirror: boolean },
): string {
  let cursor = MARGIN;
  let tallest = 0;
  const top = MARGIN + LABEL + 2;
  const items: string[] = [];
  for (const shape of shapes) {
    const rings = shape.rings.map((r) => r.map(([x, y]) => [mirror ? -x : x, -y] as const));
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (const r of rings)
      for (const [x, y] of r) {
        minX = Math.min(minX, x);
        maxX = Math.max(maxX, x);
        minY = Math.min(minY, y);
        maxY = Math.max(maxY, y);
      }
    if (!(maxX >= minX)) continue;
    const dx = cursor - minX;
    const dy = top - minY;
    const d = rings
      .filter((r) => r.length > 0)
      .map(
        (r) =>
          r.map(([x, y], i) => `${i === 0 ? "M" : "L"}${num(x + dx)} ${num(y + dy)}`).join(" ") +
          " Z",
      )
      .join(" ");
    items.push(
      `<text x="${num(cursor)}" y="${num(MARGIN + LABEL)}" font-family="sans-serif" font-size="5">${shape.number}</text>`,
      `<path d="${d}" fill="none" fill-rule="evenodd" stroke="#000000" stroke-width="0.25"/>`,
    );
    cursor += maxX - minX + MARGIN;
    tallest = Math.max(tallest, maxY - minY);
  }
  const width = Math.max(cursor, 20);
  const height = top + tallest + MARGIN;
  return [
    `<?xml version="1.0" encoding="UTF-8"?>`,
    `<svg xmlns="http://www.w3.org/2000/svg" width="${num(width)}mm" height="${num(height)}mm" viewBox="0 0 ${num(width)} ${num(height)}">`,
    ...items.map((s) => `  ${s}`),
    `</svg>`,
    "",
  ].join("\n");
}
