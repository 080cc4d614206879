// Pixel-grid objects: cells, slots and grid settings.
import {
  decodePixelCells,
  encodePixelCells,
  type DesignState,
  type ObjectShape,
  type PixelGridParams,
  type VectorObject,
} from "../model";
import {
  copyBox,
  sameList,
  sectionGuard,
  unhandled,
  updateVector,
  type ActionOf,
  type P,
  type ReduceResult,
} from "./common";

export const PIXEL_ACTIONS = ["pixel.set_cells", "pixel.paint_cells", "pixel.set_params"] as const;
export type PixelAction = ActionOf<(typeof PIXEL_ACTIONS)[number]>;
export const isPixelAction = sectionGuard(PIXEL_ACTIONS);

export function reducePixels(state: DesignState, action: PixelAction): ReduceResult {
  switch (action.type) {
    case "pixel.set_cells":
      return pixelSetCells(state, action.payload);
    case "pixel.paint_cells":
      return pixelPaintCells(state, action.payload);
    case "pixel.set_params":
      return pixelSetParams(state, action.payload);
    default:
      return unhandled(action);
  }
}
function gridOf(v: VectorObject): PixelGridParams | null {
  const par = v.shape.parametric;
  return par && par.kind === "pixel_grid" ? par : null;
}

interface PixelExtras {
  contours?: ObjectShape["contours"];
  regions?: PixelGridParams["regions"];
  bounding_box?: ArrayLike<number>;
}

function pixelCase(
  state: DesignState,
  id: string,
  extras: PixelExtras,
  update: (g: PixelGridParams) => PixelGridParams,
): ReduceResult {
  return updateVector(state, id, (v) => {
    const grid = gridOf(v);
    if (!grid) return null;
    const nextGrid = update(grid);
    if (nextGrid === grid && extras.contours === undefined) return null;
    const par: PixelGridParams & { kind: "pixel_grid" } = { ...nextGrid, kind: "pixel_grid" };
    if (extras.regions !== undefined) par.regions = extras.regions;
    else delete par.regions;
    const next: VectorObject = {
      ...v,
      shape: { ...v.shape, contours: extras.contours ?? [], parametric: par },
    };
    if (extras.bounding_box !== undefined) next.bounding_box = copyBox(extras.bounding_box);
    return next;
  });
}

function pixelSetCells(state: DesignState, p: P<"pixel.set_cells">): ReduceResult {
  return pixelCase(state, p.id, p, (g) => {
    if (!decodePixelCells(p.cols, p.rows, p.cells)) return g;
    const next: PixelGridParams = { ...g, cols: p.cols, rows: p.rows, cells: p.cells.slice() };
    if (p.slots !== undefined) next.slots = p.slots;
    if (p.cellMm !== undefined) next.cellMm = p.cellMm;
    return next;
  });
}

function pixelPaintCells(state: DesignState, p: P<"pixel.paint_cells">): ReduceResult {
  return pixelCase(state, p.id, p, (g) => {
    if (p.cells.length % 3 !== 0) return g;
    const values = decodePixelCells(g.cols, g.rows, g.cells);
    if (!values) return g;
    for (let i = 0; i < p.cells.length; i += 3) {
      const col = p.cells[i];
      const row = p.cells[i + 1];
      const slot = p.cells[i + 2];
      if (!Number.isInteger(col) || !Number.isInteger(row) || !Number.isInteger(slot)) continue;
      if (col < 0 || col >= g.cols || row < 0 || row >= g.rows) continue;
      values[row * g.cols + col] = slot;
    }
    const next: PixelGridParams = { ...g, cells: encodePixelCells(values) };
    if (p.slots !== undefined) next.slots = p.slots;
    return next;
  });
}

function pixelSetParams(state: DesignState, p: P<"pixel.set_params">): ReduceResult {
  return pixelCase(state, p.id, p, (g) => {
    const next: PixelGridParams = { ...g };
    let changed = false;
    if (p.method !== undefined && p.method !== g.method) {
      next.method = p.method;
      changed = true;
    }
    if (p.cellMm !== undefined && p.cellMm !== g.cellMm) {
      next.cellMm = p.cellMm;
      changed = true;
    }
    // A null value removes the setting so that its default applies again.
    const setOrClear = <K extends "satinDirection" | "satinDensityMm" | "satinBleedMm">(
      key: K,
      value: PixelGridParams[K] | undefined,
    ) => {
      if (value === undefined) return;
      if (value === null) {
        if (key in next) {
          delete next[key];
          changed = true;
        }
      } else if (g[key] !== value) {
        next[key] = value;
        changed = true;
      }
    };
    setOrClear("satinDirection", p.satinDirection);
    setOrClear("satinDensityMm", p.satinDensityMm);
    setOrClear("satinBleedMm", p.satinBleedMm);
    if (p.slotOrder === null) {
      if ("slotOrder" in next) {
        delete next.slotOrder;
        changed = true;
      }
    } else if (
      p.slotOrder !== undefined &&
      !(Array.isArray(g.slotOrder) && sameList(g.slotOrder, p.slotOrder))
    ) {
      next.slotOrder = p.slotOrder.slice();
      changed = true;
    }
    return changed ? next : g;
  });
}

// ---------------------------------------------------------------- scene tree
