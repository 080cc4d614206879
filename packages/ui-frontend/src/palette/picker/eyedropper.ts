// Picking a colour from the screen: the browser's native picker where there is one, else
// the pixel under the pointer on the page's canvases, with a loupe; Escape cancels.
import { normalizeHex, rgbToHex } from "./colorMath";

interface NativeEyeDropper {
  open(): Promise<{ sRGBHex: string }>;
}

export function nativeEyeDropper(win: Window = window): NativeEyeDropper | null {
  const Ctor = (win as unknown as { EyeDropper?: new () => NativeEyeDropper }).EyeDropper;
  return typeof Ctor === "function" ? new Ctor() : null;
}

/** The colour of a canvas pixel under a page point; null outside, transparent or unreadable. */
export function canvasColorAt(
  canvas: HTMLCanvasElement,
  clientX: number,
  clientY: number,
): string | null {
  const r = canvas.getBoundingClientRect();
  if (r.width <= 0 || r.height <= 0) return null;
  if (clientX < r.left || clientY < r.top || clientX >= r.right || clientY >= r.bottom) return null;
  const x = Math.floor(((clientX - r.left) / r.width) * canvas.width);
  const y = Math.floor(((clientY - r.top) / r.height) * canvas.height);
  if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return null;
  try {
    const ctx = canvas.getContext("2d", { willReadFrequently: true });
    if (!ctx) return null;
    const d = ctx.getImageData(x, y, 1, 1).data;
    if (d[3] === 0) return null;
    return rgbToHex(d[0]!, d[1]!, d[2]!);
  } catch {
    // A tainted canvas, or one that already holds a WebGL or WebGPU context.
    return null;
  }
}

/** The topmost canvas at a point that yields a colour. */
export function colorAtPoint(doc: Document, clientX: number, clientY: number): string | null {
  const stack = doc.elementsFromPoint?.(clientX, clientY) ?? [];
  for (const el of stack) {
    if (el instanceof HTMLCanvasElement) {
      const c = canvasColorAt(el, clientX, clientY);
      if (c) return c;
    }
  }
  return null;
}

export interface CanvasPickingTexts {
  hint: string;
}

const LOUPE_OFFSET = 18;

/** Canvas picking until a press on a colour (that colour) or Escape (null). */
export function pickFromCanvases(doc: Document, texts: CanvasPickingTexts): Promise<string | null> {
  return new Promise((resolve) => {
    const win = doc.defaultView!;
    const body = doc.body;
    const oldCursor = body.style.cursor;
    body.style.cursor = "crosshair";
    const hint = doc.createElement("div");
    hint.setAttribute("role", "status");
    hint.dataset.testid = "eyedropper-hint";
    hint.textContent = texts.hint;
    Object.assign(hint.style, {
      position: "fixed",
      top: "16px",
      left: "50%",
      transform: "translateX(-50%)",
      padding: "6px 12px",
      borderRadius: "6px",
      background: "var(--surface-bg)",
      color: "var(--surface-fg)",
      border: "1px solid var(--panel-border)",
      font: "13px sans-serif",
      zIndex: "100000",
      pointerEvents: "none",
    });
    const loupe = doc.createElement("div");
    loupe.dataset.testid = "eyedropper-loupe";
    Object.assign(loupe.style, {
      position: "fixed",
      display: "none",
      alignItems: "center",
      gap: "6px",
      padding: "4px",
      borderRadius: "6px",
      background: "var(--panel-bg)",
      color: "var(--text-primary)",
      boxShadow: "var(--shadow-float)",
      font: "12px monospace",
      zIndex: "100001",
      pointerEvents: "none",
    });
    const swatch = doc.createElement("span");
    Object.assign(swatch.style, {
      width: "34px",
      height: "34px",
      borderRadius: "4px",
      border: "1px solid var(--panel-border)",
    });
    const label = doc.createElement("span");
    loupe.append(swatch, label);
    body.append(hint, loupe);

    const finish = (color: string | null) => {
      body.style.cursor = oldCursor;
      hint.remove();
      loupe.remove();
      win.removeEventListener("pointermove", onMove, true);
      win.removeEventListener("pointerdown", onDown, true);
      win.removeEventListener("keydown", onKey, true);
      resolve(color);
    };
    const onMove = (e: PointerEvent) => {
      const color = colorAtPoint(doc, e.clientX, e.clientY);
      if (!color) {
        loupe.style.display = "none";
        return;
      }
      swatch.style.background = color;
      label.textContent = color.toUpperCase();
      loupe.style.display = "flex";
      const w = loupe.offsetWidth || 110;
      const h = loupe.offsetHeight || 44;
      let x = e.clientX + LOUPE_OFFSET;
      let y = e.clientY + LOUPE_OFFSET;
      if (x + w > win.innerWidth) x = e.clientX - LOUPE_OFFSET - w;
      if (y + h > win.innerHeight) y = e.clientY - LOUPE_OFFSET - h;
      loupe.style.left = `${Math.max(0, x)}px`;
      loupe.style.top = `${Math.max(0, y)}px`;
    };
    const onDown = (e: PointerEvent) => {
      const color = colorAtPoint(doc, e.clientX, e.clientY);
      e.preventDefault();
      e.stopPropagation();
      e.stopImmediatePropagation();
      if (color) finish(color);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      finish(null);
    };
    win.addEventListener("pointermove", onMove, true);
    win.addEventListener("pointerdown", onDown, true);
    win.addEventListener("keydown", onKey, true);
  });
}

/** A colour from the screen, or null when cancelled or failed. */
export async function pickScreenColor(
  doc: Document,
  texts: CanvasPickingTexts,
): Promise<string | null> {
  const native = doc.defaultView ? nativeEyeDropper(doc.defaultView) : null;
  if (native) {
    try {
      const { sRGBHex } = await native.open();
      return typeof sRGBHex === "string" ? normalizeHex(sRGBHex) : null;
    } catch {
      return null;
    }
  }
  try {
    return await pickFromCanvases(doc, texts);
  } catch {
    return null;
  }
}
