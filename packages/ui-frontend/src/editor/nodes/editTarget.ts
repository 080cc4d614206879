// Which editor the single selected object opens in.
import type { DesignState } from "../../document";

export interface EditTarget {
  id: string;
  kind: "pixels" | "lineArt" | "nodes";
}

/** The edit target of exactly one selected vector object that is not text; else null. */
export function editTargetOf(
  state: DesignState,
  selection: ReadonlySet<string> | readonly string[],
): EditTarget | null {
  const ids = [...selection];
  if (ids.length !== 1) return null;
  const v = state.vectorObjects.find((o) => o.id === ids[0]);
  if (!v) return null;
  const kind = v.shape.parametric?.kind;
  if (kind === "text") return null;
  if (kind === "pixel_grid") return { id: v.id, kind: "pixels" };
  if (kind === "line_art") return { id: v.id, kind: "lineArt" };
  return { id: v.id, kind: "nodes" };
}
