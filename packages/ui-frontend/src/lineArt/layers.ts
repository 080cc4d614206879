import type { Contour, LineArtParams, PaletteEntry, ParametricShape } from "../document/model";

export type LineArtShape = Extract<ParametricShape, { kind: "line_art" }>;
export type LineArtLayer = NonNullable<LineArtParams["layers"]>[number];

export function isLineArt(p: ParametricShape | null | undefined): p is LineArtShape {
  return p?.kind === "line_art";
}

export function hasLineArtLayers(p: ParametricShape | null | undefined): boolean {
  return isLineArt(p) && Array.isArray(p.layers) && p.layers.length > 0;
}

export interface ContourGroup {
  slot: number;
  contours: Contour[];
  indices: number[];
}

/** Contours grouped by layer (in layer order, empty groups kept); unlisted contours go to layer 0. */
export function groupContoursByLayer(
  contours: readonly Contour[],
  parametric: ParametricShape | null | undefined,
): ContourGroup[] {
  if (!isLineArt(parametric) || !parametric.layers || parametric.layers.length === 0) {
    return [{ slot: 0, contours: [...contours], indices: contours.map((_, i) => i) }];
  }
  const layers = parametric.layers;
  const groups: ContourGroup[] = layers.map((_, slot) => ({ slot, contours: [], indices: [] }));
  const layerOf = new Map<string, number>();
  layers.forEach((l, i) => {
    for (const id of l.contourIds) if (!layerOf.has(id)) layerOf.set(id, i);
  });
  contours.forEach((c, i) => {
    const g = groups[layerOf.get(c.id) ?? 0];
    g.contours.push(c);
    g.indices.push(i);
  });
  return groups;
}

export function layerColor(
  layer: { colorId?: string } | undefined,
  palette: readonly PaletteEntry[],
  fallback: string,
): string {
  if (!layer?.colorId) return fallback;
  return palette.find((e) => e.id === layer.colorId)?.hex ?? fallback;
}

export interface LayerWithColor {
  id: string;
  name?: string;
  contourIds: string[];
  color?: { hex: string; name?: string };
}

/** Layers referring to palette entries; hexes not in the palette get one new entry each. */
export function layersWithPaletteColors(
  layers: readonly LayerWithColor[],
  palette: readonly PaletteEntry[],
  newId: () => string,
): { layers: LineArtLayer[]; paletteAdds: PaletteEntry[] } {
  const idByHex = new Map<string, string>();
  for (const e of palette) {
    const hex = e.hex.toLowerCase();
    if (!idByHex.has(hex)) idByHex.set(hex, e.id);
  }
  const paletteAdds: PaletteEntry[] = [];
  const out = layers.map((l) => {
    const layer: LineArtLayer = { id: l.id, contourIds: [...l.contourIds] };
    if (l.name !== undefined) layer.name = l.name;
    if (l.color) {
      const hex = l.color.hex.toLowerCase();
      let id = idByHex.get(hex);
      if (id === undefined) {
        id = newId();
        idByHex.set(hex, id);
        paletteAdds.push({ id, hex, name: l.color.name ?? hex });
      }
      layer.colorId = id;
    }
    return layer;
  });
  return { layers: out, paletteAdds };
}
