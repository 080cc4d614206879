import { useEffect, useMemo, useState } from "react";
import type { DesignState } from "../../document/model";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import type { Hoop } from "../../machines/catalog";
import { webGpuAvailable } from "../../gpu/availability";
import {
  designFrame,
  type FrameRect,
  hoopFrame,
  type PngExportOptions,
  sizeForFrame,
  withPngFit,
  withPngSide,
} from "./wizardState";

type PreviewBlock = { vertices: ArrayLike<number>; transform?: ArrayLike<number>; color: string };

/**
 * The painters behind the preview, satisfied by the off-screen picture module:
 * the stitch look drawn in 2D, and the realistic look on the GPU.
 */
export interface PngPreviewRenderer {
  renderStitch(
    blocks: readonly PreviewBlock[],
    state: DesignState,
    options: PngExportOptions,
  ): Promise<Blob | null>;
  renderRealistic?(
    blocks: readonly PreviewBlock[],
    state: DesignState,
    options: PngExportOptions,
  ): Promise<Blob | null>;
  /** Whether the realistic look can run here; by default a WebGPU adapter is asked for. */
  realisticAvailable?(): Promise<boolean>;
}

// fixed-colour: a realistic picture is sewn on white fabric unless another is chosen
const WHITE_FABRIC = "#ffffff";
const PREVIEW_LONG_SIDE = 256;

export function pngFrame(
  options: PngExportOptions,
  hoop: Hoop,
  blocks: readonly PreviewBlock[],
): FrameRect {
  return (options.fit === "design" && designFrame(blocks)) || hoopFrame(hoop);
}

export function PngPanel(p: {
  options: PngExportOptions;
  onChange: (o: PngExportOptions) => void;
  blocks: readonly PreviewBlock[];
  hoop: Hoop;
  designState: DesignState;
  renderer?: PngPreviewRenderer;
}) {
  const { t } = useAppTranslation();
  const o = p.options;
  const [remembered, setRemembered] = useState(o.background ?? WHITE_FABRIC);
  const [gpu, setGpu] = useState(false);
  const [preview, setPreview] = useState<{ url: string | null; pending: boolean }>({
    url: null,
    pending: false,
  });
  const frame = useMemo(() => pngFrame(o, p.hoop, p.blocks), [o, p.hoop, p.blocks]);

  useEffect(() => {
    let live = true;
    (p.renderer?.realisticAvailable?.() ?? webGpuAvailable())
      .then((ok) => live && setGpu(ok))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [p.renderer]);

  // Redraw the preview on every change; a render finishing after a newer one
  // started (or after the panel closed) is dropped, and every URL is released.
  useEffect(() => {
    const r = p.renderer;
    if (!r) return;
    let live = true;
    let url: string | null = null;
    const size = sizeForFrame({ width: o.width, height: o.height }, PREVIEW_LONG_SIDE);
    const realistic = o.look === "realistic" && r.renderRealistic;
    const opts = {
      ...o,
      ...size,
      frameRect: frame,
      background: realistic ? (o.background ?? WHITE_FABRIC) : o.background,
    };
    setPreview({ url: null, pending: !!realistic });
    const job = realistic
      ? r.renderRealistic!(p.blocks, p.designState, opts)
      : r.renderStitch(p.blocks, p.designState, opts);
    job
      .then((blob) => {
        if (!live) return;
        url = blob ? URL.createObjectURL(blob) : null;
        setPreview({ url, pending: false });
      })
      .catch(() => live && setPreview({ url: null, pending: false }));
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [o, frame, p.blocks, p.designState, p.renderer]);

  const side = (which: "width" | "height", value: string) =>
    p.onChange(withPngSide(o, which, Number(value), frame));
  const setLook = (look: PngExportOptions["look"]) =>
    p.onChange({
      ...o,
      look,
      background: look === "realistic" && o.background === null ? remembered : o.background,
    });
  const setFit = (fit: PngExportOptions["fit"]) => {
    const next = { ...o, fit };
    p.onChange(withPngFit(o, fit, pngFrame(next, p.hoop, p.blocks)));
  };
  const toggleLock = () =>
    p.onChange(
      o.lockAspect
        ? { ...o, lockAspect: false }
        : withPngSide({ ...o, lockAspect: true }, "width", o.width, frame),
    );
  const previewSize = sizeForFrame({ width: o.width, height: o.height }, PREVIEW_LONG_SIDE);
  const checker =
    o.background === null
      ? {
          backgroundImage: "repeating-conic-gradient(var(--panel-border) 0 25%, var(--panel-bg) 0 50%)",
          backgroundSize: "16px 16px",
        }
      : {};

  return (
    <details className="export-wizard-png">
      <summary>{t("dialogs.exportWizardPngAdvanced")}</summary>
      <div
        className="png-preview"
        style={{ width: previewSize.width, height: previewSize.height, ...checker }}
      >
        {preview.url ? (
          <img src={preview.url} width={previewSize.width} height={previewSize.height} alt="" />
        ) : preview.pending ? (
          <span>{t("dialogs.exportWizardPngRealisticRendering")}</span>
        ) : (
          <span>{t("dialogs.exportWizardPngPreviewEmpty")}</span>
        )}
      </div>
      <div role="group" aria-label={t("dialogs.exportWizardPngLook")}>
        <button type="button" aria-pressed={o.look === "stitch"} onClick={() => setLook("stitch")}>
          {t("dialogs.exportWizardPngLookStitch")}
        </button>
        <button
          type="button"
          aria-pressed={o.look === "realistic"}
          disabled={!gpu}
          onClick={() => setLook("realistic")}
        >
          {t("dialogs.exportWizardPngLookRealistic")}
        </button>
        {!gpu ? <p className="hint">{t("dialogs.exportWizardPngNeedsWebGpu")}</p> : null}
      </div>
      <div role="group" aria-label={t("dialogs.exportWizardPngFrame")}>
        <button type="button" aria-pressed={o.fit === "hoop"} onClick={() => setFit("hoop")}>
          {t("dialogs.exportWizardPngFrameHoop")}
        </button>
        <button type="button" aria-pressed={o.fit === "design"} onClick={() => setFit("design")}>
          {t("dialogs.exportWizardPngFrameDesign")}
        </button>
        <p className="hint">{t("dialogs.exportWizardPngFrameHint")}</p>
      </div>
      <div role="group" aria-label={t("dialogs.exportWizardPngSize")}>
        <input
          type="number"
          min={1}
          aria-label={t("dialogs.exportWizardPngWidth")}
          value={o.width}
          onChange={(e) => side("width", e.target.value)}
        />
        <span>×</span>
        <input
          type="number"
          min={1}
          aria-label={t("dialogs.exportWizardPngHeight")}
          value={o.height}
          onChange={(e) => side("height", e.target.value)}
        />
        <span>px</span>
        <button
          type="button"
          data-icon={o.lockAspect ? "lock" : "lock-open"}
          aria-label={
            o.lockAspect ? t("dialogs.exportWizardPngUnlock") : t("dialogs.exportWizardPngLock")
          }
          onClick={toggleLock}
        />
      </div>
      <div role="group" aria-label={t("dialogs.exportWizardPngBackground")}>
        <input
          type="color"
          aria-label={t("dialogs.exportWizardPngBackground")}
          value={o.background ?? remembered}
          disabled={o.background === null}
          onChange={(e) => {
            setRemembered(e.target.value);
            p.onChange({ ...o, background: e.target.value });
          }}
        />
        <label>
          <input
            type="checkbox"
            checked={o.background === null}
            disabled={o.look === "realistic"}
            onChange={(e) => p.onChange({ ...o, background: e.target.checked ? null : remembered })}
          />
          {t("dialogs.exportWizardPngTransparent")}
        </label>
        {o.look === "realistic" ? (
          <p className="hint">{t("dialogs.exportWizardPngAlwaysOpaque")}</p>
        ) : null}
      </div>
    </details>
  );
}
