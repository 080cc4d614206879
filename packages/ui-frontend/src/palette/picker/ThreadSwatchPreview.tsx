import { useEffect, useRef } from "react";
import { getPlatform } from "../../platform/platform";
import type { Platform } from "../../platform/types";
import { cachedThreadSwatch, drawSwatch2d, drawSwatchPlaceholder } from "./threadSwatch";

export interface ThreadSwatchPreviewProps {
  hex: string;
  weight: number;
  /** CSS pixels of the square. */
  size: number;
  label: string;
  platform?: Pick<Platform, "generateStitches" | "crossStitchFromGrid" | "satinGridFromGrid">;
}

/** The colour sewn as a small swatch at a thread weight; a vector picture until it is drawn. */
export function ThreadSwatchPreview(p: ThreadSwatchPreviewProps) {
  const ref = useRef<HTMLCanvasElement>(null);
  const dpr = typeof window !== "undefined" ? Math.min(2, window.devicePixelRatio || 1) : 1;
  const pixels = Math.max(1, Math.round(p.size * dpr));
  useEffect(() => {
    const canvas = ref.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return;
    let live = true;
    drawSwatchPlaceholder(ctx, pixels, p.hex);
    canvas.dataset.state = "placeholder";
    let platform: ThreadSwatchPreviewProps["platform"];
    try {
      platform = p.platform ?? getPlatform();
    } catch {
      return;
    }
    cachedThreadSwatch(platform, p.weight).then(
      (blocks) => {
        if (!live) return;
        drawSwatch2d(ctx, pixels, p.hex, p.weight, blocks);
        canvas.dataset.state = "sewn";
      },
      () => {
        // A swatch that cannot be sewn keeps the vector picture.
      },
    );
    return () => {
      live = false;
    };
  }, [p.hex, p.weight, pixels, p.platform]);
  return (
    <canvas
      ref={ref}
      width={pixels}
      height={pixels}
      role="img"
      aria-label={p.label}
      data-testid="thread-swatch-preview"
      style={{ width: p.size, height: p.size, borderRadius: 8, display: "block" }}
    />
  );
}
