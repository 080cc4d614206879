import type { DesignState } from "../../document/model";
import { objectColors } from "../../files/importPattern";
import type { ExportFormat } from "./formats";

/**
 * The PEC and JEF warning: those encoders pick the nearest palette thread by
 * RGB for every colour the design sews without a thread-catalog mapping.
 */
export function unmappedColorWarnings(state: DesignState, format: ExportFormat): string[] {
  if (format !== "pec" && format !== "jef") return [];
  const mapped = new Set([...state.catalogMappings.values()].map((m) => m.hex.toLowerCase()));
  const sewn = new Set<string>();
  for (const b of state.blocks) sewn.add(b.color.toLowerCase());
  for (const v of state.vectorObjects)
    for (const c of objectColors(v, state.palette)) sewn.add(c.toLowerCase());
  const n = [...sewn].filter((c) => !mapped.has(c)).length;
  if (n === 0) return [];
  return [
    `${n} color${n === 1 ? " has" : "s have"} no thread-catalog mapping — the encoder will pick nearest-RGB on export. Open Design palettes → Match thread to lock in catalog codes.`,
  ];
}
