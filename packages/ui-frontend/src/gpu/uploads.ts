// What the GPU view draws of a design: one upload item per sewn block or colour part (ties
// inserted, connector bridges optional, appliqué fabric as triangles) and the reference
// pictures between them.
import type {
  DesignState,
  ObjectShape,
  RefImage,
  StitchVertices,
  Transform2D,
} from "../document/model";
import { flattenContour, nestContours } from "../geometry/paths";
import { splitObjectByColor } from "../scene/colorParts";
import { applyGroupTransforms, resolveSceneVisibility } from "../scene/resolve";
import {
  addConnectorRuns,
  buildSewPlan,
  buildSyncedVertexMap,
  type ConnectionThresholds,
  DEFAULT_CONNECTION_THRESHOLDS,
  inferConnections,
  pixelPartId,
} from "../sewing/plan";
import { getAppliqueFabricColor, isApplique } from "../stitch-settings/accessors";
import type { UploadItem } from "./view";

/** The engine export the fabric triangles need. */
export interface TriangulatingEngine {
  triangulate_region(
    exterior: Float64Array,
    holesFlat: Float64Array,
    holeLengths: Uint32Array,
  ): Float64Array;
}

let engine: TriangulatingEngine | null = null;
let engineLoading: Promise<void> | null = null;
let engineLoader: (() => Promise<TriangulatingEngine>) | null = null;
const engineListeners = new Set<() => void>();

/** Where the render engine comes from (the page's engine module); set once at start-up. */
export function setRenderEngineLoader(load: () => Promise<TriangulatingEngine>): void {
  engineLoader = load;
}

/** Told once the render engine is ready, so that a view uploads the fabric it skipped. */
export function onRenderEngineReady(listener: () => void): () => void {
  engineListeners.add(listener);
  return () => engineListeners.delete(listener);
}

function loadEngineForRender(): void {
  if (engineLoading || !engineLoader) return;
  engineLoading = engineLoader().then(
    (e) => {
      engine = e;
      for (const l of [...engineListeners]) l();
    },
    () => {
      engineLoading = null; // tried again on the next request
    },
  );
}

const triangleCache = new WeakMap<ObjectShape, Float32Array | null>();

/** Fill triangles (x, y corners) of a shape's closed contours, or null while the engine loads. */
export function triangulateShapeCached(shape: ObjectShape): Float32Array | null {
  if (triangleCache.has(shape)) return triangleCache.get(shape)!;
  if (!engine) {
    loadEngineForRender();
    return null;
  }
  const ring = (c: Parameters<typeof flattenContour>[0]) => {
    const pts = flattenContour(c, 1);
    const n = pts.length;
    if (n >= 4 && pts[0] === pts[n - 2] && pts[1] === pts[n - 1]) pts.length = n - 2;
    return pts;
  };
  const parts: Float64Array[] = [];
  for (const region of nestContours(shape.contours.filter((c) => c.closed))) {
    const exterior = ring(region.exterior);
    if (exterior.length < 6) continue;
    const holes = region.holes.map(ring).filter((h) => h.length >= 6);
    parts.push(
      engine.triangulate_region(
        Float64Array.from(exterior),
        Float64Array.from(holes.flat()),
        Uint32Array.from(holes.map((h) => h.length / 2)),
      ),
    );
  }
  const out = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  triangleCache.set(shape, out);
  return out;
}

export interface DesignImageEntry {
  ref: RefImage;
  transform: Transform2D;
  visible: boolean;
  slot: number;
}

export interface UploadOptions {
  includeBridges?: boolean;
  connectionThresholds?: ConnectionThresholds;
  bridgeSpacingMm?: number;
}

/** Thread width of a palette weight: 0.4 mm at weight 40, thinner for higher weights. */
function threadWidthOf(weight: number | undefined): number {
  const w = typeof weight === "number" && weight >= 5 && weight <= 150 ? weight : 40;
  return 0.4 * Math.sqrt(40 / w);
}

export function gpuUploadsForDesignFull(
  state: DesignState,
  options: UploadOptions = {},
): { uploads: UploadItem[]; images: DesignImageEntry[] } {
  const thresholds = options.connectionThresholds ?? DEFAULT_CONNECTION_THRESHOLDS;
  const scene = resolveSceneVisibility(state);
  const tree = state.sceneTree;
  const blocks = new Map(state.blocks.map((b) => [b.id, b]));
  const objects = new Map(state.vectorObjects.map((o) => [o.id, o]));
  const refs = new Map(state.refImages.map((r) => [r.id, r]));
  const uploads: (UploadItem & { bounding_box?: number[] })[] = [];
  const images: DesignImageEntry[] = [];

  for (const id of state.stitchOrder) {
    const ref = refs.get(id);
    if (ref) {
      images.push({
        ref,
        transform: applyGroupTransforms(tree, id, ref.transform, scene.parentMap),
        visible: !scene.hiddenIds.has(id),
        slot: uploads.length,
      });
      continue;
    }
    if (scene.hiddenIds.has(id)) continue;
    const override = scene.overridesByObject.get(id);
    const block = blocks.get(id);
    if (block) {
      if (block.vertices.length < 6) continue;
      uploads.push({
        id,
        visible: true,
        vertices: block.vertices,
        transform: applyGroupTransforms(tree, id, block.transform, scene.parentMap),
        bbox: block.bounding_box,
        color: override?.color ?? block.color,
      });
      continue;
    }
    const obj = objects.get(id);
    if (!obj || !obj.stitchVertices || obj.stitchVertices.length < 6) continue;
    const transform = applyGroupTransforms(tree, id, obj.transform, scene.parentMap);
    const parts = override?.colorMaskedByAncestor ? null : splitObjectByColor(obj, state.palette);
    if (parts && parts.length > 0) {
      for (const part of parts) {
        uploads.push({
          id: pixelPartId(id, part.slot),
          visible: true,
          vertices: part.vertices,
          transform,
          bbox: obj.bounding_box,
          color: part.color,
        });
      }
      continue;
    }
    const item: UploadItem = {
      id,
      visible: true,
      vertices: obj.stitchVertices,
      transform,
      bbox: obj.bounding_box,
      color: override?.color ?? obj.color,
    };
    if (isApplique(obj.fillParams)) {
      const triangles = triangulateShapeCached(obj.shape);
      if (triangles && triangles.length >= 6)
        item.patch = { triangles, color: getAppliqueFabricColor(obj.fillParams) };
    }
    uploads.push(item);
  }

  // Tie-in and tie-off stitches, as the machine file sews them.
  const tied = buildSyncedVertexMap(buildSewPlan(state, scene.hiddenIds, thresholds));
  let items = uploads.map((u) => {
    const v = tied.get(u.id);
    return v ? { ...u, vertices: v as StitchVertices } : u;
  });
  if (options.includeBridges) {
    const connected = inferConnections(
      state,
      state.stitchOrder,
      scene.hiddenIds,
      thresholds,
    ).filter((c) => c.type === "connected");
    items = addConnectorRuns(
      items.map((u) => ({ ...u, bounding_box: u.bbox })),
      connected,
      options.bridgeSpacingMm ?? 2,
    ).map(({ bounding_box, ...u }) => ({ ...u, bbox: bounding_box ?? u.bbox }));
  }
  const widths = new Map<string, number>();
  for (const p of state.palette) {
    const key = p.hex.slice(0, 7).toLowerCase();
    if (!widths.has(key)) widths.set(key, threadWidthOf(p.weight));
  }
  for (const u of items) u.threadWidthMm = widths.get(u.color.slice(0, 7).toLowerCase()) ?? 0.4;
  return { uploads: items, images };
}

export function gpuUploadsForDesign(state: DesignState, options: UploadOptions = {}): UploadItem[] {
  return gpuUploadsForDesignFull(state, options).uploads;
}
