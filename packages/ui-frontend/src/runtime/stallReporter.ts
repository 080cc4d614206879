import { gpuHealthCounts } from "./gpuMonitor";
import { recentInteraction } from "./interactions";

export const STALL_TICK_MS = 250;
export const MIN_STALL_MS = 1_000;
export const MAX_STALL_MS = 120_000;
export const MIN_UNFOCUSED_STALL_MS = 3_000;
export const MAX_FOCUSED_REPORTS = 20;
export const MAX_UNFOCUSED_REPORTS = 5;

export interface StallScene {
  view: string;
  gpu: boolean;
  objects: number;
  stitches: number;
}

export interface StallHealth {
  heapMb: number | null;
  gpuLost: number;
  gpuOutOfMemory: number;
}

export interface StallReport {
  duration_ms: number;
  view: string;
  gpu: boolean;
  activity: string;
  surface?: string;
  objects: number;
  stitches: number;
  heap_mb?: number;
  gpu_lost: number;
  gpu_oom: number;
  focused?: false;
}

export interface StallReporterOptions {
  scene: () => StallScene | null;
  send?: (report: StallReport) => void;
  health?: () => StallHealth;
  now?: () => number;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
  isVisible?: () => boolean;
  hasFocus?: () => boolean;
  log?: (message: string) => void;
  /** Registers a listener for visibility changes; returns its remover. */
  onVisibilityChange?: (cb: () => void) => () => void;
}

function defaultHealth(): StallHealth {
  const mem = (globalThis as { performance?: { memory?: { usedJSHeapSize?: number } } }).performance
    ?.memory;
  const used = mem?.usedJSHeapSize;
  const g = gpuHealthCounts();
  return {
    heapMb: typeof used === "number" ? used / (1024 * 1024) : null,
    gpuLost: g.lost,
    gpuOutOfMemory: g.outOfMemory,
  };
}

const round = (v: number, to: number) => Math.round(v / to) * to;

export function formatStallLog(r: StallReport): string {
  let s = `[stall] main thread blocked ${(r.duration_ms / 1000).toFixed(1)} s (${r.activity}`;
  if (r.surface !== undefined) s += " " + r.surface;
  s += `, ${r.view} view, GPU ${r.gpu ? "on" : "off"}, ${r.objects} objects, ~${r.stitches} stitches`;
  if (r.heap_mb !== undefined) s += `, heap ${r.heap_mb} MB`;
  if (r.gpu_lost) s += `, GPU lost ${r.gpu_lost}`;
  if (r.gpu_oom) s += `, GPU out of memory ${r.gpu_oom}`;
  if (r.focused === false) s += ", window not focused";
  return s + ")";
}

/** Reports main-thread freezes noticed as late timer ticks; returns the stopper. */
export function startStallReporter(o: StallReporterOptions): () => void {
  const now = o.now ?? (() => performance.now());
  const setI = o.setInterval ?? ((fn: () => void, ms: number) => setInterval(fn, ms));
  const clearI =
    o.clearInterval ?? ((h: unknown) => clearInterval(h as ReturnType<typeof setInterval>));
  const isVisible =
    o.isVisible ?? (() => typeof document === "undefined" || document.visibilityState !== "hidden");
  const hasFocus = o.hasFocus ?? (() => typeof document === "undefined" || document.hasFocus());
  const log = o.log ?? ((m: string) => console.warn(m));
  const health = o.health ?? defaultHealth;

  let last = now();
  let wasVisible = isVisible();
  let wasFocused = hasFocus();
  let hiddenSince = false;
  let focusedSent = 0;
  let unfocusedSent = 0;

  const onVis = () => {
    if (!isVisible()) hiddenSince = true;
  };
  const removeVis =
    o.onVisibilityChange?.(onVis) ??
    (typeof document !== "undefined"
      ? (document.addEventListener("visibilitychange", onVis),
        () => document.removeEventListener("visibilitychange", onVis))
      : () => {});

  const tick = () => {
    try {
      const t = now();
      const elapsed = t - last;
      const visibleNow = isVisible();
      const focusedNow = hasFocus();
      const wasVisibleBefore = wasVisible;
      const hidden = hiddenSince;
      const focused = wasFocused && focusedNow;
      last = t;
      wasVisible = visibleNow;
      wasFocused = focusedNow;
      hiddenSince = false;
      if (!wasVisibleBefore || hidden || !visibleNow) return;
      const stall = elapsed - STALL_TICK_MS;
      if (stall < MIN_STALL_MS || stall > MAX_STALL_MS) return;
      if (!focused && stall < MIN_UNFOCUSED_STALL_MS) return;
      const scene = o.scene();
      if (!scene) return;
      const mark = recentInteraction(t - stall);
      const h = health();
      const report: StallReport = {
        duration_ms: round(stall, 100),
        view: scene.view,
        gpu: scene.gpu,
        activity: mark?.kind ?? "other",
        objects: scene.objects,
        stitches: round(scene.stitches, 1000),
        gpu_lost: h.gpuLost,
        gpu_oom: h.gpuOutOfMemory,
      };
      if (mark?.surface) report.surface = mark.surface;
      if (h.heapMb !== null && Number.isFinite(h.heapMb)) report.heap_mb = round(h.heapMb, 10);
      if (!focused) report.focused = false;
      log(formatStallLog(report));
      if (!o.send) return;
      if (focused ? focusedSent < MAX_FOCUSED_REPORTS : unfocusedSent < MAX_UNFOCUSED_REPORTS) {
        if (focused) focusedSent++;
        else unfocusedSent++;
        o.send(report);
      }
    } catch {
      // A failing tick is skipped; the next one measures from here.
    }
  };
  const handle = setI(tick, STALL_TICK_MS);
  return () => {
    clearI(handle);
    removeVis();
  };
}
