// Facts a printed run sheet shows about a design: size, totals, colour steps in sewing order
// with thread names and catalogue codes, machine stops, extreme stitch lengths and covered area.
import {
  type DesignState,
  type StitchVertices,
  type Transform2D,
  VertexType,
} from "../document/model";
import { appliqueStops } from "../stitch-settings/accessors";

export interface SewBlock {
  id?: string;
  vertices: StitchVertices;
  transform: Transform2D;
  color: string;
}

/** A machine stop's kind: an appliqué stop ("layFabric", "layPatch", "trim") or "generic". */
export type StopKind = string;

export interface Piece {
  block: SewBlock;
  stopBefore: StopKind | null;
}

export interface ColourStep {
  blocks: SewBlock[];
  stopBefore: StopKind | null;
}

export interface RunSheetHoop {
  name: string;
  widthMm: number;
  heightMm: number;
}

export interface RunSheetStep {
  index: number;
  hex: string;
  name: string;
  catalog: { brand: string; chart: string; code: string } | null;
  weight: number | null;
  stitchCount: number;
  threadLengthMm: number;
  stopBefore: StopKind | null;
}

export interface RunSheetSummary {
  title: string;
  widthMm: number;
  heightMm: number;
  totalStitches: number;
  totalThreadLengthMm: number;
  colorCount: number;
  colorChanges: number;
  trimCount: number;
  jumpCount: number;
  maxStitchMm: number;
  minStitchMm: number;
  maxJumpMm: number;
  bobbinLengthMm: number;
  areaMm2: number;
  formats: string[];
  hoopName: string | null;
  hoopWidthMm: number | null;
  hoopHeightMm: number | null;
  machineStops: { stepIndex: number; kind: StopKind }[];
  steps: RunSheetStep[];
}

/** A piece of a vertex list: a view for typed arrays (pieces are read, never written). */
function slice(v: StitchVertices, from: number, to: number): StitchVertices {
  return Array.isArray(v) ? v.slice(from, to) : v.subarray(from, to);
}

/** Splits each block at its stop vertices (dropped); the piece after the s-th stop gets kinds[s mod n]. */
export function splitAtMachineStops(
  blocks: readonly SewBlock[],
  stopKindsFor: (block: SewBlock) => readonly StopKind[],
): Piece[] {
  const pieces: Piece[] = [];
  for (const block of blocks) {
    const v = block.vertices;
    const kinds = stopKindsFor(block);
    let start = 0;
    let stops = 0;
    let stopBefore: StopKind | null = null;
    const cut = (end: number) => {
      pieces.push({
        block: { ...block, vertices: slice(v, start * 3, end * 3) },
        stopBefore,
      });
    };
    const n = Math.floor(v.length / 3);
    for (let i = 0; i < n; i++) {
      if (v[3 * i + 2] !== VertexType.Stop) continue;
      cut(i);
      stopBefore = kinds.length > 0 ? kinds[stops % kinds.length]! : "generic";
      stops++;
      start = i + 1;
    }
    cut(n);
  }
  return pieces;
}

function colourKey(hex: string): string {
  return hex.trim().toLowerCase();
}

/** Groups pieces into colour steps; an empty piece hands its stop on to the next non-empty one. */
export function groupColourSteps(pieces: readonly Piece[]): ColourStep[] {
  const steps: ColourStep[] = [];
  let carried: StopKind | null = null;
  for (const piece of pieces) {
    const stop: StopKind | null = piece.stopBefore ?? carried;
    if (piece.block.vertices.length < 3) {
      carried = stop;
      continue;
    }
    carried = null;
    const last = steps[steps.length - 1];
    if (
      !last ||
      stop !== null ||
      colourKey(last.blocks[0]!.color) !== colourKey(piece.block.color)
    ) {
      steps.push({ blocks: [piece.block], stopBefore: stop });
    } else {
      last.blocks.push(piece.block);
    }
  }
  return steps;
}

export function colourSteps(blocks: readonly SewBlock[]): SewBlock[][] {
  return groupColourSteps(splitAtMachineStops(blocks, () => [])).map((s) => s.blocks);
}

const round1 = (v: number) => Math.round(v * 10) / 10;

/**
 * Points that can be hull vertices: those not strictly inside the octagon of the extreme points
 * in x, y, x + y and x − y. Filled designs have almost all their points inside it, so the sort
 * below sees few.
 */
function hullCandidates(xs: Float64Array, ys: Float64Array, count: number): number[] {
  // Extreme indices and their scores, counter-clockwise round the octagon: bottom (−y),
  // bottom right (x − y), right (x), top right (x + y), top (y), top left (y − x), left (−x),
  // bottom left (−x − y).
  const idx = new Int32Array(8);
  const best = new Float64Array(8).fill(-Infinity);
  for (let i = 0; i < count; i++) {
    const x = xs[i]!;
    const y = ys[i]!;
    if (-y > best[0]!) ((best[0] = -y), (idx[0] = i));
    if (x - y > best[1]!) ((best[1] = x - y), (idx[1] = i));
    if (x > best[2]!) ((best[2] = x), (idx[2] = i));
    if (x + y > best[3]!) ((best[3] = x + y), (idx[3] = i));
    if (y > best[4]!) ((best[4] = y), (idx[4] = i));
    if (y - x > best[5]!) ((best[5] = y - x), (idx[5] = i));
    if (-x > best[6]!) ((best[6] = -x), (idx[6] = i));
    if (-x - y > best[7]!) ((best[7] = -x - y), (idx[7] = i));
  }
  // Each edge as a·x + b·y + c > 0 for points strictly on its inner side.
  const e = new Float64Array(24);
  for (let k = 0; k < 8; k++) {
    const p = idx[k]!;
    const q = idx[(k + 1) % 8]!;
    const a = -(ys[q]! - ys[p]!);
    const b = xs[q]! - xs[p]!;
    e[3 * k] = a;
    e[3 * k + 1] = b;
    e[3 * k + 2] = -(a * xs[p]! + b * ys[p]!);
  }
  const out: number[] = [];
  for (let i = 0; i < count; i++) {
    const x = xs[i]!;
    const y = ys[i]!;
    if (!(
      e[0]! * x + e[1]! * y + e[2]! > 0 &&
      e[3]! * x + e[4]! * y + e[5]! > 0 &&
      e[6]! * x + e[7]! * y + e[8]! > 0 &&
      e[9]! * x + e[10]! * y + e[11]! > 0 &&
      e[12]! * x + e[13]! * y + e[14]! > 0 &&
      e[15]! * x + e[16]! * y + e[17]! > 0 &&
      e[18]! * x + e[19]! * y + e[20]! > 0 &&
      e[21]! * x + e[22]! * y + e[23]! > 0
    )) {
      out.push(i);
    }
  }
  return out;
}

/** Area of the convex hull of distinct points (monotone chain, collinear points dropped). */
function hullArea(xs: Float64Array, ys: Float64Array, count: number): number {
  if (count < 3) return 0;
  const order = hullCandidates(xs, ys, count).sort((a, b) => xs[a]! - xs[b]! || ys[a]! - ys[b]!);
  const pts: number[] = [];
  for (const i of order) {
    const last = pts[pts.length - 1];
    if (last === undefined || xs[last] !== xs[i] || ys[last] !== ys[i]) pts.push(i);
  }
  if (pts.length < 3) return 0;
  const cross = (o: number, a: number, b: number) =>
    (xs[a]! - xs[o]!) * (ys[b]! - ys[o]!) - (ys[a]! - ys[o]!) * (xs[b]! - xs[o]!);
  const chain = (seq: number[]) => {
    const out: number[] = [];
    for (const p of seq) {
      while (out.length >= 2 && cross(out[out.length - 2]!, out[out.length - 1]!, p) <= 0)
        out.pop();
      out.push(p);
    }
    out.pop();
    return out;
  };
  const hull = [...chain(pts), ...chain([...pts].reverse())];
  if (hull.length < 3) return 0;
  let twice = 0;
  for (let i = 0; i < hull.length; i++) {
    const a = hull[i]!;
    const b = hull[(i + 1) % hull.length]!;
    twice += xs[a]! * ys[b]! - xs[b]! * ys[a]!;
  }
  return Math.abs(twice) / 2;
}

function validWeight(w: number | undefined): number | null {
  return typeof w === "number" && w >= 5 && w <= 150 ? w : null;
}

/** Stop kinds of a sew block: a vector object's appliqué stops, none for anything else. */
function stopKindsFor(state: DesignState): (block: SewBlock) => readonly StopKind[] {
  const byId = new Map(state.vectorObjects.map((o) => [o.id, o]));
  return (block) => {
    const obj = block.id === undefined ? undefined : byId.get(block.id);
    return obj ? appliqueStops(obj.fillParams) : [];
  };
}

export function summarizeRunSheet(
  blocks: readonly SewBlock[],
  state: DesignState,
  hoop: RunSheetHoop | null,
  formats: string[] = [],
): RunSheetSummary {
  const steps = groupColourSteps(splitAtMachineStops(blocks, stopKindsFor(state)));
  const paletteByHex = new Map<string, DesignState["palette"][number]>();
  for (const entry of state.palette) {
    const key = colourKey(entry.hex);
    if (!paletteByHex.has(key)) paletteByHex.set(key, entry);
  }

  let total = 0;
  for (const s of steps) for (const b of s.blocks) total += Math.floor(b.vertices.length / 3);
  // Stitch points for the hull, in flat arrays: a million-stitch design stays cheap.
  const xs = new Float64Array(total);
  const ys = new Float64Array(total);
  let points = 0;
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  let trims = 0;
  let jumps = 0;
  let maxStitch = 0;
  let minStitch = Infinity;
  let maxJump = 0;
  // The previous vertex of the whole design: a jump's length runs from it, across steps too.
  let lastX = 0;
  let lastY = 0;
  let any = false;

  const out: RunSheetStep[] = [];
  for (let k = 0; k < steps.length; k++) {
    const step = steps[k]!;
    let count = 0;
    let length = 0;
    let chain = false;
    for (const block of step.blocks) {
      const [a = 1, b = 0, c = 0, d = 1, e = 0, f = 0] = block.transform;
      const v = block.vertices;
      for (let i = 0; i + 2 < v.length; i += 3) {
        const px = v[i]!;
        const py = v[i + 1]!;
        const x = a * px + c * py + e;
        const y = b * px + d * py + f;
        const type = v[i + 2];
        if (type !== VertexType.Stitch) {
          if (type === VertexType.Trim) trims++;
          if (type === VertexType.Jump) {
            jumps++;
            if (any) {
              const dx = x - lastX;
              const dy = y - lastY;
              const len = Math.sqrt(dx * dx + dy * dy);
              if (len > maxJump) maxJump = len;
            }
          }
          chain = false;
        } else {
          count++;
          if (x < minX) minX = x;
          if (y < minY) minY = y;
          if (x > maxX) maxX = x;
          if (y > maxY) maxY = y;
          xs[points] = x;
          ys[points] = y;
          points++;
          if (chain) {
            const dx = x - lastX;
            const dy = y - lastY;
            const len = Math.sqrt(dx * dx + dy * dy);
            length += len;
            if (len > maxStitch) maxStitch = len;
            if (len > 1e-6 && len < minStitch) minStitch = len;
          }
          chain = true;
        }
        lastX = x;
        lastY = y;
        any = true;
      }
    }
    const hex = colourKey(step.blocks[0]!.color);
    const entry = paletteByHex.get(hex);
    const mapping = entry ? state.catalogMappings.get(entry.id) : undefined;
    out.push({
      index: k + 1,
      hex,
      name: entry?.name || hex,
      catalog: mapping ? { brand: mapping.brand, chart: mapping.chart, code: mapping.code } : null,
      weight: entry ? validWeight(entry.weight) : null,
      stitchCount: count,
      threadLengthMm: length,
      stopBefore: step.stopBefore,
    });
  }

  const totalLength = out.reduce((s, st) => s + st.threadLengthMm, 0);
  let changes = 0;
  for (let i = 1; i < out.length; i++) if (out[i]!.hex !== out[i - 1]!.hex) changes++;
  const hoopMatches =
    hoop !== null && state.activeHoopName !== null && hoop.name === state.activeHoopName;
  return {
    title: state.title,
    widthMm: points > 0 ? round1(maxX - minX) : 0,
    heightMm: points > 0 ? round1(maxY - minY) : 0,
    totalStitches: out.reduce((s, st) => s + st.stitchCount, 0),
    totalThreadLengthMm: round1(totalLength),
    colorCount: new Set(out.map((s) => s.hex)).size,
    colorChanges: changes,
    trimCount: trims,
    jumpCount: jumps,
    maxStitchMm: round1(maxStitch),
    minStitchMm: minStitch === Infinity ? 0 : round1(minStitch),
    maxJumpMm: round1(maxJump),
    bobbinLengthMm: round1(totalLength * 0.35),
    areaMm2: round1(hullArea(xs, ys, points)),
    formats: [...formats],
    hoopName: hoopMatches ? hoop.name : null,
    hoopWidthMm: hoopMatches ? hoop.widthMm : null,
    hoopHeightMm: hoopMatches ? hoop.heightMm : null,
    machineStops: out
      .filter((s) => s.stopBefore !== null)
      .map((s) => ({ stepIndex: s.index, kind: s.stopBefore! })),
    steps: out.map((s) => ({ ...s, threadLengthMm: round1(s.threadLengthMm) })),
  };
}
