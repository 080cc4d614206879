import type { BlockLike, EncodableBlock } from "./types";

/**
 * The engine's block record: vertices as a Float64Array copy of their own (the worker pool
 * transfers that buffer, so the caller's array stays usable), optional fields only when set.
 * Null optional fields count as unset.
 */
export function toEncodableBlock(block: BlockLike): EncodableBlock {
  const v = block.vertices as ArrayLike<number>;
  const out: EncodableBlock = {
    id: block.id,
    color: block.color,
    vertices: v instanceof Float64Array ? v.slice() : Float64Array.from(v),
    transform: Array.from(block.transform),
  };
  if (block.leadConnection != null) out.leadConnection = block.leadConnection;
  if (block.mergedIds && block.mergedIds.length > 0) out.mergedIds = [...block.mergedIds];
  if (block.threadWeight != null) out.threadWeight = block.threadWeight;
  return out;
}

/**
 * A block answered by the engine's connection pass. Its vertices arrived in a buffer of their
 * own, so a Float64Array is kept as it is; anything else is converted as above.
 */
export function fromSyncedBlock(block: BlockLike): EncodableBlock {
  if (!(block.vertices instanceof Float64Array)) return toEncodableBlock(block);
  const out = toEncodableBlock({ ...block, vertices: [] });
  out.vertices = block.vertices;
  return out;
}
