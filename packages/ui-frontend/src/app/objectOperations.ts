// The root's object operations around the editing services: which objects they take, the undo
// step they make, what they select afterwards and the toast they leave. Plain functions over the
// store, so every rule runs in unit tests.
import { createAction, type ActionRecord } from "../document/actions";
import {
  VertexType,
  type Contour,
  type DesignState,
  type PathNode,
  type StitchBlock,
  type VectorObject,
} from "../document/model";
import type { DocumentStore } from "../document/store";
import { canReverseDirection } from "../editor/commands/operations";
import { addToGroup } from "../editor/organize/settings";
import { selectionBounds, worldMatrix } from "../editor/selection";
import { collectSelectionItems } from "../editor/selection/targets";
import { translateItems } from "../editor/transforms/ops";
import { invertTransform, transformPoint } from "../geometry/transforms";
import { setCurrentPaletteColor } from "../palette/commands";

export interface OperationContext {
  store: DocumentStore;
  selection: readonly string[];
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  setSelection: (ids: string[]) => void;
  toast: (text: string, level?: "info" | "success" | "error") => void;
  t: (key: string, params?: Record<string, unknown>) => string;
}

/** Centres the selection's world box on the hoop (hoops are centred on the origin). */
export function runCenterOnHoop(c: OperationContext): boolean {
  if (c.isReadOnly) return false;
  const state = c.store.getSnapshot();
  const selection = new Set(c.selection);
  const box = selectionBounds(state, selection);
  if (!box) return false;
  const dx = -(box[0] + box[2]) / 2;
  const dy = -(box[1] + box[3]) / 2;
  // Sub-micrometre offsets are rounding noise, not a move worth an undo step.
  if (Math.abs(dx) < 1e-6 && Math.abs(dy) < 1e-6) return false;
  const moved = translateItems({
    store: c.store,
    items: collectSelectionItems(state, selection),
    dx,
    dy,
  });
  if (moved) c.toast(c.t("app.centeredOnHoop"));
  return moved;
}

function reversedNode(n: PathNode): PathNode {
  const out: PathNode = { ...n };
  // Walking the other way swaps which handle leads into the node.
  delete out.handleIn;
  delete out.handleOut;
  delete out.handleInStash;
  delete out.handleOutStash;
  if (n.handleOut) out.handleIn = n.handleOut;
  if (n.handleIn) out.handleOut = n.handleIn;
  if (n.handleOutStash) out.handleInStash = n.handleOutStash;
  if (n.handleInStash) out.handleOutStash = n.handleInStash;
  return out;
}

export function reverseContour(c: Contour): Contour {
  const points = c.points.slice().reverse().map(reversedNode);
  const out: Contour = { ...c, points };
  if (c.stitchAnchors) {
    const last = c.points.length - 1;
    out.stitchAnchors = c.stitchAnchors.map((i) => last - i).reverse();
  }
  return out;
}

/** The shape sewn the other way: every contour backwards; a satin column also flips its rungs. */
export function reversedShape(v: VectorObject): VectorObject["shape"] {
  const p = v.shape.parametric;
  const contours = v.shape.contours.map(reverseContour);
  if (p?.kind !== "satin_column") return { ...v.shape, contours };
  // The rails keep their sides; only the order along them turns around.
  const parametric = { ...p, rungs: p.rungs.slice().reverse() };
  for (const key of ["insetOverrides", "densityOverrides"] as const)
    if (p[key]) parametric[key] = p[key]!.slice().reverse();
  return { ...v.shape, contours, parametric };
}

/** Reverses the one selected vector object; nothing for any other selection. */
export function runReverseDirection(c: OperationContext): boolean {
  if (c.isReadOnly || c.selection.length !== 1) return false;
  const v = c.store.getSnapshot().vectorObjects.find((o) => o.id === c.selection[0]);
  if (!v || v.locked || !canReverseDirection(v)) return false;
  c.store.pushUndo();
  c.store.dispatch(
    createAction("vector.update_shape", { id: v.id, shape: reversedShape(v) } as never),
  );
  c.toast(c.t("app.reversedDirection"));
  return true;
}

/** Selected blocks in sewing order. */
function selectedBlocks(state: DesignState, selection: readonly string[]): StitchBlock[] {
  const wanted = new Set(selection);
  const rank = new Map(state.stitchOrder.map((id, i) => [id, i]));
  return state.blocks
    .filter((b) => wanted.has(b.id) && !b.locked)
    .sort((a, b) => (rank.get(a.id) ?? 0) - (rank.get(b.id) ?? 0));
}

/**
 * Joins the selected blocks into the first one in sewing order. Between two blocks a gap up to the
 * connect threshold is sewn straight, up to the trim threshold jumped, and beyond it trimmed first.
 * Answers the kept block's id.
 */
export function joinBlocks(
  store: DocumentStore,
  selection: readonly string[],
  thresholds: { connectMm: number; trimMm: number },
): string | null {
  const state = store.getSnapshot();
  const blocks = selectedBlocks(state, selection);
  if (blocks.length < 2) return null;
  const kept = blocks[0];
  const toKept = invertTransform(worldMatrix(state, kept.id, kept.transform));
  const out: number[] = [];
  let last: { x: number; y: number } | null = null;
  for (const b of blocks) {
    const world = worldMatrix(state, b.id, b.transform);
    const v = b.vertices;
    for (let i = 0; i + 2 < v.length; i += 3) {
      const w = transformPoint(world, v[i], v[i + 1]);
      const p = transformPoint(toKept, w.x, w.y);
      let type = v[i + 2];
      if (i === 0 && last) {
        const gap = Math.hypot(p.x - last.x, p.y - last.y);
        if (gap > thresholds.trimMm) out.push(last.x, last.y, VertexType.Trim);
        if (gap > thresholds.connectMm) type = VertexType.Jump;
      }
      out.push(p.x, p.y, type);
      last = p;
    }
  }
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  for (let i = 0; i + 2 < out.length; i += 3) {
    minX = Math.min(minX, out[i]);
    maxX = Math.max(maxX, out[i]);
    minY = Math.min(minY, out[i + 1]);
    maxY = Math.max(maxY, out[i + 1]);
  }
  const actions: ActionRecord[] = [
    createAction("block.update_vertices", {
      id: kept.id,
      vertices: out,
      bounding_box: [minX, minY, maxX, maxY],
    } as never),
    createAction("block.delete", { ids: blocks.slice(1).map((b) => b.id) } as never),
  ];
  store.pushUndo();
  for (const a of actions) store.dispatch(a);
  return kept.id;
}

export function runJoinBlocks(
  c: OperationContext,
  thresholds: { connectMm: number; trimMm: number },
): boolean {
  if (c.isReadOnly) return false;
  const kept = joinBlocks(c.store, c.selection, thresholds);
  if (!kept) return false;
  c.setSelection([kept]);
  c.toast(c.t("app.joinedBlocks"));
  return true;
}

/** Adds the selection to the picked group; a group already holding all of it is left alone. */
export function runAddToGroup(c: OperationContext, folderId: string): boolean {
  if (c.isReadOnly) {
    c.onReadOnlyAttempt();
    return false;
  }
  const ctx = { store: c.store, isReadOnly: () => false, onReadOnlyAttempt: c.onReadOnlyAttempt };
  if (addToGroup(ctx, folderId, c.selection) === 0) return false;
  const name = c.store.getSnapshot().sceneTree.folders[folderId]?.name ?? "";
  c.toast(c.t("app.addedToGroup", { name }));
  return true;
}

/** Palette entry n (from 0) becomes the current colour and recolours the selection. */
export function pickPaletteColor(c: OperationContext, n: number): boolean {
  const entry = c.store.getSnapshot().palette[n];
  if (!entry) return false;
  if (c.isReadOnly) {
    c.onReadOnlyAttempt();
    return false;
  }
  return setCurrentPaletteColor(
    {
      store: c.store,
      isReadOnly: () => false,
      onReadOnlyAttempt: c.onReadOnlyAttempt,
      getSelection: () => c.selection,
    },
    entry.id,
  );
}
