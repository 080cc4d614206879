// The inspector's edit-mode panels bound to the edit session. The node panel's capabilities
// come from the picked parts and every button runs the store operation of the same meaning
// (one undo step); the stitch-edit panel shows the vertex picked on the canvas.
import type { DocumentStore } from "../../document";
import { NodePanel, type NodeOps } from "../../inspector/editPanels/NodePanel";
import { StitchEditPanel } from "../../inspector/editPanels/StitchEditPanel";
import { useStoreSnapshot } from "../../panels/useStoreSnapshot";
import { useSessionParts, useSessionVertex, type EditSession } from "./session";
import type { PartRef } from "./shapeOps";
import { defaultSimplifyTolerance, simplifyShapeParts } from "./simplify";
import { nodeEditState } from "./state";
import {
  collapseSegmentOf,
  deleteNodeOf,
  deleteSelectionOf,
  fillHolesOf,
  insertNodeAtMiddleOf,
  openSelectedSegmentsOf,
  removeHoleOf,
  setSegmentTypeOf,
  setSelectedNodeTypes,
  setSelectedSegmentsTypeOf,
  simplifyObjectParts,
  smoothSelectionOf,
  smoothShapeOf,
  toggleClosedOf,
  type NodeStoreContext,
} from "./storeOps";

export interface NodePanelHostProps {
  store: DocumentStore;
  objectId: string;
  session: EditSession;
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  touch?: boolean;
  /** The essentials bar's compact form. */
  bar?: boolean;
}

export function NodePanelHost(p: NodePanelHostProps) {
  const state = useStoreSnapshot(p.store);
  const parts = useSessionParts(p.session);
  const obj = state.vectorObjects.find((o) => o.id === p.objectId);
  if (!obj) return null;
  const active: PartRef | null = parts[parts.length - 1] ?? null;
  const caps = nodeEditState(state, p.objectId, active, parts);
  const anchors = parts.filter((s) => s.kind === "anchor");
  const segments = parts.filter((s) => s.kind === "segment");
  const ctx: NodeStoreContext = {
    store: p.store,
    isReadOnly: () => p.isReadOnly,
    onReadOnlyAttempt: p.onReadOnlyAttempt,
  };
  const id = p.objectId;
  const select = (next: PartRef[]) => p.session.setParts(next);
  /** Runs an edit; on success the picked parts become `after` (indices may have shifted). */
  const then = (done: boolean, after: PartRef[] = []) => {
    if (done) select(after);
  };
  const multi = caps.view === "multi";
  const ops: NodeOps = {
    setNodeType: (type) =>
      setSelectedNodeTypes(ctx, id, multi ? anchors : active ? [active] : [], type),
    setSegmentType: (type) =>
      multi
        ? setSelectedSegmentsTypeOf(ctx, id, segments, type)
        : active && setSegmentTypeOf(ctx, id, active, type),
    insertMidpoint: () =>
      active &&
      then(insertNodeAtMiddleOf(ctx, id, active), [
        { kind: "anchor", contour: active.contour, index: active.index + 1 },
      ]),
    smoothSegment: () => active && smoothSelectionOf(ctx, id, [], [active]),
    smoothSelection: () => smoothSelectionOf(ctx, id, anchors, segments),
    smoothCurve: () => smoothShapeOf(ctx, id),
    deleteNode: () => {
      const next = active ? deleteNodeOf(ctx, id, active) : null;
      if (next) select([next]);
    },
    deleteSegment: () => active && then(collapseSegmentOf(ctx, id, active)),
    deleteSelection: () => then(deleteSelectionOf(ctx, id, anchors, segments)),
    deleteAndOpen: () =>
      then(openSelectedSegmentsOf(ctx, id, multi ? segments : active ? [active] : [])),
    removeHole: () => active && then(removeHoleOf(ctx, id, active.contour)),
    fillHoles: () => then(fillHolesOf(ctx, id)),
    toggleClosed: () => toggleClosedOf(ctx, id),
    simplify: (mm) => then(simplifyObjectParts(ctx, id, anchors, segments, mm)),
  };
  return (
    <NodePanel
      caps={caps}
      ops={ops}
      isReadOnly={p.isReadOnly}
      onReadOnlyAttempt={p.onReadOnlyAttempt}
      defaultTolerance={defaultSimplifyTolerance(obj.shape, anchors, segments)}
      simplifyChanges={(mm) =>
        simplifyShapeParts(obj.shape, anchors, segments, { toleranceMm: mm }) !== null
      }
      touch={p.touch}
      bar={p.bar}
    />
  );
}

export function StitchEditPanelHost(p: {
  store: DocumentStore;
  blockId: string;
  session: EditSession;
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  onSplit: (newId: string) => void;
}) {
  const vertex = useSessionVertex(p.session);
  return (
    <StitchEditPanel
      store={p.store}
      blockId={p.blockId}
      vertexIndex={vertex}
      isReadOnly={p.isReadOnly}
      onReadOnlyAttempt={p.onReadOnlyAttempt}
      onSplit={p.onSplit}
    />
  );
}
