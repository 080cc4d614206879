// The Add shape picker: a kind, its size and proportions, a stitch type and colour, with a live
// preview of the stitches the engine makes for them.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { ObjectShape, PaletteEntry } from "../../document";
import type { GenerateStitchesInput, GeneratedStitches } from "../../engine/generateStitches";
import {
  boxAround,
  createRealisticPreviewPainter,
  renderRealisticPreview,
  sewnPreviewState,
  type RealisticPreviewPainter,
} from "../../gpu/realisticPreview";
import { webGpuAvailable } from "../../gpu/availability";
import { ColorPickerDialog } from "../../palette/picker/ColorPickerDialog";
import type { GraphicsSettings } from "../../settings/userSettings";
import { SatinCornerPicker, SatinFillPicker, StitchTypePicker, type SatinFill } from "../../inspector/pickers";
import type { CornerMethod } from "../../stitch-settings/accessors";
import type { FillParams, FillType } from "../../stitch-settings/fillParams";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { Modal } from "../../ui/dialogs/Modal";
import { clampedStitchFrame, fitBox, outlinePath, stitchBounds, stitchPath } from "./draw";
import {
  BUILTIN_SHAPES,
  buildPickerShape,
  SHAPE_KIND_LABEL_KEYS,
  SHAPE_PICKER_DEFAULTS,
  shapeBounds,
  type BuiltinShapeKind,
  type ShapePickerSettings,
} from "./geometry";
import {
  beanPassesShown,
  beanRepeatsStored,
  hasSharpCorner,
  pickerParams,
  readNumberField,
  round2,
  satinWidthRange,
  shapeControls,
  type FieldRange,
} from "./pickerState";
import type { ShapeToolSettings } from "./presets";

export const PREVIEW_DELAY_MS = 80;
export const THUMBNAIL_PX = 132;
/** String key of the notice shown where no realistic view can be drawn. */
export const REALISTIC_UNAVAILABLE_KEY = "dialogs.shapePickerRealisticUnavailable";

/** The off-screen render's longer side when the GPU view cannot draw. */
export const REALISTIC_EDGE_PX = 512;
// fixed-colour: previews sew on white fabric
const PREVIEW_FABRIC = "#ffffff";
// fixed-colour: the thread a new shape gets when the caller names none; thumbnails show it too
const DEFAULT_PREVIEW_COLOR = "#3b82f6";
// Only framing reads the hoop, and a preview frames its stitches.
const PREVIEW_HOOP = { name: "preview", width: 100, height: 100 };

export type PickerView = "vector" | "stitch" | "realistic";

export interface ShapePickerDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onCreateShape: (
    shape: ObjectShape,
    kind: BuiltinShapeKind,
    fillType: FillType,
    hex: string,
    colorName: string,
    fillParams: FillParams,
  ) => void;
  generateStitches: (input: GenerateStitchesInput) => Promise<GeneratedStitches>;
  previewColor?: string;
  previewColorName?: string;
  paletteColors?: readonly PaletteEntry[];
  showColorPicker?: boolean;
  initialKind?: BuiltinShapeKind;
  fabricPresetId: string;
  toolSettings?: ShapeToolSettings;
  fillTypes?: readonly FillType[];
  satinPlacement?: boolean;
  /** Owned thread charts, listed first by the colour picker. */
  preferredThreadCharts?: readonly string[];
  /** Anti-aliasing and stitch width of the realistic view. */
  graphics?: GraphicsSettings;
  /** Whether a GPU adapter draws; by default asks WebGPU for one. */
  realisticAvailable?: () => Promise<boolean>;
}

function firstType(allowed: readonly FillType[] | undefined): FillType {
  return !allowed || allowed.includes("tatami") ? "tatami" : (allowed[0] ?? "tatami");
}

export function ShapePickerDialog(p: ShapePickerDialogProps) {
  const { t } = useAppTranslation();
  const previewColor = p.previewColor ?? DEFAULT_PREVIEW_COLOR;
  const [kind, setKind] = useState<BuiltinShapeKind>(p.initialKind ?? "polygon");
  const [settings, setSettings] = useState<ShapePickerSettings>({ ...SHAPE_PICKER_DEFAULTS });
  const [fillType, setFillType] = useState<FillType>(firstType(p.fillTypes));
  const [view, setView] = useState<PickerView>("stitch");
  const [overrides, setOverrides] = useState<Partial<FillParams>>({});
  const [color, setColor] = useState({ hex: previewColor, name: p.previewColorName ?? "" });
  const [colorOpen, setColorOpen] = useState(false);
  const [realisticOk, setRealisticOk] = useState(false);

  useLayoutEffect(() => {
    if (!p.isOpen) return;
    setKind(p.initialKind ?? "polygon");
    setSettings({ ...SHAPE_PICKER_DEFAULTS });
    setFillType(firstType(p.fillTypes));
    setView("stitch");
    setOverrides({});
    setColor({ hex: p.previewColor ?? DEFAULT_PREVIEW_COLOR, name: p.previewColorName ?? "" });
    setColorOpen(false);
    setRealisticOk(false);
    let live = true;
    void (p.realisticAvailable ?? webGpuAvailable)().then(
      (ok) => live && setRealisticOk(ok),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [p.isOpen]);

  const shape = useMemo(() => buildPickerShape(kind, settings), [kind, settings]);
  const satinPlacement = p.satinPlacement ?? true;
  const params = useMemo(
    () =>
      pickerParams({
        fillType,
        fabricPresetId: p.fabricPresetId,
        shape,
        kind,
        overrides,
        satinPlacement,
        settings: p.toolSettings,
      }),
    [fillType, p.fabricPresetId, shape, kind, overrides, satinPlacement, p.toolSettings],
  );

  const stitches = usePreviewStitches(p.isOpen && view !== "vector", shape, params, color.hex, p.generateStitches);
  // Neither the GPU view nor the off-screen render could draw: the view is withdrawn.
  const realisticFailed = () => {
    setRealisticOk(false);
    setView((v) => (v === "realistic" ? "stitch" : v));
  };

  const changeType = (v: FillType) => {
    setFillType(v);
    setOverrides({});
  };
  const setParam = (patch: Partial<FillParams>) => setOverrides((o) => ({ ...o, ...patch }));
  const create = () => {
    p.onCreateShape(shape, kind, fillType, color.hex, color.name, params);
    p.onClose();
  };
  // Enter in a field commits its value first: the create that follows must see the new shape.
  const latestCreate = useRef(create);
  latestCreate.current = create;
  const createLatest = () => latestCreate.current();

  const title = t("dialogs.shapePickerTitle");
  const innerSatin = fillType === "satin" && params.satinFill === "inner";
  const allClosed = shape.contours.every((c) => c.closed);

  return (
    <Modal
      isOpen={p.isOpen}
      onClose={p.onClose}
      ariaLabel={title}
      surfaceStyle={{ width: "min(920px, calc(100vw - 32px))", maxHeight: "90vh", display: "flex", flexDirection: "column", gap: 10 }}
    >
      <h2 style={{ margin: 0, fontSize: 17 }}>{title}</h2>
      <div className="shape-picker__top" style={{ display: "flex", flexWrap: "wrap", gap: 12, alignItems: "center" }}>
        <span role="group" aria-label={t("dialogs.shapePickerStitchType")}>
          <StitchTypePicker shape={shape} value={fillType} onChange={changeType} only={p.fillTypes} ariaLabel={t("dialogs.shapePickerStitchType")} />
        </span>
        {fillType === "satin" && allClosed && satinPlacement ? (
          <span role="group" aria-label={t("dialogs.shapePickerSatinPlacement")}>
            <SatinFillPicker value={(params.satinFill as SatinFill) ?? "contour"} onChange={(v) => setParam({ satinFill: v })} />
          </span>
        ) : null}
        {p.showColorPicker ?? true ? (
          <button
            type="button"
            className="btn"
            aria-label={t("dialogs.shapePickerColor")}
            onClick={() => setColorOpen(true)}
            style={{ display: "inline-flex", alignItems: "center", gap: 6 }}
          >
            <span style={{ width: 16, height: 16, borderRadius: 4, background: color.hex, border: "1px solid var(--panel-border)" }} />
            {color.name || t("dialogs.shapePickerColor")}
          </button>
        ) : null}
        <span role="radiogroup" aria-label={t("dialogs.shapePickerViewType")} style={{ display: "inline-flex", gap: 4, marginLeft: "auto" }}>
          {(["vector", "stitch", "realistic"] as const).map((v) => {
            const off = v === "realistic" && !realisticOk;
            return (
              <button key={v} type="button" role="radio" aria-checked={view === v} disabled={off} data-view={v}
                title={off ? t(REALISTIC_UNAVAILABLE_KEY) : undefined}
                className={view === v ? "btn btn--active" : "btn"} onClick={() => setView(v)}>
                {t(`dialogs.shapePickerView_${v}`)}
              </button>
            );
          })}
        </span>
      </div>
      <div style={{ display: "flex", gap: 12, minHeight: 0, flex: 1 }}>
        <KindList kind={kind} onKind={setKind} />
        <div style={{ flex: 1, display: "flex", flexDirection: "column", gap: 8, minWidth: 0 }}>
          <PreviewCanvas view={view} shape={shape} params={params} color={color.hex} stitches={stitches} graphics={p.graphics} onRealisticFailed={realisticFailed} />
          {!realisticOk ? <div style={{ fontSize: 11, color: "var(--text-secondary)" }}>{t(REALISTIC_UNAVAILABLE_KEY)}</div> : null}
        </div>
        <div style={{ width: 250, display: "flex", flexDirection: "column", gap: 6, overflowY: "auto" }}>
          <h3 style={{ fontSize: 12, margin: "0 0 2px" }}>{t("dialogs.shapePickerShapeGroup")}</h3>
          {shapeControls(kind, settings).map((c) => (
            <NumberRow key={c.field} label={t(c.labelKey)} range={c.range} value={settings[c.field]}
              onChange={(v) => setSettings((s) => ({ ...s, [c.field]: c.integer ? Math.round(v) : v }))} onEnter={createLatest} />
          ))}
          <h3 style={{ fontSize: 12, margin: "8px 0 2px" }}>{t("dialogs.shapePickerStitchGroup")}</h3>
          {fillType === "running" ? (
            <>
              <NumberRow label={t("dialogs.shapePickerStitchLength")} range={{ min: 0.5, max: 8, step: 0.1 }} value={num(params.runStitchLength, 2.5)} onChange={(v) => setParam({ runStitchLength: v })} onEnter={createLatest} />
              <NumberRow label={t("dialogs.shapePickerBeanPasses")} range={{ min: 1, max: 9, step: 2 }} value={beanPassesShown(params.beanRepeats)} onChange={(v) => setParam({ beanRepeats: beanRepeatsStored(v) })} onEnter={createLatest} />
            </>
          ) : null}
          {fillType === "satin" ? (
            <>
              {!innerSatin ? (
                <NumberRow label={t("dialogs.shapePickerSatinWidth")} range={satinWidthRange(shape)} value={num(params.satinWidth, 2)} onChange={(v) => setParam({ satinWidth: v })} onEnter={createLatest} />
              ) : null}
              <NumberRow label={t("dialogs.shapePickerSatinSpacing")} range={{ min: 0.1, max: 1.5, step: 0.05 }} value={num(params.satinSpacing, 0.4)} onChange={(v) => setParam({ satinSpacingMode: "fixed", satinSpacing: v })} onEnter={createLatest} />
              {hasSharpCorner(shape) ? (
                <SatinCornerPicker value={(params.satinCornerMethod as CornerMethod) ?? "miter"} onChange={(v) => setParam({ satinCornerMethod: v })} />
              ) : null}
            </>
          ) : null}
          {fillType === "tatami" ? (
            <>
              <NumberRow label={t("dialogs.shapePickerAngle")} range={{ min: -180, max: 180, step: 1 }} value={num(params.angle, 15)} onChange={(v) => setParam({ angle: v })} onEnter={createLatest} />
              <NumberRow label={t("dialogs.shapePickerRowSpacing")} range={{ min: 0.1, max: 1.5, step: 0.05 }} value={num(params.rowSpacing, 0.25)} onChange={(v) => setParam({ rowSpacing: v })} onEnter={createLatest} />
            </>
          ) : null}
        </div>
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
        <button type="button" className="btn" onClick={p.onClose}>{t("common.cancel")}</button>
        <button type="button" className="btn btn--primary" onClick={create}>{t("dialogs.shapePickerCreate")}</button>
      </div>
      {colorOpen ? (
        <ColorPickerDialog
          isOpen
          mode="edit"
          initialHex={color.hex}
          initialName={color.name}
          paletteColors={p.paletteColors ?? []}
          preferredThreadCharts={p.preferredThreadCharts ?? []}
          showWeight={false}
          onCancel={() => setColorOpen(false)}
          onConfirm={(r) => {
            setColor({ hex: r.hex, name: r.name });
            setColorOpen(false);
          }}
        />
      ) : null}
    </Modal>
  );
}

const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

/** Generates the preview 80 ms after the last change; answers to older requests are dropped. */
function usePreviewStitches(
  active: boolean,
  shape: ObjectShape,
  fillParams: FillParams,
  color: string,
  generate: ShapePickerDialogProps["generateStitches"],
): GeneratedStitches | null {
  const [result, setResult] = useState<GeneratedStitches | null>(null);
  const latest = useRef(0);
  useEffect(() => {
    const ticket = ++latest.current;
    if (!active) return;
    const timer = setTimeout(() => {
      generate({ shape, fillParams, color }).then(
        (r) => {
          if (ticket === latest.current) setResult(r);
        },
        () => {
          if (ticket === latest.current) setResult(null);
        },
      );
    }, PREVIEW_DELAY_MS);
    return () => clearTimeout(timer);
  }, [active, shape, fillParams, color, generate]);
  return active ? result : null;
}

function NumberRow(p: { label: string; range: FieldRange; value: number; onChange: (v: number) => void; onEnter: () => void }) {
  const shown = String(round2(p.value));
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    const v = readNumberField(draft, p.range);
    setDraft(null);
    if (v !== null && v !== p.value) p.onChange(v);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    commit();
    // Let the committed value reach the shape before it is created.
    setTimeout(p.onEnter, 0);
  };
  return (
    <label style={{ display: "grid", gridTemplateColumns: "1fr 64px", gap: 4, fontSize: 12, alignItems: "center" }}>
      <span>{p.label}</span>
      <input type="text" inputMode="decimal" aria-label={p.label} value={draft ?? shown}
        onChange={(e) => setDraft(e.target.value)} onBlur={commit} onKeyDown={onKeyDown} style={{ width: 64 }} />
      <input type="range" aria-label={p.label} min={p.range.min} max={p.range.max} step={p.range.step}
        value={Math.min(p.range.max, Math.max(p.range.min, p.value))} tabIndex={-1}
        onChange={(e) => p.onChange(Number(e.target.value))} style={{ gridColumn: "1 / span 2" }} />
    </label>
  );
}

/** Performance entry that times drawing the kind thumbnails when the picker opens. */
export const THUMBNAILS_MEASURE = "shape-picker-thumbnails";

function KindList(p: { kind: BuiltinShapeKind; onKind: (k: BuiltinShapeKind) => void }) {
  const { t } = useAppTranslation();
  const list = useRef<HTMLDivElement>(null);
  // All thumbnails in one pass before the first paint; a later opening copies the cached pictures.
  useLayoutEffect(() => {
    const start = performance.now();
    for (const canvas of list.current?.querySelectorAll<HTMLCanvasElement>("canvas[data-thumbnail]") ?? []) {
      const ctx = canvas.getContext("2d");
      if (ctx) paintCachedThumbnail(ctx, canvas.dataset.thumbnail as BuiltinShapeKind, canvas.width);
    }
    performance.measure?.(THUMBNAILS_MEASURE, { start, end: performance.now() });
  }, []);
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const step = { ArrowDown: 2, ArrowUp: -2, ArrowRight: 1, ArrowLeft: -1 }[e.key];
    if (!step) return;
    e.preventDefault();
    const i = BUILTIN_SHAPES.indexOf(p.kind) + step;
    if (i >= 0 && i < BUILTIN_SHAPES.length) p.onKind(BUILTIN_SHAPES[i]!);
  };
  const dpr = typeof window === "undefined" ? 1 : window.devicePixelRatio || 1;
  return (
    <div ref={list} role="listbox" aria-label={t("dialogs.shapePickerShapesAria")} tabIndex={0} onKeyDown={onKeyDown}
      style={{ display: "grid", gridTemplateColumns: `repeat(2, ${THUMBNAIL_PX + 8}px)`, gap: 6, overflowY: "auto", alignContent: "start" }}>
      {BUILTIN_SHAPES.map((k) => (
        <div key={k} role="option" aria-selected={k === p.kind} aria-label={t(SHAPE_KIND_LABEL_KEYS[k])} data-kind={k}
          onClick={() => p.onKind(k)} className={k === p.kind ? "btn btn--active" : "btn"}
          style={{ padding: 4, display: "flex", flexDirection: "column", alignItems: "center", cursor: "pointer" }}>
          <canvas data-thumbnail={k} width={Math.round(THUMBNAIL_PX * dpr)} height={Math.round(THUMBNAIL_PX * dpr)}
            style={{ width: THUMBNAIL_PX, height: THUMBNAIL_PX }} aria-hidden />
          <span style={{ fontSize: 11 }}>{t(SHAPE_KIND_LABEL_KEYS[k])}</span>
        </div>
      ))}
    </div>
  );
}

const thumbnailCache = new Map<string, HTMLCanvasElement>();

/**
 * Draws a kind's thumbnail; the canvas of the first opening is kept (a closed dialog's canvas
 * keeps its pixels) and later openings copy it.
 */
function paintCachedThumbnail(ctx: CanvasRenderingContext2D, kind: BuiltinShapeKind, px: number): void {
  const key = `${kind}|${px}`;
  const picture = thumbnailCache.get(key);
  if (picture && picture !== ctx.canvas) {
    ctx.clearRect(0, 0, px, px);
    ctx.drawImage(picture, 0, 0);
    return;
  }
  drawThumbnail(ctx, kind, px);
  thumbnailCache.set(key, ctx.canvas);
}

export function drawThumbnail(ctx: CanvasRenderingContext2D, kind: BuiltinShapeKind, px: number): void {
  const shape = buildPickerShape(kind, SHAPE_PICKER_DEFAULTS);
  const b = shapeBounds(shape, false);
  ctx.clearRect(0, 0, px, px);
  if (!b) return;
  const path = outlinePath(shape, fitBox(b, px, px, px * 0.14));
  ctx.fillStyle = DEFAULT_PREVIEW_COLOR;
  ctx.strokeStyle = DEFAULT_PREVIEW_COLOR;
  ctx.lineWidth = Math.max(1.5, px / 66);
  ctx.globalAlpha = 0.35;
  ctx.fill(path, "evenodd");
  ctx.globalAlpha = 1;
  ctx.stroke(path);
}

function PreviewCanvas(p: {
  view: PickerView;
  shape: ObjectShape;
  params: FillParams;
  color: string;
  stitches: GeneratedStitches | null;
  graphics?: GraphicsSettings;
  onRealisticFailed: () => void;
}) {
  const ref = useRef<HTMLCanvasElement>(null);
  const gpu = useRef<RealisticPreviewPainter | null>(null);
  const failed = useRef(p.onRealisticFailed);
  failed.current = p.onRealisticFailed;
  useEffect(() => () => gpu.current?.destroy(), []);
  const [size, setSize] = useState({ w: 420, h: 360, dpr: 1 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => {
      const r = el.getBoundingClientRect();
      setSize({ w: Math.max(1, r.width), h: Math.max(1, r.height), dpr: window.devicePixelRatio || 1 });
    });
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  useEffect(() => {
    const canvas = ref.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return;
    let stale = false;
    const W = Math.round(size.w * size.dpr),
      H = Math.round(size.h * size.dpr);
    canvas.width = W;
    canvas.height = H;
    ctx.clearRect(0, 0, W, H);
    const sb = shapeBounds(p.shape, false);
    if (!sb) return;
    const pad = Math.max(10, 0.1 * size.w) * size.dpr;
    const px = size.dpr;
    const satin = p.params.fillType === "satin";
    if (p.view === "vector") {
      const f = fitBox(sb, W, H, pad);
      const path = outlinePath(p.shape, f);
      ctx.lineJoin = "round";
      ctx.lineCap = "round";
      if (satin && p.params.satinFill !== "inner") {
        ctx.strokeStyle = p.color;
        ctx.lineWidth = Math.max(1, num(p.params.satinWidth, 2) * f.scale);
        ctx.stroke(path);
        return;
      }
      if (p.params.fillType !== "running") {
        ctx.globalAlpha = 0.4;
        ctx.fillStyle = p.color;
        ctx.fill(path, "evenodd");
        ctx.globalAlpha = 1;
      }
      ctx.strokeStyle = p.color;
      ctx.lineWidth = 2.6 * px;
      ctx.stroke(path);
      return;
    }
    if (!p.stitches) return;
    const frame = clampedStitchFrame(stitchBounds(p.stitches.vertices), sb);
    if (p.view === "realistic") {
      const f = fitBox(frame, W, H, pad);
      const cx = (frame.minX + frame.maxX) / 2,
        cy = (frame.minY + frame.maxY) / 2;
      const state = sewnPreviewState([{ id: "shape-preview", vertices: p.stitches.vertices, color: p.color }]);
      if (!gpu.current) gpu.current = createRealisticPreviewPainter(p.graphics);
      const painter = gpu.current;
      void (async () => {
        // The GPU view first; the off-screen render where it cannot draw; else the view goes.
        const scratch = document.createElement("canvas");
        scratch.width = W;
        scratch.height = H;
        const sctx = scratch.getContext("2d");
        if (sctx && (await painter.paint(sctx, state, boxAround(cx, cy, W, H, f.scale), { width: W, height: H, background: PREVIEW_FABRIC }))) {
          if (!stale) ctx.drawImage(scratch, 0, 0);
          return;
        }
        const blob = await renderRealisticPreview({ state, hoop: PREVIEW_HOOP, longestEdge: REALISTIC_EDGE_PX });
        if (stale) return;
        if (!blob) {
          failed.current();
          return;
        }
        const img = await createImageBitmap(blob);
        if (stale) return;
        const k = Math.min((W - 2 * pad) / img.width, (H - 2 * pad) / img.height);
        ctx.drawImage(img, (W - img.width * k) / 2, (H - img.height * k) / 2, img.width * k, img.height * k);
      })().catch(() => {
        if (!stale) failed.current();
      });
      return () => {
        stale = true;
      };
    }
    const f = fitBox(frame, W, H, pad);
    ctx.strokeStyle = p.color;
    ctx.lineJoin = "round";
    ctx.lineWidth = (satin ? 2.6 : 1.5) * px;
    ctx.stroke(stitchPath(p.stitches.vertices, f));
  }, [p.view, p.shape, p.params, p.color, p.stitches, size]);
  return <canvas ref={ref} data-testid="shape-picker-preview" data-stitches={p.stitches?.stitchCount ?? 0}
    style={{ width: "100%", height: 360, background: "var(--canvas-bg, var(--panel-bg))", borderRadius: 6, border: "1px solid var(--panel-border)" }} />;
}
