import { useEffect, useId, useMemo, useRef, useState } from "react";
import type { DesignState } from "../../document/model";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { getPlatform } from "../../platform/platform";
import type { Platform } from "../../platform/types";
import { type ConnectionThresholds, sanitizeFileName } from "../../sewing/plan";
import { Modal } from "../../ui/dialogs/Modal";
import { createOffscreenStitchPainter, type OffscreenStitchPainter } from "../../pictures/painter";
import { webGpuAvailable } from "../../gpu/availability";
import {
  browserVideoEnvironment,
  encodeVideo,
  pickEncoder,
  type VideoEnvironment,
  VideoExportError,
} from "./encode";
import {
  buildVideoItems,
  drawWatermark,
  StitchFrameRenderer,
  type StitchLookOptions,
  totalStitchesOf,
  type VideoHoop,
} from "./frames";
import {
  type AspectChoice,
  aspectRatioOf,
  framePlan,
  LONG_SIDES,
  stitchIndexAt,
  videoSize,
} from "./plan";

export interface VideoExportDialogProps {
  isOpen: boolean;
  onClose: () => void;
  state: DesignState;
  hoop: VideoHoop;
  theme: { canvasBackground: string; hoopBoundary: string };
  initialLook?: "stitch" | "realistic";
  connectionThresholds: ConnectionThresholds;
  connectionRunLengthMm: number;
  platform?: Pick<Platform, "saveFile">;
  /** WebCodecs and a canvas factory; the browser's by default. */
  environment?: VideoEnvironment | null;
  /** Whether a GPU adapter draws realistic frames; by default asks WebGPU for one. */
  gpuAvailable?: () => Promise<boolean>;
}

const SPEEDS = [10, 50, 200, 1000, 5000];
const PREVIEW_LONG = 320;

let logoImage: Promise<HTMLImageElement | null> | null = null;
function loadLogo(): Promise<HTMLImageElement | null> {
  if (typeof Image === "undefined") return Promise.resolve(null);
  logoImage ??= new Promise((resolve) => {
    const img = new Image(96, 96);
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = "/favicon.svg";
  });
  return logoImage;
}

function makeCanvas(w: number, h: number): HTMLCanvasElement | OffscreenCanvas | null {
  if (typeof OffscreenCanvas === "function") return new OffscreenCanvas(w, h);
  if (typeof document === "undefined") return null;
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  return c;
}

export function VideoExportDialog(p: VideoExportDialogProps) {
  const titleId = useId();
  return (
    <Modal
      isOpen={p.isOpen}
      onClose={p.onClose}
      labelledBy={titleId}
      surfaceStyle={{ width: 820, maxWidth: "calc(100vw - 32px)" }}
    >
      {p.isOpen ? <VideoBody {...p} titleId={titleId} /> : null}
    </Modal>
  );
}

function VideoBody(p: VideoExportDialogProps & { titleId: string }) {
  const { t } = useAppTranslation();
  const env = useMemo(
    () => (p.environment !== undefined ? p.environment : browserVideoEnvironment()),
    [p.environment],
  );
  const [fps, setFps] = useState(30);
  const [aspect, setAspect] = useState<AspectChoice>("hoop");
  const [longSide, setLongSide] = useState(1080);
  const [speed, setSpeed] = useState(200);
  const [gpu, setGpu] = useState(false);
  const [look, setLook] = useState<"stitch" | "realistic">("stitch");
  const [thickness, setThickness] = useState(0.4);
  const [background, setBackground] = useState(p.theme.canvasBackground);
  const [transparent, setTransparent] = useState(false);
  const [showHoop, setShowHoop] = useState(false);
  const [hold, setHold] = useState(0);
  const [watermark, setWatermark] = useState(false);
  const [fileName, setFileName] = useState(sanitizeFileName(p.state.title));
  const [supported, setSupported] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState(false);
  const [position, setPosition] = useState(1);
  const [playing, setPlaying] = useState(false);
  const abortRef = useRef<AbortController | null>(null);
  const previewRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    let live = true;
    void (p.gpuAvailable ?? webGpuAvailable)().then(
      (ok) => {
        if (!live) return;
        setGpu(ok);
        if (ok && p.initialLook === "realistic") setLook("realistic");
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [p.initialLook, p.gpuAvailable]);

  // Realistic frames come from the off-screen GPU painter, which needs an adapter.
  const realisticAvailable = gpu;
  const realistic = look === "realistic" && realisticAvailable;
  const isTransparent = transparent && look === "stitch";
  const size = videoSize(longSide, aspectRatioOf(aspect, p.hoop));
  const items = useMemo(
    () => buildVideoItems(p.state, p.connectionThresholds, 0),
    [p.state, p.connectionThresholds],
  );
  const painterHoop = { name: p.hoop.name ?? "", width: p.hoop.width, height: p.hoop.height, shape: p.hoop.shape };
  const makePainter = (width: number, height: number) =>
    createOffscreenStitchPainter({
      state: p.state,
      hoop: painterHoop,
      width,
      height,
      realistic: true,
      connectionThresholds: p.connectionThresholds,
      connectionRunLengthMm: p.connectionRunLengthMm,
    });
  // The realistic sew-out counts the connector runs it draws as stitches.
  const [realisticTotal, setRealisticTotal] = useState<number | null>(null);
  const total = realistic && realisticTotal !== null ? realisticTotal : totalStitchesOf(items);
  const plan = framePlan(total, speed, fps, hold);

  useEffect(() => {
    setSupported(null);
    if (!env) {
      setSupported(false);
      return;
    }
    let live = true;
    void pickEncoder(env, {
      width: size.width,
      height: size.height,
      fps,
      frameCount: 1,
      transparent: isTransparent,
    }).then(
      (c) => live && setSupported(c !== null),
      () => live && setSupported(false),
    );
    return () => {
      live = false;
    };
  }, [env, size.width, size.height, fps, isTransparent]);

  const lookOptions = (width: number, height: number): StitchLookOptions => ({
    width,
    height,
    hoop: p.hoop,
    background: isTransparent ? null : background,
    showHoop,
    hoopColor: p.theme.hoopBoundary,
    thicknessMm: look === "realistic" ? 0.4 : thickness,
  });

  const realisticDrawOptions = () => ({
    background,
    realistic: true,
    stitchWidthMm: 0.4,
    showHoop,
    hoopColor: p.theme.hoopBoundary,
  });

  const preview = useMemo(() => {
    const k = PREVIEW_LONG / Math.max(size.width, size.height);
    const w = Math.max(2, Math.round(size.width * k));
    const h = Math.max(2, Math.round(size.height * k));
    return { w, h, renderer: new StitchFrameRenderer(items, lookOptions(w, h), makeCanvas) };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [
    items,
    size.width,
    size.height,
    background,
    isTransparent,
    showHoop,
    thickness,
    look,
    p.hoop,
  ]);

  // Realistic previews: an off-screen GPU painter of the preview size, rebuilt with the design,
  // hoop or size; its failure is shown as the error.
  const [previewPainter, setPreviewPainter] = useState<OffscreenStitchPainter | null>(null);
  useEffect(() => {
    if (!realistic) {
      setPreviewPainter(null);
      setRealisticTotal(null);
      return;
    }
    let live = true;
    let made: OffscreenStitchPainter | null = null;
    makePainter(preview.w, preview.h).then(
      (painter) => {
        made = painter;
        if (!live) {
          painter.destroy();
          return;
        }
        setRealisticTotal(painter.total);
        setPreviewPainter(painter);
      },
      (e: unknown) => {
        if (live) setError(t("videoExport.failed", { msg: e instanceof Error ? e.message : String(e) }));
      },
    );
    return () => {
      live = false;
      made?.destroy();
      setPreviewPainter(null);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [realistic, p.state, p.hoop, preview.w, preview.h, p.connectionThresholds, p.connectionRunLengthMm]);

  useEffect(() => {
    const ctx = previewRef.current?.getContext("2d");
    if (!ctx) return;
    if (realistic) {
      previewPainter?.draw(ctx, position * previewPainter.total, realisticDrawOptions());
      return;
    }
    preview.renderer.draw(ctx, position * total);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [preview, position, total, realistic, previewPainter, background, showHoop]);

  useEffect(() => {
    if (!playing || total === 0) return;
    let last = performance.now();
    let frame = requestAnimationFrame(function tick(now) {
      const dt = (now - last) / 1000;
      last = now;
      setPosition((pos) => {
        const next = pos + (dt * speed) / total;
        return next >= 1 ? 0 : next;
      });
      frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [playing, speed, total]);

  const exportVideo = async () => {
    setError(null);
    setDone(false);
    setBusy(true);
    setProgress(0);
    const abort = new AbortController();
    abortRef.current = abort;
    let painter: OffscreenStitchPainter | null = null;
    try {
      const logo = watermark ? await loadLogo() : null;
      if (realistic) painter = await makePainter(size.width, size.height);
      const gpuPainter = painter;
      const renderer = new StitchFrameRenderer(
        items,
        lookOptions(size.width, size.height),
        makeCanvas,
      );
      const drawOptions = realisticDrawOptions();
      const runPlan = gpuPainter ? framePlan(gpuPainter.total, speed, fps, hold) : plan;
      const label = t("videoExport.madeWith");
      const result = await encodeVideo(
        {
          width: size.width,
          height: size.height,
          fps: runPlan.fps,
          frameCount: runPlan.frameCount,
          transparent: isTransparent,
        },
        (ctx, i) => {
          if (gpuPainter) gpuPainter.draw(ctx, stitchIndexAt(runPlan, i), drawOptions);
          else renderer.draw(ctx, stitchIndexAt(runPlan, i));
          if (watermark) drawWatermark(ctx, size.width, size.height, logo, label);
        },
        (n, of) => setProgress(Math.round((n / of) * 100)),
        abort.signal,
        env,
      );
      const name = sanitizeFileName(fileName.trim() || "design");
      const platform = p.platform ?? getPlatform();
      await platform.saveFile(`${name}.${result.extension}`, result.bytes, result.mimeType);
      setDone(true);
    } catch (e) {
      if (!(e instanceof VideoExportError && e.code === "cancelled"))
        setError(t("videoExport.failed", { msg: e instanceof Error ? e.message : String(e) }));
    } finally {
      painter?.destroy();
      abortRef.current = null;
      setBusy(false);
    }
  };

  // A row holding more than one control is a group, not a label: each control names itself.
  const row = (label: string, control: React.ReactNode, group = false) => {
    const Tag = group ? "div" : "label";
    return (
      <Tag
        role={group ? "group" : undefined}
        aria-label={group ? label : undefined}
        style={{ display: "grid", gridTemplateColumns: "130px 1fr", gap: 8, alignItems: "center" }}
      >
        <span>{label}</span>
        <span style={{ display: "flex", gap: 6, alignItems: "center", justifyContent: "flex-end", minWidth: 0 }}>
          {control}
        </span>
      </Tag>
    );
  };
  const extension = isTransparent ? "webm" : "mp4";

  return (
    <div className="dialog video-export-dialog" data-testid="video-export">
      <h2 id={p.titleId}>{t("videoExport.title")}</h2>
      <div style={{ display: "flex", gap: 16 }}>
        <div style={{ flex: 1, display: "flex", flexDirection: "column", gap: 6 }}>
          {row(
            t("videoExport.frameRate"),
            <select
              aria-label={t("videoExport.frameRate")}
              value={fps}
              onChange={(e) => setFps(Number(e.target.value))}
            >
              <option value={30}>30 fps</option>
              <option value={60}>60 fps</option>
            </select>,
          )}
          {row(
            t("videoExport.aspect"),
            <select
              aria-label={t("videoExport.aspect")}
              value={aspect}
              onChange={(e) => setAspect(e.target.value as AspectChoice)}
            >
              <option value="hoop">
                {t("videoExport.aspectHoop", { w: p.hoop.width, h: p.hoop.height })}
              </option>
              <option value="square">{t("videoExport.aspectSquare")}</option>
              <option value="portrait">{t("videoExport.aspectPortrait")}</option>
              <option value="widescreen">{t("videoExport.aspectWide")}</option>
            </select>,
          )}
          {row(
            t("videoExport.size"),
            <span>
              <select
                aria-label={t("videoExport.size")}
                value={longSide}
                onChange={(e) => setLongSide(Number(e.target.value))}
              >
                {LONG_SIDES.map((s) => (
                  <option key={s} value={s}>{`${s} px`}</option>
                ))}
              </select>{" "}
              <span data-testid="video-size">{`${size.width} × ${size.height}`}</span>
            </span>,
          )}
          {row(
            t("videoExport.speed"),
            <span style={{ display: "flex", gap: 4, alignItems: "center" }}>
              <select
                aria-label={t("videoExport.speed")}
                value={SPEEDS.includes(speed) ? speed : ""}
                onChange={(e) => setSpeed(Number(e.target.value))}
              >
                {SPEEDS.map((s) => (
                  <option key={s} value={s}>
                    {t("videoExport.speedValue", { speed: s })}
                  </option>
                ))}
                {!SPEEDS.includes(speed) ? (
                  <option value="">{t("videoExport.speedValue", { speed })}</option>
                ) : null}
              </select>
              <input
                type="number"
                aria-label={t("videoExport.speedCustom")}
                min={1}
                step={10}
                value={speed}
                style={{ width: 70 }}
                onChange={(e) => {
                  const v = Math.round(Number(e.target.value));
                  if (Number.isFinite(v)) setSpeed(Math.max(1, v));
                }}
              />
              st/s
            </span>,
          )}
          {row(
            t("videoExport.look"),
            <select
              aria-label={t("videoExport.look")}
              value={look}
              onChange={(e) => setLook(e.target.value as "stitch" | "realistic")}
            >
              <option value="stitch">{t("videoExport.lookStitch")}</option>
              <option value="realistic" disabled={!realisticAvailable}>
                {t("videoExport.lookRealistic")}
              </option>
            </select>,
          )}
          {!realisticAvailable ? (
            <p style={{ fontSize: 12, opacity: 0.7, margin: 0 }}>
              {t("videoExport.realisticNeedsGpu")}
            </p>
          ) : realistic ? (
            <p style={{ fontSize: 12, opacity: 0.7, margin: 0 }}>{t("videoExport.realisticSlow")}</p>
          ) : null}
          {row(
            t("videoExport.thickness"),
            <input
              type="range"
              aria-label={t("videoExport.thickness")}
              min={0.15}
              max={1}
              step={0.05}
              value={look === "realistic" ? 0.4 : thickness}
              disabled={look === "realistic"}
              onChange={(e) => setThickness(Number(e.target.value))}
            />,
          )}
          {row(
            t("videoExport.background"),
            <>
              <input
                type="color"
                aria-label={t("videoExport.background")}
                value={background}
                onChange={(e) => setBackground(e.target.value)}
                style={{ width: 44, height: 28, padding: 2 }}
              />
              <label style={{ display: "inline-flex", gap: 4, alignItems: "center" }}>
                <input
                  type="checkbox"
                  checked={isTransparent}
                  disabled={look === "realistic"}
                  onChange={(e) => setTransparent(e.target.checked)}
                />
                {t("videoExport.transparent")}
              </label>
            </>,
            true,
          )}
          {isTransparent ? (
            <p style={{ fontSize: 12, margin: 0 }}>{t("videoExport.transparentNote")}</p>
          ) : null}
          <label style={{ display: "flex", gap: 6, alignItems: "center" }}>
            <input
              type="checkbox"
              checked={showHoop}
              onChange={(e) => setShowHoop(e.target.checked)}
            />
            {t("videoExport.showHoop")}
          </label>
          {row(
            t("videoExport.hold"),
            <span>
              <input
                type="range"
                aria-label={t("videoExport.hold")}
                min={0}
                max={5}
                step={0.5}
                value={Math.min(5, hold)}
                onChange={(e) => setHold(Math.max(0, Number(e.target.value)))}
              />
              <input
                type="number"
                min={0}
                max={30}
                step={0.5}
                value={hold}
                style={{ width: 56 }}
                onChange={(e) => setHold(Math.max(0, Number(e.target.value) || 0))}
              />
            </span>,
          )}
          <label style={{ display: "flex", gap: 6, alignItems: "center" }}>
            <input
              type="checkbox"
              checked={watermark}
              onChange={(e) => setWatermark(e.target.checked)}
            />
            {t("videoExport.watermark")}
          </label>
        </div>
        <div style={{ width: PREVIEW_LONG, display: "flex", flexDirection: "column", gap: 6 }}>
          <canvas
            ref={previewRef}
            width={preview.w}
            height={preview.h}
            data-testid="video-preview"
            style={{
              width: preview.w,
              height: preview.h,
              background: "repeating-conic-gradient(var(--panel-border) 0 25%, var(--panel-bg) 0 50%) 0 0 / 16px 16px",
            }}
          />
          <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
            <button
              type="button"
              className="btn"
              disabled={total === 0}
              onClick={() => setPlaying(!playing)}
            >
              {t(playing ? "videoExport.pause" : "videoExport.play")}
            </button>
            <input
              type="range"
              aria-label={t("videoExport.scrub")}
              min={0}
              max={1}
              step={0.001}
              value={position}
              style={{ flex: 1 }}
              onChange={(e) => {
                setPlaying(false);
                setPosition(Number(e.target.value));
              }}
            />
          </div>
          <p data-testid="video-duration" style={{ margin: 0 }}>
            {t("videoExport.duration", {
              sec: plan.durationSec.toFixed(1),
              frames: plan.frameCount,
            })}
          </p>
          {plan.durationSec > 60 ? (
            <p style={{ fontSize: 12, margin: 0 }}>
              {t("videoExport.longVideo", { sec: Math.round(plan.durationSec) })}
            </p>
          ) : null}
        </div>
      </div>
      <div
        style={{ display: "flex", gap: 8, alignItems: "center", marginTop: 12, flexWrap: "wrap" }}
      >
        <label style={{ display: "flex", gap: 6, alignItems: "center", whiteSpace: "nowrap" }}>
          {t("videoExport.fileName")}
          <input
            aria-label={t("videoExport.fileName")}
            value={fileName}
            onChange={(e) => setFileName(e.target.value)}
            style={{ width: 220 }}
          />
          <span>{`.${extension}`}</span>
        </label>
        {supported === false ? (
          <p role="status" data-testid="video-unsupported">
            {t("videoExport.unsupported")}
          </p>
        ) : null}
        {error ? <p role="alert">{error}</p> : null}
        {done ? <p role="status">{t("videoExport.exported")}</p> : null}
        <div className="dialog__actions" style={{ marginLeft: "auto" }}>
          {busy ? (
            <>
              <span role="status" data-testid="video-progress">
                {t("videoExport.encoding", { pct: progress })}
              </span>
              <button type="button" className="btn" onClick={() => abortRef.current?.abort()}>
                {t("common.cancel")}
              </button>
            </>
          ) : (
            <>
              <button type="button" className="btn" onClick={p.onClose}>
                {t("common.cancel")}
              </button>
              <button
                type="button"
                className="btn btn--primary"
                disabled={supported !== true || total === 0}
                onClick={exportVideo}
              >
                {t("videoExport.export")}
              </button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
