// Pointer tolerances: coarse pointers (touch, pen) get larger targets.
export type PointerKind = "mouse" | "pen" | "touch";

export function hitToleranceFor(pointerType: PointerKind): number {
  return pointerType === "touch" ? 10 : pointerType === "pen" ? 6 : 4;
}

export function handleHitTolerance(pointerType: PointerKind): number {
  return pointerType === "touch" ? 10 : pointerType === "pen" ? 6 : 3;
}

export function scaleHitRadius(r: number, pointerType: PointerKind): number {
  return pointerType === "touch" ? r * 2.5 : pointerType === "pen" ? r * 1.5 : r;
}

export const isCoarsePointer = (pointerType: PointerKind): boolean => pointerType !== "mouse";

/** Screen pixels to millimetres; a zero or broken zoom gives 0 so nothing is "near". */
export const pxToMm = (px: number, zoom: number): number =>
  zoom > 0 && Number.isFinite(zoom) ? px / zoom : 0;
