// Splits a selection into line-art drawings and the closed shapes they cut.
import type { DesignState } from "../../document";

const NOT_CUTTABLE = new Set(["text", "satin_column", "line_art", "pixel_grid"]);

/**
 * {drawings, shapes} when the selection holds only line-art objects and unlocked
 * closed shapes, at least one of each; otherwise null.
 */
export function partitionLineArt(
  state: DesignState,
  ids: Iterable<string>,
): { drawings: string[]; shapes: string[] } | null {
  const drawings: string[] = [];
  const shapes: string[] = [];
  const byId = new Map(state.vectorObjects.map((v) => [v.id, v]));
  for (const id of ids) {
    const v = byId.get(id);
    if (!v) return null;
    const kind = v.shape.parametric?.kind;
    if (kind === "line_art") drawings.push(id);
    else if (!v.locked && v.shape.contours[0]?.closed && !(kind && NOT_CUTTABLE.has(kind)))
      shapes.push(id);
    else return null;
  }
  return drawings.length > 0 && shapes.length > 0 ? { drawings, shapes } : null;
}
