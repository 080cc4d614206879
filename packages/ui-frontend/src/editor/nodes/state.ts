// What node-edit mode can do with the current object and selection (the inspector's switches).
import type { DesignState, NodeType, ObjectShape } from "../../document";
import { isLineSegment, nextIndex, segmentCount } from "./geometry";
import {
  canDeleteAll,
  holeIndices,
  isRawPath,
  minNodes,
  openSegments,
  satinOf,
  smoothSelection,
  type PartRef,
} from "./shapeOps";
import { simplifyShapeParts } from "./simplify";

export interface NodeEditState {
  view: "multi" | "curve" | "segment" | "node";
  exists: boolean;
  nodeCount: number;
  isRawPath: boolean;
  curveClosed: boolean;
  hasCloseTarget: boolean;
  canToggleClosed: boolean;
  canSmooth: boolean;
  canSimplify: boolean;
  canFillHoles: boolean;
  nodeType: NodeType | null;
  canDeleteNode: boolean;
  segmentType: "line" | "curve" | null;
  canDeleteSeg: boolean;
  canOpenSeg: boolean;
  isSatinColumn: boolean;
  onHole: boolean;
  selectedNodeCount: number;
  selectedSegmentCount: number;
  selectionNodeType: NodeType | null;
  selectionSegmentType: "line" | "curve" | null;
  canSmoothSelection: boolean;
  canSimplifySelection: boolean;
  canDeleteSelection: boolean;
  canOpenSelection: boolean;
}

const MISSING: NodeEditState = {
  view: "curve",
  exists: false,
  nodeCount: 0,
  isRawPath: false,
  curveClosed: false,
  hasCloseTarget: false,
  canToggleClosed: false,
  canSmooth: false,
  canSimplify: false,
  canFillHoles: false,
  nodeType: null,
  canDeleteNode: false,
  segmentType: null,
  canDeleteSeg: false,
  canOpenSeg: false,
  isSatinColumn: false,
  onHole: false,
  selectedNodeCount: 0,
  selectedSegmentCount: 0,
  selectionNodeType: null,
  selectionSegmentType: null,
  canSmoothSelection: false,
  canSimplifySelection: false,
  canDeleteSelection: false,
  canOpenSelection: false,
};

// Whole-shape answers depend only on the shape record, which edits always replace.
const simplifyCache = new WeakMap<ObjectShape, boolean>();
const holeCache = new WeakMap<ObjectShape, number[]>();
function cached<T>(map: WeakMap<ObjectShape, T>, shape: ObjectShape, f: () => T): T {
  let v = map.get(shape);
  if (v === undefined) {
    v = f();
    map.set(shape, v);
  }
  return v;
}

const common = <T>(xs: T[]): T | null =>
  xs.length > 0 && xs.every((x) => x === xs[0]) ? xs[0] : null;

export function nodeEditState(
  state: DesignState,
  objectId: string,
  activePart: PartRef | null,
  selectedParts: readonly PartRef[],
): NodeEditState {
  const v = state.vectorObjects.find((o) => o.id === objectId);
  if (!v) return { ...MISSING };
  const shape = v.shape;
  const raw = isRawPath(shape);
  const satin = !!satinOf(shape);
  const first = shape.contours[0];
  const nodeCount = shape.contours.reduce((s, c) => s + c.points.length, 0);
  const view: NodeEditState["view"] =
    selectedParts.length > 1
      ? "multi"
      : !activePart
        ? "curve"
        : activePart.kind === "segment"
          ? "segment"
          : "node";
  const anchors = selectedParts.filter((p) => p.kind === "anchor");
  const segments = selectedParts.filter((p) => p.kind === "segment");
  const holes = cached(holeCache, shape, () => holeIndices(shape));

  const activeContour = activePart ? shape.contours[activePart.contour] : undefined;
  const activeNode =
    activePart && activePart.kind !== "segment"
      ? activeContour?.points[activePart.index]
      : undefined;
  const activeSeg =
    activePart?.kind === "segment" &&
    activeContour &&
    activePart.index < segmentCount(activeContour)
      ? activePart
      : null;
  const segType = (ci: number, i: number): "line" | "curve" => {
    const c = shape.contours[ci];
    return isLineSegment(c.points[i], c.points[nextIndex(c, i)]) ? "line" : "curve";
  };
  const aboveMin = (ci: number) => {
    const c = shape.contours[ci];
    return !!c && c.points.length > minNodes(c);
  };
  const satinAboveMin = () => shape.contours.every((_, ci) => aboveMin(ci));
  const canRemoveAt = (ci: number) => (satin ? satinAboveMin() : aboveMin(ci));

  const validSegments = segments.filter((s) => {
    const c = shape.contours[s.contour];
    return !!c && s.index < segmentCount(c);
  });
  const nodeTypes = anchors
    .map((a) => shape.contours[a.contour]?.points[a.index])
    .filter((p) => !!p)
    .map((p) => p!.nodeType ?? "smooth");

  return {
    view,
    exists: true,
    nodeCount,
    isRawPath: raw,
    curveClosed: raw && !!first?.closed,
    hasCloseTarget: raw && !!first,
    canToggleClosed: raw && !!first && (first.closed || first.points.length >= 3),
    canSmooth: raw && shape.contours.some((c) => c.points.length >= 2),
    canSimplify:
      view === "curve" &&
      raw &&
      cached(simplifyCache, shape, () => simplifyShapeParts(shape, [], []) !== null),
    canFillHoles: holes.length > 0,
    nodeType: activeNode ? (activeNode.nodeType ?? "smooth") : null,
    canDeleteNode:
      !!activeNode && activePart!.kind === "anchor" && canRemoveAt(activePart!.contour),
    segmentType: activeSeg ? segType(activeSeg.contour, activeSeg.index) : null,
    canDeleteSeg: !!activeSeg && canRemoveAt(activeSeg.contour),
    canOpenSeg: !!activeSeg && !satin,
    isSatinColumn: satin,
    onHole: !!activePart && holes.includes(activePart.contour),
    selectedNodeCount: anchors.length,
    selectedSegmentCount: segments.length,
    selectionNodeType: common(nodeTypes),
    selectionSegmentType: common(validSegments.map((s) => segType(s.contour, s.index))),
    canSmoothSelection:
      (raw || satin) &&
      selectedParts.length > 0 &&
      smoothSelection(shape, anchors, segments) !== null,
    canSimplifySelection:
      view === "multi" && raw && simplifyShapeParts(shape, anchors, segments) !== null,
    canDeleteSelection:
      anchors.length > 0
        ? canDeleteAll(shape, anchors, false)
        : canDeleteAll(shape, segments, true),
    canOpenSelection:
      view === "multi" && segments.length > 0 && openSegments(shape, segments) !== null,
  };
}
