// The one `pixel.set_params` of a pixel-grid change, with the grid's outlines rebuilt.
import {
  createAction,
  type ActionRecord,
  type PixelGridParams,
  type PixelMethod,
  type SatinDirection,
  type VectorObject,
} from "../../document";
import { pixelGridToContours } from "../../editor/transforms";
import { minPixelCellMm } from "../../scene/pixelGrid";

export interface PixelChange {
  method?: PixelMethod;
  cellMm?: number;
  satinDirection?: SatinDirection | null;
  satinDensityMm?: number | null;
  satinBleedMm?: number | null;
}

/** Null when method, cell and the given settings equal the current ones. */
export function pixelSetParamsAction(
  object: Pick<VectorObject, "id">,
  grid: PixelGridParams,
  change: PixelChange,
  satinGridMin?: number | null,
): ActionRecord | null {
  const method = change.method ?? grid.method;
  const minimum =
    satinGridMin === undefined ? minPixelCellMm(method) : minPixelCellMm(method, satinGridMin);
  const cellMm = Math.max(minimum, change.cellMm ?? grid.cellMm);
  const same = (k: "satinDirection" | "satinDensityMm" | "satinBleedMm") =>
    !(k in change) || (change[k] ?? null) === (grid[k] ?? null);
  if (
    method === grid.method &&
    cellMm === grid.cellMm &&
    same("satinDirection") &&
    same("satinDensityMm") &&
    same("satinBleedMm")
  )
    return null;
  const outline = pixelGridToContours({ ...grid, cellMm });
  const payload: Record<string, unknown> = {
    id: object.id,
    method,
    cellMm,
    contours: outline.contours,
    regions: outline.regions,
    bounding_box: outline.bounding_box,
  };
  for (const k of ["satinDirection", "satinDensityMm", "satinBleedMm"] as const)
    if (k in change) payload[k] = change[k] ?? null;
  return createAction("pixel.set_params", payload as never) as ActionRecord;
}
