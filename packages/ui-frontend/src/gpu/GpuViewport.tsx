// The GPU canvas under an editor: one renderer session, kept in step with the document store,
// the view and the sew-out player; failures and device losses are reported to the owner, who
// falls back to the 2D painter.
import { useEffect, useRef, useState } from "react";

import type { DocumentStore } from "../document/store";
import type { Transform2D } from "../document/model";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { subscribeGpuLoss } from "../runtime/gpuMonitor";
import type { ConnectionThresholds } from "../sewing/plan";
import { hasWebGpu } from "./module";
import { type DesignImageEntry, gpuUploadsForDesignFull, onRenderEngineReady } from "./uploads";
import { createGpuRenderer, type GpuView, type ImageItem, type Rgba } from "./view";

export interface GpuViewportTheme {
  canvasBg: string;
  gridLine: string;
  axisX: string;
  axisY: string;
  textPrimary: string;
}

export interface GpuViewportProps {
  mode: "stitch" | "realistic";
  theme: GpuViewportTheme;
  store: DocumentStore;
  getViewportState: () => { centerX: number; centerY: number; zoom: number; dpr?: number } | null;
  getActivePreviewTransform: () => { ids: Set<string>; matrix: Transform2D } | null;
  getAnimatorStitchLimits: () => Map<string, number> | null;
  showJumps: boolean;
  showTrims: boolean;
  showPoints?: boolean;
  drawRefImages?: boolean;
  showGrid: boolean;
  stitchWidthCssPx: number;
  msaaSamples: number;
  ssaaScale: number;
  connectionThresholds?: ConnectionThresholds;
  connectionRunLengthMm?: number;
  /** Pixels of a registered reference picture by asset path, when decoded. */
  getPictureBitmap?: (assetPath: string) => CanvasImageSource | null;
  onUnavailable: (message: string) => void;
  onReadyChange: (ready: boolean) => void;
  paused?: boolean;
}

const NO_WEBGPU = "WebGPU is not available in this browser.";
const RESIZE_THROTTLE_MS = 80;
const FAILURE_WINDOW_MS = 2000;
const MAX_LOSS_RETRIES = 3;

/** "#hex" or CSS rgb()/rgba() text as RGBA in 0..1; anything else is opaque black. */
export function parseCssColor(text: string): Rgba {
  const t = text.trim();
  const hex = /^#([0-9a-f]{3,8})$/i.exec(t);
  if (hex && [3, 4, 6, 8].includes(hex[1]!.length)) {
    let d = hex[1]!;
    if (d.length <= 4) d = [...d].map((c) => c + c).join("");
    const v = (i: number) => parseInt(d.slice(2 * i, 2 * i + 2), 16) / 255;
    return [v(0), v(1), v(2), d.length === 8 ? v(3) : 1];
  }
  const fn = /^rgba?\(([^)]*)\)$/i.exec(t);
  if (fn) {
    const parts = fn[1]!
      .split(/[\s,/]+/)
      .filter(Boolean)
      .map(Number);
    if (parts.length >= 3 && parts.slice(0, 3).every(Number.isFinite)) {
      const a = parts.length >= 4 && Number.isFinite(parts[3]) ? parts[3]! : 1;
      return [parts[0]! / 255, parts[1]! / 255, parts[2]! / 255, a];
    }
  }
  return [0, 0, 0, 1];
}

function multiply(m: Transform2D, n: Transform2D): Transform2D {
  const [a, b, c, d, e, f] = m as [number, number, number, number, number, number];
  const [a2, b2, c2, d2, e2, f2] = n as [number, number, number, number, number, number];
  return [
    a * a2 + c * b2,
    b * a2 + d * b2,
    a * c2 + c * d2,
    b * c2 + d * d2,
    a * e2 + c * f2 + e,
    b * e2 + d * f2 + f,
  ];
}

/** RGBA of a picture drawn into a canvas no larger than 4096 px on its longer side. */
function bitmapPixels(
  source: CanvasImageSource,
): { width: number; height: number; rgba: Uint8Array } | null {
  const s = source as { width: number; height: number };
  if (!(s.width > 0 && s.height > 0)) return null;
  const k = Math.min(1, 4096 / Math.max(s.width, s.height));
  const width = Math.max(1, Math.round(s.width * k));
  const height = Math.max(1, Math.round(s.height * k));
  const ctx = new OffscreenCanvas(width, height).getContext("2d");
  if (!ctx) return null;
  ctx.drawImage(source, 0, 0, width, height);
  return { width, height, rgba: new Uint8Array(ctx.getImageData(0, 0, width, height).data.buffer) };
}

export function GpuViewport(props: GpuViewportProps) {
  const { t } = useAppTranslation();
  const container = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const [state, setState] = useState<"init" | "ready" | "failed">("init");
  const [session, setSession] = useState(0);
  const view = useRef<GpuView | null>(null);
  const images = useRef<DesignImageEntry[]>([]);
  const lastLimits = useRef<Map<string, number> | null | undefined>(undefined);
  const previewed = useRef(new Set<string>());
  const lossRetries = useRef(0);
  const retryPending = useRef(false);
  const upload = useRef<() => void>(() => {});

  useEffect(() => {
    const p = latest.current;
    let disposed = false;
    let failed = false;
    let raf = 0;
    const cleanups: (() => void)[] = [];
    setState("init");
    const fail = (message: string) => {
      if (failed || disposed) return;
      failed = true;
      cancelAnimationFrame(raf);
      for (const c of cleanups.splice(0)) c();
      try {
        view.current?.destroy();
      } catch (e) {
        console.error("GPU session cleanup failed:", e);
      }
      view.current = null;
      setState("failed");
      latest.current.onReadyChange(false);
      latest.current.onUnavailable(message);
    };
    if (!hasWebGpu()) {
      setState("failed");
      p.onUnavailable(NO_WEBGPU);
      return;
    }
    const el = container.current!;
    const cv = canvas.current!;
    const dpr = () => window.devicePixelRatio || latest.current.getViewportState()?.dpr || 1;
    const sizeCanvas = (pixels: boolean) => {
      const r = el.getBoundingClientRect();
      cv.style.width = `${Math.floor(r.width)}px`;
      cv.style.height = `${Math.floor(r.height)}px`;
      if (pixels) {
        const w = Math.max(1, Math.floor(r.width * dpr()));
        const h = Math.max(1, Math.floor(r.height * dpr()));
        if (view.current) view.current.resize(w, h);
        else {
          cv.width = w;
          cv.height = h;
        }
      }
    };
    sizeCanvas(true);

    upload.current = () => {
      const v = view.current;
      if (!v) return;
      const q = latest.current;
      const realistic = q.mode === "realistic";
      const { uploads, images: pics } = gpuUploadsForDesignFull(q.store.getSnapshot(), {
        includeBridges: true,
        connectionThresholds: q.connectionThresholds,
        bridgeSpacingMm: q.connectionRunLengthMm,
      });
      images.current = pics;
      v.uploadStitchBlocks(uploads, { realistic });
      lastLimits.current = undefined;
      if ((globalThis as { __gpuDebug?: boolean }).__gpuDebug) {
        const vertices = uploads.reduce((n, u) => n + u.vertices.length / 3, 0);
        console.log("[gpu] uploaded", uploads.length, { vertices });
      }
    };

    // Frame loop with failure tracking.
    let failures = 0;
    let firstFailure = 0;
    let loggedFailure = false;
    let lastFrameAt = 0;
    let lastDrawAt = 0;
    const resetFailures = () => {
      failures = 0;
      firstFailure = 0;
    };
    const tick = (now: number) => {
      raf = requestAnimationFrame(tick);
      const q = latest.current;
      const v = view.current;
      if (!v) return;
      if (document.hidden || q.paused) {
        resetFailures();
        return;
      }
      if (lastFrameAt && now - lastFrameAt > FAILURE_WINDOW_MS) resetFailures();
      lastFrameAt = now;
      if (document.hasFocus() && now - lastDrawAt >= 1000) v.invalidate();
      const vs = q.getViewportState();
      if (!vs) return;
      try {
        const preview = q.getActivePreviewTransform();
        for (const id of previewed.current) if (!preview?.ids.has(id)) v.clearPreviewTransform(id);
        previewed.current = new Set(preview?.ids ?? []);
        if (preview) for (const id of preview.ids) v.setPreviewTransform(id, preview.matrix);
        const pictures: ImageItem[] = q.drawRefImages
          ? images.current.map((entry) => {
              const transform = preview?.ids.has(entry.ref.id)
                ? multiply(preview.matrix, entry.transform)
                : entry.transform;
              const { baseWidth: w, baseHeight: h } = entry.ref;
              const corners = [
                [0, h],
                [w, h],
                [w, 0],
                [0, 0],
              ].flatMap(([x, y]) => [
                transform[0]! * x! + transform[2]! * y! + transform[4]!,
                transform[1]! * x! + transform[3]! * y! + transform[5]!,
              ]);
              return {
                id: entry.ref.id,
                sourceKey: entry.ref.assetPath,
                pixels: () => {
                  const bmp = q.getPictureBitmap?.(entry.ref.assetPath);
                  return bmp ? bitmapPixels(bmp) : null;
                },
                corners,
                opacity: entry.ref.opacity,
                visible: entry.visible,
                slot: entry.slot,
              };
            })
          : [];
        v.setImages(pictures);
        const limits = q.getAnimatorStitchLimits();
        if (limits !== lastLimits.current) {
          v.setStitchLimits(limits);
          lastLimits.current = limits;
        }
        const realistic = q.mode === "realistic";
        const ratio = dpr();
        const bg = parseCssColor(q.theme.canvasBg);
        const grid = parseCssColor(q.theme.gridLine);
        if (!q.showGrid) grid[3] = 0;
        const drawn = v.renderFrame({
          centerX: vs.centerX,
          centerY: vs.centerY,
          zoom: vs.zoom * ratio,
          background: [bg[0], bg[1], bg[2]],
          gridColor: grid,
          axisXColor: parseCssColor(q.theme.axisX),
          axisYColor: parseCssColor(q.theme.axisY),
          showJumps: realistic && q.showJumps,
          showTrims: realistic && q.showTrims,
          realisticMode: realistic,
          stitchWidthPx: q.stitchWidthCssPx * ratio,
          showPoints: !realistic && (q.showPoints ?? false),
          pointRadiusPx: 1.7 * ratio,
          pointInnerRatio: 0.5,
          pointGround: bg,
          pointInk: parseCssColor(q.theme.textPrimary),
        });
        if (drawn) lastDrawAt = now;
        resetFailures();
      } catch (e) {
        failures++;
        if (failures === 1) firstFailure = now;
        if (!loggedFailure) {
          loggedFailure = true;
          console.error("GPU frame failed:", e);
        }
        if (failures >= 3 && now - firstFailure >= FAILURE_WINDOW_MS)
          fail(e instanceof Error ? e.message : String(e));
      }
    };

    // Resizes: CSS size at once, pixel size at most every 80 ms (trailing).
    let lastResize = 0;
    let resizeTimer: ReturnType<typeof setTimeout> | undefined;
    const observer = new ResizeObserver(() => {
      sizeCanvas(false);
      const now = performance.now();
      clearTimeout(resizeTimer);
      if (now - lastResize >= RESIZE_THROTTLE_MS) {
        lastResize = now;
        sizeCanvas(true);
      } else {
        resizeTimer = setTimeout(
          () => {
            lastResize = performance.now();
            sizeCanvas(true);
          },
          RESIZE_THROTTLE_MS - (now - lastResize),
        );
      }
    });
    observer.observe(el);
    cleanups.push(() => {
      observer.disconnect();
      clearTimeout(resizeTimer);
    });

    const onVisible = () => {
      if (document.hidden) return;
      resetFailures();
      view.current?.invalidate();
    };
    document.addEventListener("visibilitychange", onVisible);
    cleanups.push(() => document.removeEventListener("visibilitychange", onVisible));
    cleanups.push(p.store.subscribe(() => upload.current()));
    cleanups.push(onRenderEngineReady(() => upload.current()));
    cleanups.push(
      subscribeGpuLoss(() => {
        if (retryPending.current || disposed) return;
        latest.current.onReadyChange(false);
        if (lossRetries.current >= MAX_LOSS_RETRIES) {
          fail(t("viewport.gpuStitchUnavailable"));
          return;
        }
        lossRetries.current++;
        retryPending.current = true;
        const timer = setTimeout(() => {
          retryPending.current = false;
          setSession((s) => s + 1);
        }, 1000);
        cleanups.push(() => clearTimeout(timer));
      }),
    );

    createGpuRenderer(cv, p.msaaSamples, p.ssaaScale).then(
      (created) => {
        if (disposed || failed) {
          created.destroy();
          return;
        }
        view.current = created;
        sizeCanvas(true);
        upload.current();
        setState("ready");
        latest.current.onReadyChange(true);
        raf = requestAnimationFrame(tick);
      },
      (e: unknown) => fail(e instanceof Error ? e.message : String(e)),
    );

    return () => {
      disposed = true;
      cancelAnimationFrame(raf);
      for (const c of cleanups.splice(0)) c();
      view.current?.destroy();
      view.current = null;
    };
    // A new session for new anti-aliasing settings or after a device loss.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.msaaSamples, props.ssaaScale, session]);

  // Mode and connection settings change what is uploaded.
  useEffect(() => {
    upload.current();
  }, [props.mode, props.connectionThresholds, props.connectionRunLengthMm]);

  useEffect(() => {
    if (!props.paused) view.current?.invalidate();
  }, [props.paused]);

  return (
    <div
      ref={container}
      style={{
        position: "absolute",
        inset: 0,
        overflow: "hidden",
        zIndex: 0,
        pointerEvents: "none",
      }}
    >
      <canvas
        ref={canvas}
        data-testid="gpu-canvas"
        data-gpu-mode={props.mode}
        style={{ width: "100%", height: "100%", touchAction: "none", display: "block" }}
      />
      <div
        data-testid="gpu-chrome"
        style={{ position: "absolute", inset: 0, zIndex: 3, pointerEvents: "none" }}
      >
        {state === "init" && props.mode === "realistic"
          ? t("viewport.realisticInitializing")
          : null}
      </div>
    </div>
  );
}
