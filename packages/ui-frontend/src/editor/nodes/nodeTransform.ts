// Keyboard-driven node transforms (grab, rotate, scale) in world millimetres: the matrix the
// pointer or a typed value gives, the readout and the keys that steer it.
import type { Point, Transform2D } from "../../document";
import { rotateAboutPoint, scaleAboutPoint, translationMatrix } from "../../geometry/transforms";

export type NodeTransformMode = "grab" | "rotate" | "scale";

export interface NodeTransform {
  mode: NodeTransformMode;
  axis: "x" | "y" | null;
  /** The exact value typed so far ("" when the pointer decides). */
  typed: string;
  pivot: Point;
  start: Point;
  pointer: Point;
  /** Ctrl/Cmd held: rotation to 15°, scale to 0.1, moves to 1 mm. */
  snap: boolean;
}

export const MODE_KEYS: Record<string, NodeTransformMode> = { g: "grab", r: "rotate", s: "scale" };

export function startNodeTransform(
  mode: NodeTransformMode,
  pivot: Point,
  pointer: Point | null,
  pxToMm: number,
): NodeTransform {
  // Without a known pointer the gesture starts 40 px to the right of the pivot.
  const start = pointer ?? { x: pivot.x + 40 * pxToMm, y: pivot.y };
  return { mode, axis: null, typed: "", pivot, start, pointer: start, snap: false };
}

const round = (v: number, step: number) => Math.round(v / step) * step;
const typedValue = (s: NodeTransform): number | null => {
  if (!s.typed) return null;
  const v = Number.parseFloat(s.typed.replace(",", "."));
  return Number.isFinite(v) ? v : s.mode === "scale" ? 1 : 0;
};

interface Readout {
  key: string;
  params: Record<string, string>;
}
const fmt = (v: number) => String(Math.round(v * 100) / 100);

/** The world matrix of the gesture and its readout. */
export function nodeTransformResult(s: NodeTransform): { matrix: Transform2D; readout: Readout } {
  const typed = typedValue(s);
  const shown = (v: number) => (s.typed ? s.typed : fmt(v));
  const axisName = s.axis?.toUpperCase() ?? "";
  if (s.mode === "rotate") {
    const a0 = Math.atan2(s.start.y - s.pivot.y, s.start.x - s.pivot.x);
    const a1 = Math.atan2(s.pointer.y - s.pivot.y, s.pointer.x - s.pivot.x);
    let deg = typed ?? ((((a1 - a0) * 180) / Math.PI + 540) % 360) - 180;
    if (typed === null && s.snap) deg = round(deg, 15);
    return {
      matrix: rotateAboutPoint((deg * Math.PI) / 180, s.pivot.x, s.pivot.y),
      readout: { key: "viewport.nodeRotate", params: { value: shown(deg) } },
    };
  }
  if (s.mode === "scale") {
    const r0 = Math.hypot(s.start.x - s.pivot.x, s.start.y - s.pivot.y);
    const r1 = Math.hypot(s.pointer.x - s.pivot.x, s.pointer.y - s.pivot.y);
    let f = typed ?? (r0 > 1e-9 ? r1 / r0 : 1);
    if (typed === null && s.snap) f = round(f, 0.1);
    const sx = s.axis === "y" ? 1 : f,
      sy = s.axis === "x" ? 1 : f;
    return {
      matrix: scaleAboutPoint(sx, sy, s.pivot.x, s.pivot.y),
      readout: s.axis
        ? { key: "viewport.nodeScaleAxis", params: { axis: axisName, value: shown(f) } }
        : { key: "viewport.nodeScale", params: { value: shown(f) } },
    };
  }
  let dx: number, dy: number;
  if (typed !== null) {
    // A typed distance runs along the chosen axis, x when none is chosen.
    dx = s.axis === "y" ? 0 : typed;
    dy = s.axis === "y" ? typed : 0;
  } else {
    dx = s.axis === "y" ? 0 : s.pointer.x - s.start.x;
    dy = s.axis === "x" ? 0 : s.pointer.y - s.start.y;
    if (s.snap) {
      dx = round(dx, 1);
      dy = round(dy, 1);
    }
  }
  const along = s.axis === "y" ? dy : dx;
  return {
    matrix: translationMatrix(dx, dy),
    readout:
      s.axis || typed !== null
        ? { key: "viewport.nodeMoveAxis", params: { axis: axisName || "X", value: shown(along) } }
        : { key: "viewport.nodeMove", params: { dx: fmt(dx), dy: fmt(dy) } },
  };
}

/** A key during the gesture: the next state, "commit", "cancel", or null when not ours. */
export function nodeTransformKey(
  s: NodeTransform,
  key: string,
): NodeTransform | "commit" | "cancel" | null {
  const k = key.length === 1 ? key.toLowerCase() : key;
  if (k === "Escape") return "cancel";
  if (k === "Enter") return "commit";
  if (MODE_KEYS[k]) return { ...s, mode: MODE_KEYS[k], axis: null, typed: "" };
  if (k === "x" || k === "y") {
    if (s.mode === "rotate") return s;
    return { ...s, axis: s.axis === k ? null : k };
  }
  if (k === "Backspace") return { ...s, typed: s.typed.slice(0, -1) };
  if (/^[0-9]$/.test(k)) return { ...s, typed: s.typed + k };
  if (k === "." || k === ",") return s.typed.includes(".") ? s : { ...s, typed: s.typed + "." };
  if (k === "-") return { ...s, typed: s.typed.startsWith("-") ? s.typed.slice(1) : "-" + s.typed };
  return null;
}
