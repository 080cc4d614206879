// View state of the design canvas and the pure rules that move it.
import {
  centerForZoomAbout,
  screenToWorld as mapScreenToWorld,
  worldToScreen as mapWorldToScreen,
} from "../editor/selection/viewport";

export interface ViewState {
  centerX: number;
  centerY: number;
  /** CSS pixels per millimetre. */
  zoom: number;
  dpr: number;
  width: number;
  height: number;
}

export const MIN_ZOOM = 0.05;
export const MAX_ZOOM = 100;
export const DEFAULT_VIEW: ViewState = {
  centerX: 0,
  centerY: 0,
  zoom: 4,
  dpr: 1,
  width: 0,
  height: 0,
};
const FIT_FRACTION = 0.85;

export function clampZoom(z: number): number {
  if (!Number.isFinite(z)) return DEFAULT_VIEW.zoom;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));
}

export function worldToScreen(v: ViewState, x: number, y: number): { x: number; y: number } {
  return mapWorldToScreen(x, y, v);
}

export function screenToWorld(v: ViewState, sx: number, sy: number): { x: number; y: number } {
  return mapScreenToWorld(sx, sy, v);
}

/** Visible world rectangle [minX, minY, maxX, maxY], grown by `padPx` on every side. */
export function visibleWorldRect(v: ViewState, padPx = 0): [number, number, number, number] {
  const hw = (v.width / 2 + padPx) / v.zoom;
  const hh = (v.height / 2 + padPx) / v.zoom;
  return [v.centerX - hw, v.centerY - hh, v.centerX + hw, v.centerY + hh];
}

/** Frames a box at 85 % of the canvas; each extent counts as at least 1 mm. */
export function frameBox(v: ViewState, box: readonly number[] | null): ViewState {
  if (!box || !box.every(Number.isFinite))
    return { ...v, centerX: 0, centerY: 0, zoom: DEFAULT_VIEW.zoom };
  const [x0, y0, x1, y1] = box;
  const w = Math.max(x1 - x0, 1);
  const h = Math.max(y1 - y0, 1);
  const zoom =
    v.width > 0 && v.height > 0
      ? clampZoom(Math.min((v.width * FIT_FRACTION) / w, (v.height * FIT_FRACTION) / h))
      : v.zoom;
  return { ...v, centerX: (x0 + x1) / 2, centerY: (y0 + y1) / 2, zoom };
}

export function zoomPresetValue(factor: number, ppi: number): number {
  return clampZoom((factor * ppi) / 25.4);
}

export function zoomPercent(zoom: number, ppi: number): number {
  if (!Number.isFinite(ppi) || ppi <= 0) return 100;
  return Math.round((zoom / (ppi / 25.4)) * 100);
}

/** Zooms by `factor` keeping the world point under the screen point (sx, sy) in place. */
export function zoomAbout(v: ViewState, factor: number, sx: number, sy: number): ViewState {
  if (!Number.isFinite(factor) || factor <= 0) return v;
  const zoom = clampZoom(v.zoom * factor);
  const c = centerForZoomAbout(screenToWorld(v, sx, sy), sx, sy, zoom, v);
  return { ...v, zoom, centerX: c.x, centerY: c.y };
}

export const WHEEL_PIXEL = 0;

/** The zoom factor of a Ctrl/Cmd wheel step: pixel deltas are scaled to notches of 16 px. */
export function wheelZoomFactor(deltaY: number, deltaMode: number): number {
  return Math.pow(1.1, deltaMode === WHEEL_PIXEL ? -deltaY / 16 : -deltaY);
}

/** Pan of a plain wheel event, in world mm (y up, so screen deltas are inverted). */
export function wheelPan(
  v: ViewState,
  e: { deltaX: number; deltaY: number; deltaMode: number; shiftKey: boolean },
): ViewState {
  let dx = e.deltaX;
  let dy = e.deltaY;
  if (e.deltaMode !== WHEEL_PIXEL) {
    dy = dy !== 0 ? dy : dx;
    dx = 0;
    const scale = e.deltaMode === 1 ? 16 : v.height || 400;
    dy *= scale;
  } else if (e.shiftKey && dy === 0 && dx !== 0) {
    dy = dx;
    dx = 0;
  }
  return { ...v, centerX: v.centerX + dx / v.zoom, centerY: v.centerY - dy / v.zoom };
}

/** The live view of a canvas, with a notification whenever it pans, zooms or resizes. */
export interface ViewSource {
  get(): ViewState;
  subscribe(onChange: () => void): () => void;
}

/** A view source over the canvas's own view; the canvas calls `changed` after each view update. */
export function viewNotifier(get: () => ViewState): ViewSource & { changed(prev: ViewState): void } {
  const listeners = new Set<() => void>();
  return {
    get,
    subscribe(onChange) {
      listeners.add(onChange);
      return () => listeners.delete(onChange);
    },
    changed(prev) {
      const v = get();
      if (
        v.centerX === prev.centerX &&
        v.centerY === prev.centerY &&
        v.zoom === prev.zoom &&
        v.width === prev.width &&
        v.height === prev.height &&
        v.dpr === prev.dpr
      )
        return;
      for (const l of [...listeners]) l();
    },
  };
}
