// The page-wide anchor of transform sections and the canvas, and where it sits on an object.
import { useSyncExternalStore } from "react";
import type { BoundingBox, ObjectShape, Point, VectorObject } from "../document";

export const ANCHOR_NAMES = [
  "top-left",
  "top-center",
  "top-right",
  "middle-left",
  "middle-center",
  "middle-right",
  "bottom-left",
  "bottom-center",
  "bottom-right",
] as const;
export type AnchorName = (typeof ANCHOR_NAMES)[number];
export type Anchor = AnchorName | { u: number; v: number };

const U: Record<string, number> = { left: 0, center: 0.5, right: 1 };
const V: Record<string, number> = { bottom: 0, middle: 0.5, top: 1 };

export function anchorUV(a: Anchor): { u: number; v: number } {
  if (typeof a !== "string") return { u: a.u, v: a.v };
  const [row, col] = a.split("-");
  return { u: U[col], v: V[row] };
}

const snap = (x: number): number | null => {
  for (const s of [0, 0.5, 1]) if (Math.abs(x - s) <= 1e-9) return s;
  return null;
};

/** The named anchor a point stands for (within 1e−9), else null. */
export function anchorNameOf(a: Anchor): AnchorName | null {
  if (typeof a === "string") return a;
  const u = snap(a.u);
  const v = snap(a.v);
  if (u === null || v === null) return null;
  const col = Object.keys(U).find((k) => U[k] === u)!;
  const row = Object.keys(V).find((k) => V[k] === v)!;
  return `${row}-${col}` as AnchorName;
}

export function boxAnchorPoint(box: BoundingBox, a: Anchor): Point {
  const { u, v } = anchorUV(a);
  return { x: box[0] + u * (box[2] - box[0]), y: box[1] + v * (box[3] - box[1]) };
}

let anchor: Anchor = "middle-center";
const listeners = new Set<() => void>();

export function getAnchor(): Anchor {
  return anchor;
}

/** Sets the page's anchor; listeners hear only a change of u or v. */
export function setAnchor(next: Anchor): void {
  const a = anchorUV(anchor);
  const b = anchorUV(next);
  const named = anchorNameOf(next);
  anchor = named ?? { u: b.u, v: b.v };
  if (a.u === b.u && a.v === b.v) return;
  for (const l of [...listeners]) l();
}

export function subscribeAnchor(l: () => void): () => void {
  listeners.add(l);
  return () => listeners.delete(l);
}

export function useAnchor(): [Anchor, (a: Anchor) => void] {
  return [useSyncExternalStore(subscribeAnchor, getAnchor), setAnchor];
}

/** Values of t in (0, 1) where a cubic's coordinate has an extremum. */
function cubicExtrema(a: number, b: number, c: number, d: number): number[] {
  // Derivative / 3: A t² + B t + C.
  const A = -a + 3 * b - 3 * c + d;
  const B = 2 * (a - 2 * b + c);
  const C = b - a;
  const out: number[] = [];
  if (Math.abs(A) < 1e-12) {
    if (Math.abs(B) > 1e-12) out.push(-C / B);
  } else {
    const disc = B * B - 4 * A * C;
    if (disc >= 0) {
      const s = Math.sqrt(disc);
      out.push((-B + s) / (2 * A), (-B - s) / (2 * A));
    }
  }
  return out.filter((t) => t > 0 && t < 1);
}

const cubicAt = (a: number, b: number, c: number, d: number, t: number) => {
  const m = 1 - t;
  return m * m * m * a + 3 * m * m * t * b + 3 * m * t * t * c + t * t * t * d;
};

/** Tight box of the contours in the frame turned by −deg (curve extrema included). */
export function rotatedTightBox(shape: ObjectShape, deg: number): BoundingBox | null {
  const th = (-deg * Math.PI) / 180;
  const cos = Math.cos(th);
  const sin = Math.sin(th);
  const rot = (p: Point): Point => ({ x: p.x * cos - p.y * sin, y: p.x * sin + p.y * cos });
  let box: BoundingBox = [Infinity, Infinity, -Infinity, -Infinity];
  const add = (p: Point) => {
    box = [
      Math.min(box[0], p.x),
      Math.min(box[1], p.y),
      Math.max(box[2], p.x),
      Math.max(box[3], p.y),
    ];
  };
  for (const c of shape.contours) {
    const pts = c.points;
    const n = pts.length;
    const segs = n < 2 ? 0 : c.closed ? n : n - 1;
    for (const p of pts) add(rot(p));
    for (let s = 0; s < segs; s++) {
      const p = pts[s];
      const q = pts[(s + 1) % n];
      if (!p.handleOut && !q.handleIn) continue;
      const P = [rot(p), rot(p.handleOut ?? p), rot(q.handleIn ?? q), rot(q)];
      for (const axis of ["x", "y"] as const) {
        const [a, b, cc, d] = P.map((v) => v[axis]);
        for (const t of cubicExtrema(a, b, cc, d)) {
          const other = axis === "x" ? "y" : "x";
          const [a2, b2, c2, d2] = P.map((v) => v[other]);
          const pt = { [axis]: cubicAt(a, b, cc, d, t), [other]: cubicAt(a2, b2, c2, d2, t) };
          add(pt as unknown as Point);
        }
      }
    }
  }
  return box.every(Number.isFinite) ? box : null;
}

const boxCache = new WeakMap<ObjectShape, Map<number, BoundingBox | null>>();

function cachedRotatedBox(shape: ObjectShape, deg: number): BoundingBox | null {
  let perShape = boxCache.get(shape);
  if (!perShape) boxCache.set(shape, (perShape = new Map()));
  if (!perShape.has(deg)) perShape.set(deg, rotatedTightBox(shape, deg));
  return perShape.get(deg)!;
}

/** The anchor's point on an object, in the object's own frame. */
export function objectAnchorPoint(
  object: Pick<VectorObject, "shape" | "rotationDeg" | "bounding_box">,
  a: Anchor,
): Point {
  if (object.shape.parametric?.kind === "pixel_grid") return boxAnchorPoint(object.bounding_box, a);
  const deg = Number.isFinite(object.rotationDeg) ? object.rotationDeg : 0;
  const box = cachedRotatedBox(object.shape, deg);
  if (!box) return boxAnchorPoint(object.bounding_box, a);
  const p = boxAnchorPoint(box, a);
  const th = (deg * Math.PI) / 180;
  return {
    x: p.x * Math.cos(th) - p.y * Math.sin(th),
    y: p.x * Math.sin(th) + p.y * Math.cos(th),
  };
}

/** Degrees wrapped to −180..180. */
export function wrapDeg(d: number): number {
  const r = ((((d + 180) % 360) + 360) % 360) - 180;
  return r === -180 && d > 0 ? 180 : r;
}
