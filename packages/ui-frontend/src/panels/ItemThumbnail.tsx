// A small picture of one item for list rows: its outline or stitches fitted into the box.
import { memo, useEffect, useRef } from "react";
import type { Guide, StitchBlock, VectorObject } from "../document";
import { flattenContour } from "../geometry/paths";
import { stitchSubpaths } from "../canvas/rules";
import type { GroupStroke } from "./groupStrokes";

export type ThumbnailPayload =
  | { kind: "vector"; vector: VectorObject }
  | { kind: "block"; block: StitchBlock }
  | { kind: "guide"; guide: Guide }
  | { kind: "image" }
  | { kind: "group"; strokes: GroupStroke[] };

function pathsOf(p: ThumbnailPayload): { color: string; paths: number[][]; fill: boolean }[] {
  switch (p.kind) {
    case "vector": {
      const v = p.vector;
      const paths = v.stitchVertices && v.stitchVertices.length >= 6 ? stitchSubpaths(v.stitchVertices) : v.shape.contours.map((c) => flattenContour(c, 2));
      return [{ color: v.color, paths, fill: false }];
    }
    case "block":
      return [{ color: p.block.color, paths: stitchSubpaths(p.block.vertices), fill: false }];
    case "guide": {
      const g = p.guide;
      const path = g.kind === "line" ? [g.fromMm.x, g.fromMm.y, g.toMm.x, g.toMm.y] : [g.minMm.x, g.minMm.y, g.maxMm.x, g.minMm.y, g.maxMm.x, g.maxMm.y, g.minMm.x, g.maxMm.y, g.minMm.x, g.minMm.y];
      return [{ color: "#888888", paths: [path], fill: false }];
    }
    case "group":
      return p.strokes.map((s) => ({ color: s.color, paths: stitchSubpaths(s.vertices), fill: false }));
    default:
      return [];
  }
}

export const ItemThumbnail = memo(function ItemThumbnail({ payload, size = 22 }: { payload: ThumbnailPayload; size?: number }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const c = ref.current;
    const ctx = c?.getContext("2d");
    if (!c || !ctx) return;
    const dpr = window.devicePixelRatio || 1;
    c.width = size * dpr;
    c.height = size * dpr;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, size, size);
    const layers = pathsOf(payload);
    let x0 = Infinity,
      y0 = Infinity,
      x1 = -Infinity,
      y1 = -Infinity;
    for (const l of layers)
      for (const p of l.paths)
        for (let i = 0; i + 1 < p.length; i += 2) {
          if (!Number.isFinite(p[i]) || !Number.isFinite(p[i + 1])) continue;
          x0 = Math.min(x0, p[i]);
          x1 = Math.max(x1, p[i]);
          y0 = Math.min(y0, p[i + 1]);
          y1 = Math.max(y1, p[i + 1]);
        }
    if (!Number.isFinite(x0)) return;
    const s = (size - 4) / Math.max(x1 - x0, y1 - y0, 1e-6);
    const ox = (size - (x1 - x0) * s) / 2,
      oy = (size - (y1 - y0) * s) / 2;
    ctx.lineWidth = 1;
    for (const l of layers) {
      ctx.strokeStyle = l.color;
      ctx.beginPath();
      for (const p of l.paths) {
        for (let i = 0; i + 1 < p.length; i += 2) {
          const x = ox + (p[i] - x0) * s,
            y = size - (oy + (p[i + 1] - y0) * s);
          if (i === 0) ctx.moveTo(x, y);
          else ctx.lineTo(x, y);
        }
      }
      ctx.stroke();
    }
  }, [payload, size]);
  return <canvas ref={ref} aria-hidden="true" style={{ width: size, height: size, flex: "none" }} />;
});
