// The parametric shape library: every ready-made outline the editor offers, built as document
// contours (millimetres, y up) centred on a point unless stated otherwise.
import { newUuid, type Contour, type ObjectShape, type PathNode, type ParametricShape } from "../../document";
import type { Point } from "../../document";

export const KAPPA = 0.5522847498307936;
const MERGE_EPS = 1e-9;
const SQUARE_CORNER_BELOW = 0.05;

export type BuiltinShapeKind =
  | "rectangle"
  | "ellipse"
  | "triangle"
  | "polygon"
  | "star"
  | "heart"
  | "cross"
  | "arrow"
  | "diamond"
  | "teardrop"
  | "crescent"
  | "leaf"
  | "flower";

export const BUILTIN_SHAPES: readonly BuiltinShapeKind[] = [
  "rectangle",
  "ellipse",
  "triangle",
  "polygon",
  "star",
  "heart",
  "cross",
  "arrow",
  "diamond",
  "teardrop",
  "crescent",
  "leaf",
  "flower",
];

const cap = (k: string) => k[0]!.toUpperCase() + k.slice(1);
export const SHAPE_KIND_LABEL_KEYS: Readonly<Record<BuiltinShapeKind, string>> = Object.fromEntries(
  BUILTIN_SHAPES.map((k) => [k, `dialogs.shapePickerKind${cap(k)}`]),
) as Record<BuiltinShapeKind, string>;

export interface ShapePickerSettings {
  sizeMm: number;
  aspectRatio: number;
  cornerRadiusMm: number;
  polygonSides: number;
  starPoints: number;
  starSpokeRatio: number;
  crossArmRatio: number;
  arrowHeadRatio: number;
  arrowShaftRatio: number;
}

export const SHAPE_PICKER_DEFAULTS: Readonly<ShapePickerSettings> = Object.freeze({
  sizeMm: 20,
  aspectRatio: 1,
  cornerRadiusMm: 0,
  polygonSides: 6,
  starPoints: 5,
  starSpokeRatio: 0.4,
  crossArmRatio: 0.3,
  arrowHeadRatio: 0.6,
  arrowShaftRatio: 0.5,
});

const pt = (x: number, y: number): Point => ({ x, y });
const corner = (x: number, y: number): PathNode => ({ x, y, nodeType: "corner" });
const closed = (points: PathNode[]): Contour => ({ id: newUuid(), closed: true, points });

/** A closed contour of corners, each given relative to the centre. */
function cornersAround(cx: number, cy: number, rel: readonly (readonly [number, number])[]): Contour {
  return closed(rel.map(([x, y]) => corner(cx + x, cy + y)));
}

const near = (a: Point, b: Point) =>
  Math.abs(a.x - b.x) <= MERGE_EPS && Math.abs(a.y - b.y) <= MERGE_EPS;

/**
 * Merges neighbours that sit on the same spot (the closing pair included): the merged node keeps
 * the first one's incoming handle and the second one's outgoing handle.
 */
export function mergeCoincident(points: readonly PathNode[]): PathNode[] {
  const out: PathNode[] = [];
  for (const p of points) {
    const last = out[out.length - 1];
    if (last && near(last, p)) out[out.length - 1] = joined(last, p);
    else out.push({ ...p });
  }
  while (out.length > 1 && near(out[out.length - 1]!, out[0]!)) {
    out[0] = joined(out.pop()!, out[0]!);
  }
  return out;
}

function joined(first: PathNode, second: PathNode): PathNode {
  const n: PathNode = { x: first.x, y: first.y, nodeType: first.nodeType };
  if (first.handleIn) n.handleIn = first.handleIn;
  if (second.handleOut) n.handleOut = second.handleOut;
  return n;
}

export function regularPolygonShape(
  cx: number,
  cy: number,
  r: number,
  sides: number,
  rotation = 0,
): ObjectShape {
  const pts: PathNode[] = [];
  for (let i = 0; i < sides; i++) {
    const a = (2 * Math.PI * i) / sides + Math.PI / 2 + rotation;
    pts.push(corner(cx + r * Math.cos(a), cy + r * Math.sin(a)));
  }
  return { contours: [closed(pts)], parametric: { kind: "polygon", cx, cy, r, sides, rotation } };
}

export function starShape(
  cx: number,
  cy: number,
  rOuter: number,
  rInner: number,
  points: number,
  rotation = 0,
): ObjectShape {
  const pts: PathNode[] = [];
  for (let i = 0; i < 2 * points; i++) {
    const a = (Math.PI * i) / points + Math.PI / 2 + rotation;
    const r = i % 2 === 0 ? rOuter : rInner;
    pts.push(corner(cx + r * Math.cos(a), cy + r * Math.sin(a)));
  }
  return {
    contours: [closed(pts)],
    parametric: { kind: "star", cx, cy, rOuter, rInner, points, rotation },
  };
}

export function rectangleShape(r: { x: number; y: number; width: number; height: number }): ObjectShape {
  const { x, y, width: w, height: h } = r;
  return {
    contours: [closed([corner(x, y), corner(x + w, y), corner(x + w, y + h), corner(x, y + h)])],
    parametric: { kind: "rectangle", x, y, width: w, height: h },
  };
}

export function roundedRectShape(x: number, y: number, w: number, h: number, radius: number): ObjectShape {
  const r = Math.max(0, Math.min(radius, w / 2, h / 2));
  if (!(r >= SQUARE_CORNER_BELOW)) return rectangleShape({ x, y, width: w, height: h });
  const k = KAPPA * r;
  const smooth = (px: number, py: number, side: "in" | "out", hx: number, hy: number): PathNode =>
    side === "in"
      ? { x: px, y: py, nodeType: "smooth", handleIn: pt(hx, hy) }
      : { x: px, y: py, nodeType: "smooth", handleOut: pt(hx, hy) };
  const x1 = x + w,
    y1 = y + h;
  const pts = [
    smooth(x + r, y, "in", x + r - k, y),
    smooth(x1 - r, y, "out", x1 - r + k, y),
    smooth(x1, y + r, "in", x1, y + r - k),
    smooth(x1, y1 - r, "out", x1, y1 - r + k),
    smooth(x1 - r, y1, "in", x1 - r + k, y1),
    smooth(x + r, y1, "out", x + r - k, y1),
    smooth(x, y1 - r, "in", x, y1 - r + k),
    smooth(x, y + r, "out", x, y + r - k),
  ];
  return {
    contours: [closed(mergeCoincident(pts))],
    parametric: { kind: "rectangle", x, y, width: w, height: h, cornerRadius: r },
  };
}

function ellipsePoints(cx: number, cy: number, rx: number, ry: number): PathNode[] {
  const kx = KAPPA * rx,
    ky = KAPPA * ry;
  const sym = (x: number, y: number, hi: Point, ho: Point): PathNode => ({
    x,
    y,
    nodeType: "symmetric",
    handleIn: hi,
    handleOut: ho,
  });
  return [
    sym(cx + rx, cy, pt(cx + rx, cy - ky), pt(cx + rx, cy + ky)),
    sym(cx, cy + ry, pt(cx + kx, cy + ry), pt(cx - kx, cy + ry)),
    sym(cx - rx, cy, pt(cx - rx, cy + ky), pt(cx - rx, cy - ky)),
    sym(cx, cy - ry, pt(cx - kx, cy - ry), pt(cx + kx, cy - ry)),
  ];
}

export function ellipseContour(cx: number, cy: number, rx: number, ry: number): Contour {
  return closed(ellipsePoints(cx, cy, rx, ry));
}

export function ellipseShape(cx: number, cy: number, rx: number, ry: number): ObjectShape {
  return { contours: [ellipseContour(cx, cy, rx, ry)], parametric: { kind: "ellipse", cx, cy, rx, ry } };
}

/** An elliptic band: the outer ellipse and the inner one running the other way. */
export function ringShape(cx: number, cy: number, rx: number, ry: number, band: number): ObjectShape {
  const inner = ellipsePoints(cx, cy, rx - band, ry - band)
    .reverse()
    .map((p) => ({ ...p, handleIn: p.handleOut, handleOut: p.handleIn }));
  return { contours: [ellipseContour(cx, cy, rx, ry), closed(inner)] };
}

const HEART_NODES = 16;

export function heartShape(cx: number, cy: number, size: number): ObjectShape {
  const s = size / 34;
  const step = (2 * Math.PI) / HEART_NODES;
  const a = step / 3;
  const pts: PathNode[] = [];
  for (let i = 0; i < HEART_NODES; i++) {
    const t = i * step;
    const sn = Math.sin(t),
      cs = Math.cos(t);
    const x = cx + 16 * sn ** 3 * s;
    const y = cy + (13 * cs - 5 * Math.cos(2 * t) - 2 * Math.cos(3 * t) - Math.cos(4 * t)) * s;
    if (i === 0 || i === HEART_NODES / 2) {
      pts.push({ x, y, nodeType: "corner", handleIn: pt(x, y), handleOut: pt(x, y) });
      continue;
    }
    const dx = 48 * sn * sn * cs * s;
    const dy = (-13 * sn + 10 * Math.sin(2 * t) + 6 * Math.sin(3 * t) + 4 * Math.sin(4 * t)) * s;
    // The sides that face the two cusps get short handles so the cusps stay sharp.
    const aIn = i === 1 || i === HEART_NODES / 2 + 1 ? a * 0.25 : a;
    const aOut = i === HEART_NODES - 1 || i === HEART_NODES / 2 - 1 ? a * 0.25 : a;
    pts.push({
      x,
      y,
      nodeType: "smooth",
      handleIn: pt(x - aIn * dx, y - aIn * dy),
      handleOut: pt(x + aOut * dx, y + aOut * dy),
    });
  }
  return { contours: [closed(pts)], parametric: { kind: "heart", cx, cy, size } };
}

export function crossShape(cx: number, cy: number, size: number, armRatio: number): ObjectShape {
  const h = size / 2,
    r = h * armRatio;
  const rel = [
    [-r, h], [r, h], [r, r], [h, r], [h, -r], [r, -r],
    [r, -h], [-r, -h], [-r, -r], [-h, -r], [-h, r], [-r, r],
  ] as const;
  return { contours: [cornersAround(cx, cy, rel)], parametric: { kind: "cross", cx, cy, size, armRatio } };
}

export function arrowShape(
  cx: number,
  cy: number,
  size: number,
  headRatio: number,
  shaftRatio: number,
): ObjectShape {
  const h = size / 2,
    a = h * headRatio,
    s = a * shaftRatio;
  const rel = [[0, h], [a, h / 2], [s, h / 2], [s, -h], [-s, -h], [-s, h / 2], [-a, h / 2]] as const;
  return {
    contours: [cornersAround(cx, cy, rel)],
    parametric: { kind: "arrow", cx, cy, size, headRatio, shaftRatio },
  };
}

export function diamondShape(cx: number, cy: number, size: number, aspectRatio: number): ObjectShape {
  const h = size / 2,
    r = h * aspectRatio;
  return {
    contours: [cornersAround(cx, cy, [[0, h], [r, 0], [0, -h], [-r, 0]])],
    parametric: { kind: "diamond", cx, cy, size, aspectRatio },
  };
}

export function triangleShape(cx: number, cy: number, size: number, aspect = 1): ObjectShape {
  const h = size / 2,
    b = (size * aspect) / 2;
  return { contours: [cornersAround(cx, cy, [[0, h], [b, -h], [-b, -h]])] };
}

export function teardropShape(cx: number, cy: number, size: number): ObjectShape {
  const o = size / 3,
    r = -size / 2 + o,
    a = KAPPA * o,
    s = 0.42 * o,
    c = size / 2 - 0.55 * (size - o);
  const at = (x: number, y: number) => pt(cx + x, cy + y);
  const node = (x: number, y: number, type: "corner" | "smooth", hi: Point, ho: Point): PathNode => ({
    x: cx + x,
    y: cy + y,
    nodeType: type,
    handleIn: hi,
    handleOut: ho,
  });
  return {
    contours: [
      closed([
        node(0, size / 2, "corner", at(-s, c), at(s, c)),
        node(o, r, "smooth", at(o, r + a), at(o, r - a)),
        node(0, -size / 2, "smooth", at(a, -size / 2), at(-a, -size / 2)),
        node(-o, r, "smooth", at(-o, r - a), at(-o, r + a)),
      ]),
    ],
  };
}

/** n + 1 smooth nodes on a circle from angle a0 to a1, with tangent handles of one cubic each. */
export function arcNodes(cx: number, cy: number, r: number, a0: number, a1: number, n: number): PathNode[] {
  const len = r * (4 / 3) * Math.tan((a1 - a0) / (4 * n));
  const out: PathNode[] = [];
  for (let i = 0; i <= n; i++) {
    const a = a0 + ((a1 - a0) * i) / n;
    const x = cx + r * Math.cos(a),
      y = cy + r * Math.sin(a);
    const tx = -Math.sin(a) * len,
      ty = Math.cos(a) * len;
    out.push({ x, y, nodeType: "smooth", handleIn: pt(x - tx, y - ty), handleOut: pt(x + tx, y + ty) });
  }
  return out;
}

export function crescentShape(cx: number, cy: number, size: number): ObjectShape {
  const R = size / 2,
    ri = 0.82 * R,
    d = 0.45 * R;
  const a = (R * R - ri * ri + d * d) / (2 * d);
  const s = Math.sqrt(Math.max(R * R - a * a, 0));
  const c = Math.atan2(s, a),
    e = Math.atan2(s, a - d);
  const pts = [
    ...arcNodes(cx, cy, R, c, 2 * Math.PI - c, 6),
    ...arcNodes(cx + d, cy, ri, 2 * Math.PI - e, e, 4),
  ];
  return { contours: [closed(mergeAcrossArcs(pts))] };
}

/** Arc joins land on one spot only up to rounding; snap them before merging. */
function mergeAcrossArcs(pts: PathNode[]): PathNode[] {
  const tol = 1e-7;
  for (let i = 0; i < pts.length; i++) {
    const p = pts[i]!,
      q = pts[(i + 1) % pts.length]!;
    if (p !== q && Math.abs(p.x - q.x) <= tol && Math.abs(p.y - q.y) <= tol) {
      q.x = p.x;
      q.y = p.y;
    }
  }
  return mergeCoincident(pts).map((p, _i, all) =>
    isCusp(p) || all.length < 3 ? { ...p, nodeType: "corner" } : p,
  );
}

function isCusp(p: PathNode): boolean {
  if (!p.handleIn || !p.handleOut) return false;
  const ix = p.x - p.handleIn.x,
    iy = p.y - p.handleIn.y,
    ox = p.handleOut.x - p.x,
    oy = p.handleOut.y - p.y;
  return Math.abs(ix * oy - iy * ox) > 1e-6 * (Math.hypot(ix, iy) * Math.hypot(ox, oy) + 1e-12);
}

export function leafShape(cx: number, cy: number, length: number, ratio = 0.62): ObjectShape {
  const w = length * ratio;
  const a = (w * w - length * length) / (4 * w);
  const s = w / 2 - a;
  const c = Math.atan2(length / 2, -a);
  const pts = [
    ...arcNodes(cx + a, cy, s, c, -c, 3),
    ...arcNodes(cx - a, cy, s, Math.PI + c, Math.PI - c, 3),
  ];
  return { contours: [closed(mergeAcrossArcs(pts))] };
}

export function flowerShape(cx: number, cy: number, size: number, petals: number): ObjectShape {
  const n = Math.max(3, Math.round(petals));
  const R = size / 2;
  const count = 6 * n;
  const step = (2 * Math.PI) / count;
  const k = step / 3;
  const pts: PathNode[] = [];
  for (let i = 0; i < count; i++) {
    const th = i * step;
    const rho = R * (0.62 + 0.38 * Math.cos(n * th));
    const drho = -R * 0.38 * n * Math.sin(n * th);
    const c = Math.cos(th),
      s = Math.sin(th);
    const x = cx + rho * c,
      y = cy + rho * s;
    const dx = drho * c - rho * s,
      dy = drho * s + rho * c;
    pts.push({ x, y, nodeType: "smooth", handleIn: pt(x - k * dx, y - k * dy), handleOut: pt(x + k * dx, y + k * dy) });
  }
  return { contours: [closed(pts)] };
}

// ---------------------------------------------------------------------------------------------

const movePoint = (p: Point | undefined, dx: number, dy: number) =>
  p ? { x: p.x + dx, y: p.y + dy } : undefined;

function moveParametric(p: ParametricShape, dx: number, dy: number): ParametricShape {
  if (p.kind === "rectangle") return { ...p, x: p.x + dx, y: p.y + dy };
  if ("cx" in p && typeof p.cx === "number" && typeof p.cy === "number")
    return { ...p, cx: p.cx + dx, cy: p.cy + dy } as ParametricShape;
  return p;
}

export function translateShape(shape: ObjectShape, dx: number, dy: number): ObjectShape {
  const out: ObjectShape = {
    contours: shape.contours.map((c) => ({
      ...c,
      points: c.points.map((p) => {
        const n: PathNode = { ...p, x: p.x + dx, y: p.y + dy };
        if (p.handleIn) n.handleIn = movePoint(p.handleIn, dx, dy);
        if (p.handleOut) n.handleOut = movePoint(p.handleOut, dx, dy);
        return n;
      }),
    })),
  };
  if (shape.parametric) out.parametric = moveParametric(shape.parametric, dx, dy);
  return out;
}

/** A deep copy of contours, points and stitch anchors; the parametric record is shared. */
export function cloneShape(shape: ObjectShape): ObjectShape {
  const out: ObjectShape = {
    contours: shape.contours.map((c) => {
      const copy: Contour = {
        id: c.id,
        closed: c.closed,
        points: c.points.map((p) => {
          const n: PathNode = { ...p };
          if (p.handleIn) n.handleIn = { ...p.handleIn };
          if (p.handleOut) n.handleOut = { ...p.handleOut };
          return n;
        }),
      };
      if (c.stitchAnchors) copy.stitchAnchors = [...c.stitchAnchors];
      return copy;
    }),
  };
  if (shape.parametric) out.parametric = shape.parametric;
  return out;
}

export type Bounds = { minX: number; minY: number; maxX: number; maxY: number };

/** The axis-aligned box of every point and handle, or null for an empty shape. */
export function shapeBounds(shape: ObjectShape, withHandles = true): Bounds | null {
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  const add = (p: Point | undefined) => {
    if (!p) return;
    minX = Math.min(minX, p.x);
    minY = Math.min(minY, p.y);
    maxX = Math.max(maxX, p.x);
    maxY = Math.max(maxY, p.y);
  };
  for (const c of shape.contours)
    for (const p of c.points) {
      add(p);
      if (withHandles) {
        add(p.handleIn);
        add(p.handleOut);
      }
    }
  return Number.isFinite(minX) ? { minX, minY, maxX, maxY } : null;
}

export function buildPickerShape(kind: BuiltinShapeKind, st: ShapePickerSettings): ObjectShape {
  const size = st.sizeMm,
    aspect = st.aspectRatio;
  switch (kind) {
    case "rectangle": {
      const w = size * aspect,
        h = size;
      return st.cornerRadiusMm > SQUARE_CORNER_BELOW
        ? roundedRectShape(-w / 2, -h / 2, w, h, st.cornerRadiusMm)
        : rectangleShape({ x: -w / 2, y: -h / 2, width: w, height: h });
    }
    case "ellipse":
      return ellipseShape(0, 0, (size * aspect) / 2, size / 2);
    case "triangle":
      return triangleShape(0, 0, size, aspect);
    case "polygon":
      return regularPolygonShape(0, 0, size / 2, st.polygonSides);
    case "star":
      return starShape(0, 0, size / 2, (size / 2) * st.starSpokeRatio, st.starPoints);
    case "heart":
      return heartShape(0, 0, size);
    case "cross":
      return crossShape(0, 0, size, st.crossArmRatio);
    case "arrow":
      return arrowShape(0, 0, size, st.arrowHeadRatio, st.arrowShaftRatio);
    case "diamond":
      return diamondShape(0, 0, size, aspect);
    case "teardrop":
      return teardropShape(0, 0, size);
    case "crescent":
      return crescentShape(0, 0, size);
    case "leaf":
      return leafShape(0, 0, size, aspect * 0.62);
    case "flower":
      return flowerShape(0, 0, size, st.starPoints);
  }
}
