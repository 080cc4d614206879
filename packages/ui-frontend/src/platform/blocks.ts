import type { BlockLike, EncodableBlock } from "./types";

/** The engine's block record: plain lists, optional fields only when set. */
export function toEncodableBlock(block: BlockLike): EncodableBlock {
  const out: EncodableBlock = {
    id: block.id,
    color: block.color,
    vertices: Array.from(block.vertices as ArrayLike<number>),
    transform: Array.from(block.transform),
  };
  if (block.leadConnection !== undefined) out.leadConnection = block.leadConnection;
  if (block.mergedIds && block.mergedIds.length > 0) out.mergedIds = [...block.mergedIds];
  if (block.threadWeight !== undefined) out.threadWeight = block.threadWeight;
  return out;
}

/** A block coming back from the engine's connection pass, in the same form. */
export const fromSyncedBlock = (block: BlockLike): EncodableBlock => toEncodableBlock(block);
