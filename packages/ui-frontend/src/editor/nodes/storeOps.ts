// Node edits on the document: each is one undo step that replaces the object's outline.
import type { DocumentStore, NodeType, ObjectShape } from "../../document";
import { createAction } from "../../document";
import {
  deleteNode,
  deleteSegmentNodes,
  deleteSelectedNodes,
  deleteSelectedSegments,
  insertNodeAtMiddle,
  openSegments,
  removeHoleContour,
  removeHoleContours,
  setContourClosed,
  setSegmentsType,
  smoothSelection,
  smoothShape,
  type NodeRef,
  type PartRef,
} from "./shapeOps";
import { simplifyShapeParts } from "./simplify";

export interface NodeStoreContext {
  store: DocumentStore;
  isReadOnly: () => boolean;
  onReadOnlyAttempt?: () => void;
}

function editable(ctx: NodeStoreContext, id: string): ObjectShape | null {
  if (ctx.isReadOnly()) {
    ctx.onReadOnlyAttempt?.();
    return null;
  }
  const v = ctx.store.getSnapshot().vectorObjects.find((o) => o.id === id);
  return v && !v.locked ? v.shape : null;
}

/** Writes `shape` as one undo step; false when there is nothing to write. */
export function commitShape(ctx: NodeStoreContext, id: string, shape: ObjectShape | null): boolean {
  if (!shape || !editable(ctx, id)) return false;
  ctx.store.pushUndo();
  ctx.store.dispatch(createAction("vector.update_shape", { id, shape }));
  return true;
}

const edit = (
  ctx: NodeStoreContext,
  id: string,
  f: (s: ObjectShape) => ObjectShape | null,
): boolean => {
  const shape = editable(ctx, id);
  return shape ? commitShape(ctx, id, f(shape)) : false;
};

export function setNodeTypeOf(
  ctx: NodeStoreContext,
  id: string,
  ref: NodeRef,
  nodeType: NodeType,
): boolean {
  return setSelectedNodeTypes(ctx, id, [ref], nodeType);
}

/** One undo step of `vector.update_node_type` per anchor whose type differs. */
export function setSelectedNodeTypes(
  ctx: NodeStoreContext,
  id: string,
  anchors: readonly NodeRef[],
  nodeType: NodeType,
): boolean {
  const shape = editable(ctx, id);
  if (!shape) return false;
  const todo = anchors.filter((a) => {
    const p = shape.contours[a.contour]?.points[a.index];
    return !!p && (p.nodeType ?? "smooth") !== nodeType;
  });
  if (todo.length === 0) return false;
  ctx.store.pushUndo();
  for (const a of todo)
    ctx.store.dispatch(
      createAction("vector.update_node_type", { id, contour: a.contour, index: a.index, nodeType }),
    );
  return true;
}

/** Deletes the node; returns the part to select next, or null when refused. */
export function deleteNodeOf(ctx: NodeStoreContext, id: string, ref: NodeRef): PartRef | null {
  const shape = editable(ctx, id);
  const c = shape?.contours[ref.contour];
  if (!shape || !c) return null;
  if (!commitShape(ctx, id, deleteNode(shape, ref.contour, ref.index))) return null;
  const n = c.points.length;
  const index = ref.index > 0 ? ref.index - 1 : c.closed ? n - 2 : 0;
  return { kind: "anchor", contour: ref.contour, index };
}

export const removeHoleOf = (ctx: NodeStoreContext, id: string, contour: number) =>
  edit(ctx, id, (s) => removeHoleContour(s, contour));
export const fillHolesOf = (ctx: NodeStoreContext, id: string) => edit(ctx, id, removeHoleContours);
export const smoothShapeOf = (ctx: NodeStoreContext, id: string) => edit(ctx, id, smoothShape);
export const toggleClosedOf = (ctx: NodeStoreContext, id: string) =>
  edit(ctx, id, (s) => (s.contours[0] ? setContourClosed(s, 0, !s.contours[0].closed) : null));
export const setSegmentTypeOf = (
  ctx: NodeStoreContext,
  id: string,
  seg: NodeRef,
  type: "line" | "curve",
) => edit(ctx, id, (s) => setSegmentsType(s, [seg], type));
export const insertNodeAtMiddleOf = (ctx: NodeStoreContext, id: string, seg: NodeRef) =>
  edit(ctx, id, (s) => insertNodeAtMiddle(s, seg.contour, seg.index));
export const collapseSegmentOf = (ctx: NodeStoreContext, id: string, seg: NodeRef) =>
  edit(ctx, id, (s) => deleteSegmentNodes(s, seg.contour, seg.index));
export const smoothSelectionOf = (
  ctx: NodeStoreContext,
  id: string,
  anchors: readonly NodeRef[],
  segments: readonly NodeRef[],
) => edit(ctx, id, (s) => smoothSelection(s, anchors, segments));
export const simplifyObjectParts = (
  ctx: NodeStoreContext,
  id: string,
  anchors: readonly NodeRef[],
  segments: readonly NodeRef[],
  toleranceMm?: number,
) => edit(ctx, id, (s) => simplifyShapeParts(s, anchors, segments, { toleranceMm }));
export const openSelectedSegmentsOf = (
  ctx: NodeStoreContext,
  id: string,
  segments: readonly NodeRef[],
) => edit(ctx, id, (s) => openSegments(s, segments));
/** The selected nodes, or (with none selected) the selected segments, deleted all or nothing. */
export const deleteSelectionOf = (
  ctx: NodeStoreContext,
  id: string,
  anchors: readonly NodeRef[],
  segments: readonly NodeRef[],
) =>
  edit(ctx, id, (s) =>
    anchors.length > 0 ? deleteSelectedNodes(s, anchors) : deleteSelectedSegments(s, segments),
  );
export const setSelectedSegmentsTypeOf = (
  ctx: NodeStoreContext,
  id: string,
  segments: readonly NodeRef[],
  type: "line" | "curve",
) => edit(ctx, id, (s) => setSegmentsType(s, segments, type));
