import { DEFAULT_TIE_PARAMS, type DesignState, type TieParams } from "../document/model";
import type { EncodableBlock, Platform } from "../platform/types";
import { FORMAT_PLACEMENT, isExportFormat } from "../output/export/formats";
import { resolveSceneVisibility } from "../scene/resolve";
import { applySyncedVertices, buildSewPlan, objectIdOfPart, type SewItem } from "./plan";

export interface SyncSettings {
  connectThresholdMm: number;
  trimThresholdMm: number;
  connectRunLengthMm: number;
}

export const DEFAULT_SYNC_SETTINGS: Readonly<SyncSettings> = Object.freeze({
  connectThresholdMm: 3,
  trimThresholdMm: 10,
  connectRunLengthMm: 2,
});

/**
 * The final sewing blocks of a design in sewing order: the sew plan of the
 * visible objects, joined by the engine where connected, with ties laid in.
 */
export async function buildSyncedBlocks(
  state: DesignState,
  platform: Pick<Platform, "syncAllVertices">,
  settings: SyncSettings = DEFAULT_SYNC_SETTINGS,
): Promise<EncodableBlock[]> {
  const { hiddenIds } = resolveSceneVisibility(state);
  const plan = buildSewPlan(state, hiddenIds, {
    connectMm: settings.connectThresholdMm,
    trimMm: settings.trimThresholdMm,
  });
  if (plan.length === 0) return [];
  const synced = await platform.syncAllVertices(plan, {
    thresholdMm: settings.connectThresholdMm,
    spacingMm: settings.connectRunLengthMm,
    connectionOverrides: state.connectionOverrides,
  });
  const tiesOf = new Map<string, TieParams | undefined>();
  for (const it of plan) tiesOf.set(it.id, it.tieParams);
  const items: (SewItem & { block: EncodableBlock })[] = synced.map((b) => {
    const own = tiesOf.get(b.id);
    const lastMerged = b.mergedIds?.length ? tiesOf.get(b.mergedIds[b.mergedIds.length - 1]) : own;
    const item: SewItem & { block: EncodableBlock } = {
      id: b.id,
      color: b.color,
      vertices: b.vertices,
      transform: b.transform,
      block: b,
    };
    if (b.leadConnection !== undefined) item.leadConnection = b.leadConnection;
    if (own !== undefined || lastMerged !== undefined) {
      item.tieParams = {
        tieIn: (own ?? DEFAULT_TIE_PARAMS).tieIn,
        tieOff: (lastMerged ?? DEFAULT_TIE_PARAMS).tieOff,
      };
    }
    return item;
  });
  return applySyncedVertices(items).map((it) =>
    it.vertices === it.block.vertices
      ? it.block
      : {
          ...it.block,
          vertices:
            it.vertices instanceof Float64Array
              ? it.vertices
              : Float64Array.from(it.vertices as ArrayLike<number>),
        },
  );
}

/** Ids of the objects a synced block sews (colour parts map to their object). */
export function objectIdsOfBlock(block: EncodableBlock): string[] {
  return [block.id, ...(block.mergedIds ?? [])].map(objectIdOfPart);
}

/**
 * A machine file of the blocks (text for the text formats). Formats whose
 * machines expect it are always centred; PES is written as version 6 unless
 * asked otherwise.
 */
export async function encodeMachineFile(
  platform: Pick<Platform, "encodePattern">,
  blocks: readonly EncodableBlock[],
  format: string,
  pesOptions?: { version: "v1" | "v6" },
  centerInHoop = false,
): Promise<Uint8Array | string> {
  const f = format.toLowerCase();
  const options: Record<string, unknown> = {};
  if (f === "pes") options.pes = pesOptions ?? { version: "v6" };
  if (centerInHoop || (isExportFormat(f) && FORMAT_PLACEMENT[f] === "centerDesign")) {
    options.placement = "centerDesign";
  }
  return Object.keys(options).length > 0
    ? platform.encodePattern(blocks, format, options)
    : platform.encodePattern(blocks, format);
}
