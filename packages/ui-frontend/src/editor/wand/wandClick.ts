// A magic-wand click: grow the region, trace it through the engine, choose the thread and add
// the object as one undo step. Shift-clicks extend the object the last click made.
import { createAction } from "../../document/actions";
import type { RefImage } from "../../document/model";
import type { DocumentStore } from "../../document/store";
import { uniqueObjectName } from "../../editing/names";
import type { FillParams } from "../../stitch-settings/fillParams";
import { shapeBounds } from "../tools/draft";
import { defaultParamsForFillType } from "../tools/newObject";
import {
  chooseWandColor,
  growRegion,
  regionAverageHex,
  unionRegions,
  type WandPixels,
  type WandRegion,
} from "./region";
import type { WandStitchMode } from "./settings";
import { traceRegionToShape } from "./traceRegion";
import { AUTO_STITCH_TYPE_THRESHOLDS, classifyObjects } from "../import/placement";

export interface WandClick {
  frame: Pick<RefImage, "id" | "baseWidth" | "baseHeight" | "transform">;
  pixels: WandPixels;
  x: number;
  y: number;
  additive: boolean;
}

export interface WandDeps {
  store: () => DocumentStore;
  isReadOnly: () => boolean;
  onReadOnly: () => void;
  onTooSmall: () => void;
  onFailed: (e: unknown) => void;
  selection: () => readonly string[];
  setSelection: (ids: string[]) => void;
  settings: () => { tolerance: number; stitchMode: WandStitchMode };
  traceMask: (
    mask: Uint8Array,
    width: number,
    height: number,
    paramsJson: string,
  ) => Promise<unknown>;
  regionName: string;
  newId: () => string;
  /** The engine's stitch-type decision, for the "auto" mode; without it auto sews tatami. */
  classify?: (regions: unknown[], paramsJson: string) => Promise<unknown[]>;
}

interface LastWand {
  refId: string;
  region: WandRegion;
  objectIds: string[];
  color: { id: string; hex: string; name: string };
}

function tatamiParams(preset: string): FillParams {
  const base = defaultParamsForFillType("tatami", "wand", preset);
  return { ...base, fillType: "tatami", angle: 15, rowSpacing: 0.25 };
}

export function createMagicWand(deps: WandDeps) {
  let busy = false;
  let last: LastWand | null = null;

  async function onWandClick(click: WandClick): Promise<string[] | null> {
    if (deps.isReadOnly()) {
      deps.onReadOnly();
      return null;
    }
    if (busy) return null;
    busy = true;
    try {
      const store = deps.store();
      const { tolerance, stitchMode } = deps.settings();
      const fresh = growRegion(click.pixels, click.x, click.y, tolerance);
      if (!fresh) return null;
      const sel = deps.selection();
      const existing = new Set(store.getSnapshot().vectorObjects.map((v) => v.id));
      const cont =
        click.additive &&
        last !== null &&
        last.refId === click.frame.id &&
        last.region.imageWidth === click.pixels.width &&
        last.region.imageHeight === click.pixels.height &&
        last.objectIds.length === sel.length &&
        last.objectIds.every((id) => sel.includes(id) && existing.has(id))
          ? last
          : null;
      let region = fresh;
      if (cont) {
        region = unionRegions(cont.region, fresh);
        if (region.count === cont.region.count) return null;
      }
      const rings = await deps.traceMask(
        region.mask,
        region.x1 - region.x0,
        region.y1 - region.y0,
        "{}",
      );
      const shape = traceRegionToShape(rings, region, click.frame, deps.newId);
      if (!shape) {
        deps.onTooSmall();
        return null;
      }
      let auto: FillParams | null = null;
      if (stitchMode === "auto" && deps.classify) {
        try {
          const preset = store.getSnapshot().fabricPresetId;
          const base = { shape, fillParams: tatamiParams(preset) };
          const { objects } = await classifyObjects(
            [base],
            deps.classify,
            AUTO_STITCH_TYPE_THRESHOLDS,
            preset,
          );
          auto = objects[0]?.fillParams ?? null;
        } catch (e) {
          console.warn("magic wand: automatic stitch type failed, keeping tatami:", e);
        }
      }
      if (deps.store() !== store) return null;
      const state = store.getSnapshot();
      let color: LastWand["color"];
      let mint = false;
      if (cont) {
        const kept = state.palette.find((p) => p.id === cont.color.id);
        color = kept ? { id: kept.id, hex: kept.hex, name: kept.name } : cont.color;
        mint = !kept;
      } else {
        const choice = chooseWandColor(regionAverageHex(click.pixels, region), state.palette);
        color = { id: choice.entry.id, hex: choice.entry.hex, name: choice.entry.name };
        mint = choice.kind === "mint";
      }
      const fillParams: FillParams =
        stitchMode === "satin"
          ? defaultParamsForFillType("satin", "wand", state.fabricPresetId)
          : (auto ?? tatamiParams(state.fabricPresetId));
      const id = "vec-" + deps.newId();
      store.pushUndo();
      if (mint) store.dispatch(createAction("palette.add", { color }));
      if (cont) store.dispatch(createAction("vector.delete", { ids: cont.objectIds }));
      store.dispatch(
        createAction("vector.add", {
          id,
          shape,
          color: color.hex,
          color_name: color.name,
          fillParams,
          transform: [1, 0, 0, 1, 0, 0],
          bounding_box: shapeBounds(shape)!,
          visible: true,
          locked: false,
          customName: uniqueObjectName(store.getSnapshot(), deps.regionName),
        }),
      );
      last = { refId: click.frame.id, region, objectIds: [id], color };
      deps.setSelection([id]);
      return [id];
    } catch (e) {
      deps.onFailed(e);
      return null;
    } finally {
      busy = false;
    }
  }

  return { onWandClick, isBusy: () => busy };
}
