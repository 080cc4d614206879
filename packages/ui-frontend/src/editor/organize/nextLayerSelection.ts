// Click selection in list panels: plain, additive (Cmd/Ctrl) and range (Shift) clicks.
export interface LayerClick {
  current: readonly string[];
  orderedIds: readonly string[];
  anchorId: string | null;
  clickedId: string;
  additive: boolean;
  range: boolean;
}

export function nextLayerSelection(c: LayerClick): { selection: string[]; anchorId: string | null } {
  if (c.range && c.anchorId) {
    const a = c.orderedIds.indexOf(c.anchorId);
    const b = c.orderedIds.indexOf(c.clickedId);
    const span = a < 0 || b < 0 ? [c.clickedId] : c.orderedIds.slice(Math.min(a, b), Math.max(a, b) + 1);
    const selection = c.additive ? [...new Set([...c.current, ...span])] : [...span];
    return { selection, anchorId: c.anchorId };
  }
  if (c.additive) {
    const has = c.current.includes(c.clickedId);
    return {
      selection: has ? c.current.filter((id) => id !== c.clickedId) : [...c.current, c.clickedId],
      anchorId: c.clickedId,
    };
  }
  return { selection: [c.clickedId], anchorId: c.clickedId };
}
