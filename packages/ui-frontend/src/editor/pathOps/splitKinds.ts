// Splitting text objects and satin columns by a knife line, without the engine.
import type {
  Contour,
  ObjectShape,
  PathNode,
  Point,
  SatinColumnParams,
  TextParams,
} from "../../document";
import { cubicAt, cubicOf, isLineSegment, splitCubic, type Cubic } from "../nodes/geometry";
import { crossing } from "./common";

// ---- text ----

/** CR LF and lone CR become LF. */
export const normalizeNewlines = (s: string): string => s.replace(/\r\n?/g, "\n");

/** The UTF-8 byte offset at which each character (code point) of `s` starts. */
export function utf8OffsetMap(s: string): number[] {
  const out: number[] = [];
  let off = 0;
  for (const ch of s) {
    out.push(off);
    const c = ch.codePointAt(0)!;
    off += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return out;
}

function centroid(contours: readonly Contour[]): Point | null {
  let x = 0,
    y = 0,
    n = 0;
  for (const c of contours)
    for (const p of c.points) {
      x += p.x;
      y += p.y;
      n++;
    }
  return n ? { x: x / n, y: y / n } : null;
}

/** Two text pieces, one per side of the line, or null when one side would have no glyph. */
export function splitTextByLine(shape: ObjectShape, line: Point[]): ObjectShape[] | null {
  const par = shape.parametric;
  if (par?.kind !== "text" || !par.glyphs?.length || line.length < 2) return null;
  const a = line[0],
    b = line[line.length - 1];
  const dx = b.x - a.x,
    dy = b.y - a.y;
  if (!(Math.hypot(dx, dy) > 1e-9)) return null;
  const sideOf = (p: Point) => (dx * (p.y - a.y) - dy * (p.x - a.x) >= 0 ? 1 : -1);
  const at = (idx: readonly number[]) =>
    idx.map((i) => shape.contours[i]).filter((c): c is Contour => !!c);

  const contourSide = new Map<number, number>();
  const glyphSide: number[] = [];
  let lastSide = 1;
  for (const g of par.glyphs) {
    const c = centroid(at(g.contourIndices));
    const s = c ? sideOf(c) : lastSide;
    if (c) lastSide = s;
    glyphSide.push(s);
    g.contourIndices.forEach((i) => contourSide.set(i, s));
  }
  shape.contours.forEach((c, i) => {
    if (!contourSide.has(i)) contourSide.set(i, sideOf(centroid([c]) ?? a));
  });
  const partSide = (par.parts ?? []).map((p) => {
    const c = centroid(at(p.contourIndices));
    return c ? sideOf(c) : 1;
  });
  const sides = [1, -1].filter((s) => glyphSide.includes(s));
  if (sides.length < 2) return null;

  const text = normalizeNewlines(par.text);
  const offsets = utf8OffsetMap(text);
  const chars = [...text];
  const charAt = (byte: number) => {
    let k = 0;
    while (k + 1 < offsets.length && offsets[k + 1] <= byte) k++;
    return k;
  };
  const pieces = sides.map((side) => {
    const keep = shape.contours.map((_, i) => i).filter((i) => contourSide.get(i) === side);
    const remap = new Map(keep.map((i, k) => [i, k]));
    const re = (idx: readonly number[]) =>
      idx.filter((i) => remap.has(i)).map((i) => remap.get(i)!);
    const glyphs = par.glyphs!.filter((_, k) => glyphSide[k] === side);
    const clusters = glyphs.map((g) => g.cluster).filter(Number.isFinite);
    const lo = clusters.length ? Math.min(...clusters) : 0;
    const hi = clusters.length ? Math.max(...clusters) : 0;
    const pieceText = chars.slice(charAt(lo), charAt(hi) + 1).join("");
    const next: TextParams & { kind: "text" } = {
      ...par,
      text: pieceText,
      glyphs: glyphs.map((g) => ({
        ...g,
        cluster: g.cluster - lo,
        contourIndices: re(g.contourIndices),
      })),
    };
    if (par.parts)
      next.parts = par.parts
        .filter((_, k) => partSide[k] === side)
        .map((p) => ({ ...p, contourIndices: re(p.contourIndices) }))
        .filter((p) => p.contourIndices.length > 0);
    return {
      first: par.glyphs!.findIndex((_, k) => glyphSide[k] === side),
      shape: { contours: keep.map((i) => shape.contours[i]), parametric: next } as ObjectShape,
    };
  });
  return pieces.sort((x, y) => x.first - y.first).map((p) => p.shape);
}

// ---- satin columns ----

interface Cut {
  seg: number;
  tl: number;
  tr: number;
}

/** Parameters in [0, 1) where the segment crosses the cut polyline. */
function segmentCrossings(p: PathNode, q: PathNode, cut: Point[]): number[] {
  const ts: number[] = [];
  if (isLineSegment(p, q)) {
    for (let k = 0; k + 1 < cut.length; k++) {
      const h = crossing(p, q, cut[k], cut[k + 1]);
      if (h) ts.push(h.t);
    }
  } else {
    const cu = cubicOf(p, q);
    for (let k = 0; k + 1 < cut.length; k++) {
      const a = cut[k],
        b = cut[k + 1];
      const f = (t: number) => {
        const m = cubicAt(cu, t);
        return (b.x - a.x) * (m.y - a.y) - (b.y - a.y) * (m.x - a.x);
      };
      let prevT = 0,
        prevF = f(0);
      for (let s = 1; s <= 24; s++) {
        const t = s / 24,
          ft = f(t);
        if (prevF === 0 || prevF * ft < 0) {
          let lo = prevT,
            hi = t;
          if (prevF !== 0)
            for (let it = 0; it < 60; it++) {
              const mid = (lo + hi) / 2;
              if (f(lo) * f(mid) <= 0) hi = mid;
              else lo = mid;
            }
          const tc = prevF === 0 ? prevT : (lo + hi) / 2;
          // Only where the crossing lies on this cut segment.
          const m = cubicAt(cu, tc);
          const len2 = (b.x - a.x) ** 2 + (b.y - a.y) ** 2;
          const u = len2 > 0 ? ((m.x - a.x) * (b.x - a.x) + (m.y - a.y) * (b.y - a.y)) / len2 : -1;
          if (u >= 0 && u <= 1) ts.push(tc);
        }
        prevT = t;
        prevF = ft;
      }
    }
  }
  const out: number[] = [];
  for (const t of ts.filter((t) => t < 1 - 1e-9).sort((x, y) => x - y))
    if (!out.length || t - out[out.length - 1] > 1e-6) out.push(t);
  return out;
}

function pairCrossings(tl: number[], tr: number[]): [number, number][] {
  const used = new Set<number>();
  const out: [number, number][] = [];
  for (const t of tl) {
    let best = -1;
    tr.forEach((u, k) => {
      if (!used.has(k) && (best < 0 || Math.abs(u - t) < Math.abs(tr[best] - t))) best = k;
    });
    if (best >= 0) {
      used.add(best);
      out.push([t, tr[best]]);
    } else out.push([t, t]);
  }
  tr.forEach((u, k) => !used.has(k) && out.push([u, u]));
  return out.sort((x, y) => x[0] + x[1] - y[0] - y[1]);
}

const at = (c: Contour, k: number) =>
  c.points[((k % c.points.length) + c.points.length) % c.points.length];

/** The exact rail stretch from (s0, t0) to (s1, t1); s1 may pass n for a closed rail. */
function railPiece(c: Contour, s0: number, t0: number, s1: number, t1: number): PathNode[] {
  const seg = (s: number): Cubic => cubicOf(at(c, s), at(c, s + 1));
  const line = (s: number) => isLineSegment(at(c, s), at(c, s + 1));
  const node = (p: Point, hin?: Point, hout?: Point): PathNode => ({
    x: p.x,
    y: p.y,
    nodeType: "corner",
    ...(hin ? { handleIn: hin } : {}),
    ...(hout ? { handleOut: hout } : {}),
  });
  if (s0 === s1) {
    const [, right] = splitCubic(seg(s0), t0);
    const [mid] = splitCubic(right, t0 < 1 ? (t1 - t0) / (1 - t0) : 0);
    const l = line(s0);
    return [node(mid[0], undefined, l ? undefined : mid[1]), node(mid[3], l ? undefined : mid[2])];
  }
  const [, r] = splitCubic(seg(s0), t0);
  const [lft] = splitCubic(seg(s1), t1);
  const out: PathNode[] = [node(r[0], undefined, line(s0) ? undefined : r[1])];
  for (let k = s0 + 1; k <= s1; k++) {
    const n: PathNode = { ...at(c, k) };
    if (k === s0 + 1) {
      if (line(s0)) delete n.handleIn;
      else n.handleIn = r[2];
    }
    if (k === s1) {
      if (line(s1)) delete n.handleOut;
      else n.handleOut = lft[1];
    }
    out.push(n);
  }
  out.push(node(lft[3], line(s1) ? undefined : lft[2]));
  return out;
}

/** Open satin columns cut from the column along the line (or a closed lasso ring). */
export function splitSatinByLine(
  shape: ObjectShape,
  cut: Point[],
  lasso: boolean,
): ObjectShape[] | null {
  const par = shape.parametric;
  if (par?.kind !== "satin_column") return null;
  const L = shape.contours.find((c) => c.id === par.leftRailContourId) ?? shape.contours[0];
  const R = shape.contours.find((c) => c.id === par.rightRailContourId) ?? shape.contours[1];
  if (
    !L ||
    !R ||
    L.points.length !== R.points.length ||
    L.closed !== R.closed ||
    L.points.length < 2
  )
    return null;
  const n = L.points.length;
  const closed = L.closed;
  const segs = closed ? n : n - 1;
  const cuts: Cut[] = [];
  for (let s = 0; s < segs; s++) {
    const tl = segmentCrossings(at(L, s), at(L, s + 1), cut);
    const tr = segmentCrossings(at(R, s), at(R, s + 1), cut);
    for (const [a, b] of pairCrossings(tl, tr)) cuts.push({ seg: s, tl: a, tr: b });
  }
  if (cuts.length === 0) return null;
  const bounds: [Cut, Cut][] = [];
  if (closed) {
    for (let k = 0; k < cuts.length; k++) {
      const a = cuts[k];
      const b = cuts[(k + 1) % cuts.length];
      const wrap = k + 1 >= cuts.length;
      bounds.push([a, { ...b, seg: b.seg + (wrap ? n : 0) }]);
    }
  } else {
    const start: Cut = { seg: 0, tl: 0, tr: 0 };
    const end: Cut = { seg: n - 2, tl: 1, tr: 1 };
    [start, ...cuts].forEach((a, k) => bounds.push([a, k < cuts.length ? cuts[k] : end]));
  }
  const pieces: ObjectShape[] = [];
  for (const [a, b] of bounds) {
    const l = railPiece(L, a.seg, a.tl, b.seg, b.tl);
    const r = railPiece(R, a.seg, a.tr, b.seg, b.tr);
    if (l.length < 2 || r.length !== l.length) continue;
    const rungs: [Point, Point][] = l.map((p, i) => [
      { x: p.x, y: p.y },
      { x: r[i].x, y: r[i].y },
    ]);
    const next: SatinColumnParams = { ...par, rungs, closed: false };
    delete next.insetOverrides;
    delete next.densityOverrides;
    pieces.push({
      contours: [
        { id: L.id, closed: false, points: l },
        { id: R.id, closed: false, points: r },
      ],
      parametric: { kind: "satin_column", ...next },
    });
  }
  if (lasso) return pieces;
  return pieces.length >= (closed ? 1 : 2) ? pieces : null;
}
