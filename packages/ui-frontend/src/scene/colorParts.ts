import type { ObjectShape, PaletteEntry, TextPart, VectorObject } from "../document/model";
import { hasLineArtLayers, isLineArt, layerColor } from "../lineArt/layers";
import { hasGradientBlend } from "../stitch-settings/gradient";
import { cellPaletteColorId, isPixelGrid } from "./pixelGrid";

export interface ColorPart {
  slot: number;
  color: string;
  vertices: number[];
}

interface CacheEntry {
  palette: readonly PaletteEntry[] | null;
  parts: ColorPart[] | null;
}

// Objects are immutable snapshots: a changed object is a new record, so the cache follows it.
const partsCache = new WeakMap<VectorObject, CacheEntry>();

/** The object's stitches split into its colours, or null when it sews in one colour. */
export function splitObjectByColor(
  object: VectorObject,
  palette: readonly PaletteEntry[],
): ColorPart[] | null {
  const par = object.shape.parametric;
  const paletteBound = isPixelGrid(par) || isLineArt(par);
  const hit = partsCache.get(object);
  if (hit && (!paletteBound || hit.palette === palette)) return hit.parts;
  const parts = computeParts(object, palette);
  partsCache.set(object, { palette: paletteBound ? palette : null, parts });
  return parts;
}

function computeParts(object: VectorObject, palette: readonly PaletteEntry[]): ColorPart[] | null {
  const vertices = object.stitchVertices;
  const runs = object.stitchRuns;
  if (!vertices || !runs || runs.length === 0) return null;
  for (const r of runs) {
    if (r.start < 0 || r.length <= 0 || r.start + r.length > vertices.length) return null;
  }
  const slice = (start: number, length: number) =>
    Array.from(vertices.slice(start, start + length) as ArrayLike<number>);
  const par = object.shape.parametric;
  if (isPixelGrid(par)) {
    const hexById = new Map(palette.map((e) => [e.id, e.hex]));
    const parts: ColorPart[] = [];
    for (const r of runs) {
      const id = cellPaletteColorId(par, r.slot);
      const hex = id !== null ? hexById.get(id) : undefined;
      if (hex !== undefined)
        parts.push({ slot: r.slot, color: hex, vertices: slice(r.start, r.length) });
    }
    return parts;
  }
  if (isLineArt(par) && hasLineArtLayers(par)) {
    return runs.map((r) => ({
      slot: r.slot,
      color: layerColor(par.layers![r.slot], palette, object.color),
      vertices: slice(r.start, r.length),
    }));
  }
  if (hasGradientBlend(object.fillParams)) {
    const blend = String(object.fillParams.tatamiBlendColor || object.color);
    return runs.map((r) => ({
      slot: r.slot,
      color: r.slot === 0 ? object.color : blend,
      vertices: slice(r.start, r.length),
    }));
  }
  return null;
}

/** The parts of a text object, or null when it has none. */
export function getTextParts(shape: ObjectShape): TextPart[] | null {
  const par = shape.parametric;
  if (par?.kind !== "text") return null;
  return Array.isArray(par.parts) && par.parts.length > 0 ? par.parts : null;
}
