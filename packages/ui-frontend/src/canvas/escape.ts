// What Escape cancels: the first active thing in this order, else a non-empty selection.
export const ESCAPE_ORDER = [
  "nodeTransform",
  "nodeMarquee",
  "penDraft",
  "shapeGesture",
  "satinDraft",
  "stitchDraft",
  "lasso",
  "freehandDraft",
  "guideDraw",
  "knifeDraft",
  "satinGuideDraft",
  "fillAngleDraft",
  "guideEdit",
  "entryExitDrag",
  "anchorDrag",
  "transformGesture",
  "editMode",
] as const;

export type EscapeTarget = (typeof ESCAPE_ORDER)[number] | "selection";

export function escapeTarget(active: ReadonlySet<string>, hasSelection: boolean): EscapeTarget | null {
  for (const item of ESCAPE_ORDER) if (active.has(item)) return item;
  return hasSelection ? "selection" : null;
}
