// The two colours of a tatami gradient ("first" dense end, "second" faded end; null is the
// bare fabric), the edits that change them, and the CSS pictures of a gradient's stops.
import { createAction, type ActionRecord } from "../document/actions";
import type { DesignState, PaletteEntry, VectorObject } from "../document/model";
import type { DocumentStore } from "../document/store";
import type { FillParamsPatch } from "../stitch-settings/fillParams";
import {
  type GradientCurve,
  getGradientCurve,
  getGradientDenseSpacing,
  getGradientOpenSpacing,
  gradientCurveValue,
} from "../stitch-settings/gradient";

export interface PairColor {
  hex: string;
  name: string;
}

export interface GradientPair {
  first: PairColor | null;
  second: PairColor | null;
}

export type GradientSide = "first" | "second";

/** What applying a pair changes: the object's own colour and its fill parameters. */
export interface GradientEdit {
  color?: PairColor;
  params: FillParamsPatch;
}

const lower = (hex: string) => hex.toLowerCase();

export function isTatamiGradient(o: Pick<VectorObject, "fillParams">): boolean {
  return o.fillParams.fillType === "tatami" && o.fillParams.tatamiGradient === true;
}

/** The pair of an object; `canBlend` false ignores a stored blend colour. */
export function gradientPairOf(
  o: Pick<VectorObject, "color" | "color_name" | "fillParams">,
  canBlend = true,
): GradientPair {
  const own: PairColor = { hex: o.color, name: o.color_name };
  const blend = o.fillParams.tatamiBlendColor;
  if (canBlend && typeof blend === "string" && blend !== "") {
    const name = o.fillParams.tatamiBlendColorName;
    return {
      first: own,
      second: { hex: blend, name: typeof name === "string" && name !== "" ? name : blend },
    };
  }
  if (o.fillParams.tatamiGradientReverse === true) return { first: null, second: own };
  return { first: own, second: null };
}

function editOfPair(
  current: Pick<VectorObject, "color" | "color_name" | "fillParams">,
  pair: GradientPair,
): GradientEdit {
  const own = pair.first ?? pair.second!;
  const edit: GradientEdit = { params: {} };
  if (lower(own.hex) !== lower(current.color) || own.name !== current.color_name)
    edit.color = { hex: own.hex, name: own.name };
  const blendHex = pair.first && pair.second ? pair.second.hex : null;
  const blendName = pair.first && pair.second ? pair.second.name : null;
  const reverse = pair.first === null;
  const p = current.fillParams;
  const same = (a: unknown, b: unknown) => (a ?? null) === (b ?? null);
  if (!same(p.tatamiBlendColor, blendHex)) edit.params.tatamiBlendColor = blendHex;
  if (!same(p.tatamiBlendColorName, blendName)) edit.params.tatamiBlendColorName = blendName;
  if ((p.tatamiGradientReverse === true) !== reverse) edit.params.tatamiGradientReverse = reverse;
  return edit;
}

function pairAllowed(pair: GradientPair): boolean {
  if (pair.first === null && pair.second === null) return false;
  return !(pair.first && pair.second && lower(pair.first.hex) === lower(pair.second.hex));
}

/** Sets one side; null when both sides would be fabric or share a hex. */
export function setGradientSide(
  object: Pick<VectorObject, "color" | "color_name" | "fillParams">,
  side: GradientSide,
  color: PairColor | null,
  canBlend = true,
): GradientEdit | null {
  const pair = { ...gradientPairOf(object, canBlend), [side]: color };
  return pairAllowed(pair) ? editOfPair(object, pair) : null;
}

export function swapGradientColors(
  object: Pick<VectorObject, "color" | "color_name" | "fillParams">,
  canBlend = true,
): GradientEdit | null {
  const pair = gradientPairOf(object, canBlend);
  const swapped = { first: pair.second, second: pair.first };
  return pairAllowed(swapped) ? editOfPair(object, swapped) : null;
}

export function isEmptyEdit(edit: GradientEdit): boolean {
  return edit.color === undefined && Object.keys(edit.params).length === 0;
}

/** Applies an edit as one undo step; an empty edit does nothing. */
export function applyObjectColorFix(store: DocumentStore, id: string, edit: GradientEdit): void {
  if (isEmptyEdit(edit)) return;
  const actions: ActionRecord[] = [];
  if (edit.color)
    actions.push(
      createAction("object.set_color", { id, color: edit.color.hex, colorName: edit.color.name }),
    );
  if (Object.keys(edit.params).length > 0)
    actions.push(createAction("vector.update_fill_params", { id, params: edit.params }));
  store.pushUndo();
  for (const a of actions) store.dispatch(a);
}

export function hexBytes(hex: string): [number, number, number] {
  const m = /^#?([0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) return [0, 0, 0];
  const n = parseInt(m[1]!, 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/** Squared redmean distance: a cheap perceptual weighting of RGB differences. */
export function redmeanDistanceSq(a: string, b: string): number {
  const [r1, g1, b1] = hexBytes(a);
  const [r2, g2, b2] = hexBytes(b);
  const rm = (r1 + r2) / 2;
  const dr = r1 - r2;
  const dg = g1 - g2;
  const db = b1 - b2;
  return (2 + rm / 256) * dr * dr + 4 * dg * dg + (2 + (255 - rm) / 256) * db * db;
}

export function redmeanDistance(a: string, b: string): number {
  return Math.sqrt(redmeanDistanceSq(a, b));
}

/** The palette colour farthest from a hex (the natural second colour of a new gradient). */
export function farthestPaletteColor(
  palette: readonly PaletteEntry[],
  hex: string,
): PaletteEntry | null {
  let best: PaletteEntry | null = null;
  let bestD = -1;
  for (const p of palette) {
    if (lower(p.hex) === lower(hex)) continue;
    const d = redmeanDistanceSq(p.hex, hex);
    if (d > bestD) {
      bestD = d;
      best = p;
    }
  }
  return best;
}

export interface ColorStop {
  offset: number;
  color: string;
}

const round3 = (v: number) => Math.round(v * 1000) / 1000;

function rgba(c: readonly number[], opacity: number): string {
  return `rgba(${Math.round(c[0]!)}, ${Math.round(c[1]!)}, ${Math.round(c[2]!)}, ${round3(opacity)})`;
}

/** Stops showing how thread density (and so colour) runs across a gradient. */
export function gradientColorStops(
  pair: GradientPair,
  solidSpacing: number,
  fadedSpacing: number,
  profile: GradientCurve = { kind: "linear" },
): ColorStop[] {
  const ds = 1 / Math.max(solidSpacing, 1e-6);
  const df = 1 / Math.max(fadedSpacing, solidSpacing, 1e-6);
  const count =
    profile.kind === "linear"
      ? 2
      : profile.kind === "wave"
        ? Math.max(17, Math.ceil(profile.cycles * 8) + 1)
        : 17;
  const a = pair.first ? hexBytes(pair.first.hex) : null;
  const b = pair.second ? hexBytes(pair.second.hex) : null;
  const stops: ColorStop[] = [];
  for (let u = 0; u < count; u++) {
    const p = u / (count - 1);
    const h = gradientCurveValue(profile, p);
    const m = df + (ds - df) * h;
    const f = df + (ds - df) * (1 - h);
    let color: string;
    if (a && b) {
      const w = m / (ds + df);
      color = rgba(
        [0, 1, 2].map((i) => a[i]! * w + b[i]! * (1 - w)),
        1,
      );
    } else if (a) color = rgba(a, m / ds);
    else color = rgba(b ?? [0, 0, 0], f / ds);
    stops.push({ offset: p, color });
  }
  return stops;
}

export function gradientCss(stops: readonly ColorStop[]): string {
  const parts = stops.map((s) => `${s.color} ${Math.round(s.offset * 10000) / 100}%`);
  return `linear-gradient(to right, ${parts.join(", ")})`;
}

/** A CSS background standing for an object's colour: its gradient where it has one. */
export function objectSwatchCss(
  o: Pick<VectorObject, "color" | "color_name" | "fillParams">,
): string {
  if (!isTatamiGradient(o)) return o.color;
  const p = o.fillParams;
  return gradientCss(
    gradientColorStops(
      gradientPairOf(o),
      getGradientDenseSpacing(p),
      getGradientOpenSpacing(p),
      getGradientCurve(p),
    ),
  );
}

/** The gradient's axis across the points at an angle (degrees), or null when flat. */
export function gradientAxis(
  points: readonly { x: number; y: number }[],
  angleDeg = 15,
): { from: { x: number; y: number }; to: { x: number; y: number } } | null {
  const a = (angleDeg * Math.PI) / 180;
  const dx = -Math.sin(a);
  const dy = Math.cos(a);
  let lo = Infinity;
  let hi = -Infinity;
  for (const q of points) {
    const t = q.x * dx + q.y * dy;
    if (t < lo) lo = t;
    if (t > hi) hi = t;
  }
  if (!(hi > lo)) return null;
  return { from: { x: dx * lo, y: dy * lo }, to: { x: dx * hi, y: dy * hi } };
}

/** Whether any of the ids is a tatami gradient object. */
export function selectionHasGradient(
  store: { getSnapshot(): DesignState },
  ids: readonly string[],
): boolean {
  const wanted = new Set(ids);
  return store.getSnapshot().vectorObjects.some((o) => wanted.has(o.id) && isTatamiGradient(o));
}
