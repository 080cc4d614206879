// The 2D scene painter: one frame of the design canvas into a 2D context. It never changes
// the document. The design layer (background, grid, objects, sewing overlays) can be kept
// as a bitmap so that hover, marquee and draft changes repaint only the overlays.
import type { DesignState, Guide, Point, RefImage, StitchVertices, Transform2D, VectorObject } from "../document";
import { flattenContour } from "../geometry/paths";
import { multiplyTransforms } from "../geometry/transforms";
import { applyGroupTransforms, type SceneResolution } from "../scene/resolve";
import { boundsOverlap, guideCorners, guideHandles, guideLocalToWorld, guideHalfSize, transformBounds, transformHandles, type Box, type GuideLine } from "../editor/selection";
import { lengthLabel, niceGridStep, penetrationMarkerColors, rulerLabel, sizeLabel, stitchStats, stitchSubpaths, type RulerUnit, type StitchStats } from "./rules";
import type { CanvasTheme } from "./theme";
import type { SatinGuidesOverlay } from "./satinGuides";
import { inferConnections, visibleConnectors, type Connection, type ConnectionThresholds } from "../sewing/plan";
import { paintConnectors, paintEntryExitMarkers } from "./sewingOverlays";
import { paintFreehandOverlay } from "./freehandOverlay";
import type { FreehandOverlay } from "../editor/tools/freehand";
import { visibleWorldRect, type ViewState } from "./view";
import { paintVectorPreview as paintObjectPreview } from "./vectorPreview";
import { SewnLayer } from "./sewnLayer";

export type RenderMode = "vector" | "stitch" | "realistic";
export type Ctx2D = CanvasRenderingContext2D;

export interface Hoop {
  widthMm: number;
  heightMm: number;
  shape: "rect" | "oval";
}

/** Per-canvas caches, dropped per object id when the store reports it changed. */
export class PathCache {
  readonly shapes = new Map<string, number[][]>();
  readonly stitches = new Map<string, number[][]>();
  readonly stats = new Map<string, StitchStats>();
  /** Stitch paths as Path2D objects, so a repaint strokes them without walking the points. */
  readonly stitchPath2d = new Map<string, Path2D>();
  invalidate(ids: Iterable<string>): void {
    for (const raw of ids) {
      const id = raw.includes("#px") ? raw.slice(0, raw.indexOf("#px")) : raw;
      for (const map of [this.shapes, this.stitches, this.stats, this.stitchPath2d])
        for (const key of [...map.keys()]) if (key === id || key.startsWith(id + "#px")) map.delete(key);
    }
  }
  clear(): void {
    this.shapes.clear();
    this.stitches.clear();
    this.stats.clear();
    this.stitchPath2d.clear();
  }
}

export interface ShapeGesture {
  kind: "rect" | "ellipse" | "polygon" | "star";
  box: { x: number; y: number; width: number; height: number };
  /** The outline of a polygon or star. */
  corners?: readonly { x: number; y: number }[];
}

export interface Overlays {
  marquee?: { box: Box; subtract: boolean } | null;
  lasso?: { trail: readonly { x: number; y: number }[]; subtract: boolean } | null;
  /** The freehand tool's strokes, the stroke being drawn and the close-loop hint. */
  freehand?: FreehandOverlay | null;
  /** The fill-angle tool's drag. */
  fillAngle?: { startMm: Point; endMm: Point; angleDeg: number; snapped: boolean } | null;
  /** Satin direction guides of the selected inner satin, and the one being drawn. */
  satinGuides?: SatinGuidesOverlay | null;
  /** The guide being drawn with the ruler or a guide tool. */
  guidePreview?: Guide | null;
  /** A selected guide while its handles or body are dragged: drawn in place of the stored one. */
  guideEdit?: Guide | null;
  shapeGesture?: ShapeGesture | null;
  smartGuides?: readonly GuideLine[] | null;
  scaleLabel?: boolean;
}

export interface Frame {
  state: DesignState;
  stitchOrder: readonly string[];
  viewport: ViewState;
  theme: CanvasTheme;
  renderMode: RenderMode;
  cache: PathCache;
  selection: ReadonlySet<string>;
  hoverIds: ReadonlySet<string>;
  scene: SceneResolution;
  preview: { matrix: Transform2D; ids: ReadonlySet<string> } | null;
  limits: ReadonlyMap<string, number> | null;
  show: { grid: boolean; axes: boolean; rulers: boolean; guides: boolean; points: boolean; jumps?: boolean; trims?: boolean };
  /** Connectors and entry/exit markers outside stitch mode as well. */
  stitchMarkersEveryView?: boolean;
  /** The sew-out player is running: sewing overlays are left out. */
  playerRunning?: boolean;
  /** Object id → contour ids the line-pick tool dropped (drawn faint in vector mode). */
  lineDropped?: ReadonlyMap<string, ReadonlySet<string>>;
  /** World position of the sew-out's current stitch, drawn as the needle (when shown). */
  needle?: Point | null;
  connectionThresholds?: ConnectionThresholds;
  /** What the GPU layer underneath draws: stitches, the realistic view, reference pictures. */
  gpu: { stitch: boolean; realistic: boolean; refImages?: boolean };
  /** The decoded bitmap of a reference picture's asset path; pictures without one are skipped. */
  pictureBitmap?: (assetPath: string) => CanvasImageSource | null;
  /** Changes whenever the picture registry changes, so the cached design layer is redrawn. */
  pictureVersion?: number;
  hoop: Hoop | null;
  rulerUnit: RulerUnit;
  overlays: Overlays;
  /** Keeps the design layer as a bitmap between frames whose design inputs are the same. */
  designLayer?: DesignLayerCache | null;
}

const loggedFailures = new Set<string>();
function logOnce(id: string, err: unknown): void {
  if (loggedFailures.has(id)) return;
  loggedFailures.add(id);
  console.warn(`[canvas] skipped ${id}:`, err);
}

function setWorld(ctx: Ctx2D, v: ViewState): void {
  ctx.setTransform(v.dpr, 0, 0, v.dpr, 0, 0);
  ctx.translate(v.width / 2, v.height / 2);
  ctx.scale(v.zoom, -v.zoom);
  ctx.translate(-v.centerX, -v.centerY);
}

function setScreen(ctx: Ctx2D, v: ViewState): void {
  ctx.setTransform(v.dpr, 0, 0, v.dpr, 0, 0);
}

/** Paints one frame. Never throws: a failing object is skipped and logged once. */
export function paintScene(ctx: Ctx2D, f: Frame): void {
  try {
    paintFrame(ctx, f);
  } catch (err) {
    logOnce("<frame>", err);
  }
}

function paintFrame(ctx: Ctx2D, f: Frame): void {
  const v = f.viewport;
  if (!(v.width > 0 && v.height > 0 && v.zoom > 0)) return;
  setScreen(ctx, v);
  if (f.renderMode === "realistic" && !f.gpu.realistic) {
    ctx.clearRect(0, 0, v.width, v.height);
    return;
  }
  paintDesignLayer(ctx, f);
  ctx.save();
  setWorld(ctx, v);
  paintOverlays(ctx, f);
  paintHoop(ctx, f);
  if (f.show.guides) paintGuides(ctx, f);
  if (f.overlays?.fillAngle) paintFillAngle(ctx, f, f.overlays.fillAngle);
  if (f.overlays?.satinGuides) paintSatinGuides(ctx, f, f.overlays.satinGuides);
  ctx.restore();
  if (f.show.rulers) paintRulers(ctx, f);
}

// ---------------------------------------------------------------------------------------------
// Design layer and its bitmap cache

export class DesignLayerCache {
  private canvas: OffscreenCanvas | HTMLCanvasElement | null = null;
  private key: unknown[] | null = null;
  /** How many times the design layer was stroked (the benchmark reads this). */
  strokes = 0;
  /** While the sew-out plays: the background and the items already sewn (see SewnLayer). */
  sewn: SewnLayer | null = null;
  matches(key: unknown[]): boolean {
    return !!this.key && this.key.length === key.length && this.key.every((k, i) => k === key[i]);
  }
  surface(w: number, h: number): OffscreenCanvas | HTMLCanvasElement | null {
    if (typeof OffscreenCanvas === "undefined" && typeof document === "undefined") return null;
    if (!this.canvas) this.canvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(w, h) : document.createElement("canvas");
    if (this.canvas.width !== w) this.canvas.width = w;
    if (this.canvas.height !== h) this.canvas.height = h;
    return this.canvas;
  }
  remember(key: unknown[]): void {
    this.key = key;
  }
  image(): CanvasImageSource | null {
    return this.canvas;
  }
  reset(): void {
    this.key = null;
  }
}

function designKey(f: Frame): unknown[] {
  const v = f.viewport;
  return [f.state, f.stitchOrder, v.centerX, v.centerY, v.zoom, v.dpr, v.width, v.height, f.theme, f.renderMode,
    f.preview?.matrix, f.preview?.ids, f.limits, f.show.grid, f.show.axes, f.show.points, f.gpu.stitch, f.gpu.realistic,
    f.scene, f.cache.stitches.size + f.cache.shapes.size === 0, f.show.jumps, f.show.trims, f.stitchMarkersEveryView,
    f.playerRunning, f.connectionThresholds, markersOn(f) ? f.selection : null, f.gpu.refImages, f.pictureBitmap, f.pictureVersion, f.lineDropped];
}

function paintDesignLayer(ctx: Ctx2D, f: Frame): void {
  const v = f.viewport;
  const cache = f.designLayer;
  // The sewn picture and its checkpoints are only of use while the player is open.
  if (cache && !f.playerRunning) cache.sewn = null;
  if (cache) {
    const key = designKey(f);
    const pw = Math.max(1, Math.floor(v.width * v.dpr));
    const ph = Math.max(1, Math.floor(v.height * v.dpr));
    if (!cache.matches(key)) {
      const surface = cache.surface(pw, ph);
      const sctx = surface?.getContext("2d") as Ctx2D | null;
      if (sctx) {
        sctx.setTransform(1, 0, 0, 1, 0, 0);
        sctx.clearRect(0, 0, pw, ph);
        if (!drawPlayingDesign(sctx, f, cache, pw, ph)) drawDesign(sctx, f);
        cache.strokes++;
        cache.remember(designKey(f));
      } else {
        drawDesign(ctx, f);
        return;
      }
    }
    const img = cache.image();
    if (img) {
      setScreen(ctx, v);
      ctx.clearRect(0, 0, v.width, v.height);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(img, 0, 0);
      setScreen(ctx, v);
      return;
    }
  }
  drawDesign(ctx, f);
}

/** Where the sew-out stands in the order: the index of the item being sewn, or −1. */
function activeSewIndex(f: Frame): number {
  if (!f.limits) return -1;
  return f.stitchOrder.findIndex((id) => {
    const l = f.limits!.get(id);
    return l !== undefined && l !== Infinity;
  });
}

/**
 * A playing sew-out: the kept picture of what is already sewn (see SewnLayer), then the item being
 * sewn cut at its limit and what follows it (items not sewn yet are absent). False when it does
 * not apply.
 */
function drawPlayingDesign(ctx: Ctx2D, f: Frame, cache: DesignLayerCache, pw: number, ph: number): boolean {
  if (!f.playerRunning) return false;
  const active = activeSewIndex(f);
  if (active < 0) return false;
  const v = f.viewport;
  const gpuDraws = (f.gpu.stitch && f.renderMode === "stitch") || f.gpu.realistic;
  const sewn = (cache.sewn ??= new SewnLayer());
  const img = sewn.update(pw, ph, {
    key: designKey({ ...f, limits: null }),
    count: active,
    length: f.stitchOrder.length,
    weight: itemWeights(f),
    background: (c) => drawDesign(c, f, []),
    items: (c, from, to) => {
      setScreen(c, v);
      c.save();
      setWorld(c, v);
      paintObjects(c, f, gpuDraws, f.stitchOrder.slice(from, to));
      c.restore();
    },
  });
  if (!img) return false;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.drawImage(img, 0, 0);
  setScreen(ctx, v);
  ctx.save();
  setWorld(ctx, v);
  paintObjects(ctx, f, gpuDraws, f.stitchOrder.slice(active));
  ctx.restore();
  return true;
}

/** The vertex count of each entry of the order: what stroking it whole costs. */
function itemWeights(f: Frame): (i: number) => number {
  let sizes: Map<string, number> | null = null;
  return (i) => {
    if (!sizes) {
      sizes = new Map();
      for (const b of f.state.blocks) sizes.set(b.id, b.vertices.length / 3);
      for (const o of f.state.vectorObjects) sizes.set(o.id, (o.stitchVertices?.length ?? 0) / 3);
    }
    return sizes.get(f.stitchOrder[i]) ?? 0;
  };
}

function drawDesign(ctx: Ctx2D, f: Frame, order: readonly string[] = f.stitchOrder): void {
  const v = f.viewport;
  setScreen(ctx, v);
  const gpuDraws = (f.gpu.stitch && f.renderMode === "stitch") || f.gpu.realistic;
  if (gpuDraws) ctx.clearRect(0, 0, v.width, v.height);
  else paintBackground(ctx, f);
  ctx.save();
  setWorld(ctx, v);
  paintObjects(ctx, f, gpuDraws, order);
  if (markersOn(f) && !f.playerRunning) {
    try {
      const selected = new Set(leafIds(f));
      paintConnectors(ctx, visibleConnectors(connectionsOf(f), { showJumps: !!f.show.jumps, showTrims: !!f.show.trims }, selected), v.zoom, null);
    } catch (err) {
      logOnce("<connectors>", err);
    }
  }
  ctx.restore();
}

function markersOn(f: Frame): boolean {
  return f.renderMode === "stitch" || !!f.stitchMarkersEveryView;
}

const connectionCache = new WeakMap<DesignState, { scene: SceneResolution; thresholds: unknown; order: readonly string[]; out: Connection[] }>();

/** Connectors of the design, kept while the state, order, hidden set and thresholds are the same. */
export function cachedConnections(state: DesignState, order: readonly string[], scene: SceneResolution, thresholds?: ConnectionThresholds): Connection[] {
  const hit = connectionCache.get(state);
  if (hit && hit.scene === scene && hit.thresholds === thresholds && hit.order === order) return hit.out;
  const out = inferConnections(state, order, scene.hiddenIds, thresholds);
  connectionCache.set(state, { scene, thresholds, order, out });
  return out;
}

function connectionsOf(f: Frame): Connection[] {
  return cachedConnections(f.state, f.stitchOrder, f.scene, f.connectionThresholds);
}

export function paintBackground(ctx: Ctx2D, f: Frame): void {
  const v = f.viewport;
  const t = f.theme;
  ctx.clearRect(0, 0, v.width, v.height);
  ctx.fillStyle = t.canvasBg;
  ctx.fillRect(0, 0, v.width, v.height);
  const [x0, y0, x1, y1] = visibleWorldRect(v);
  ctx.save();
  setWorld(ctx, v);
  const px = 1 / v.zoom;
  if (f.show.grid) {
    const s = niceGridStep(v.zoom);
    const minor = s / 5;
    const layer = (step: number, alpha: number, skipEvery: number | null) => {
      ctx.globalAlpha = alpha;
      ctx.strokeStyle = t.gridLine;
      ctx.lineWidth = px;
      ctx.beginPath();
      let lines = 0;
      const skip = (k: number) => k === 0 || (skipEvery !== null && k % skipEvery === 0);
      for (let k = Math.ceil(x0 / step); k * step <= x1 && lines < 4000; k++) {
        if (skip(k)) continue;
        ctx.moveTo(k * step, y0);
        ctx.lineTo(k * step, y1);
        lines++;
      }
      lines = 0;
      for (let k = Math.ceil(y0 / step); k * step <= y1 && lines < 4000; k++) {
        if (skip(k)) continue;
        ctx.moveTo(x0, k * step);
        ctx.lineTo(x1, k * step);
        lines++;
      }
      ctx.stroke();
    };
    if (minor * v.zoom >= 4) layer(minor, 0.4, 5);
    layer(s, 1, null);
    ctx.globalAlpha = 1;
  }
  if (f.show.axes) {
    ctx.lineWidth = 1.5 * px;
    ctx.strokeStyle = t.axisX;
    ctx.beginPath();
    ctx.moveTo(x0, 0);
    ctx.lineTo(x1, 0);
    ctx.stroke();
    ctx.strokeStyle = t.axisY;
    ctx.beginPath();
    ctx.moveTo(0, y0);
    ctx.lineTo(0, y1);
    ctx.stroke();
    ctx.fillStyle = t.origin;
    ctx.beginPath();
    ctx.arc(0, 0, 6 * px, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.restore();
}

// ---------------------------------------------------------------------------------------------
// Objects

function itemMatrix(f: Frame, id: string, own: Transform2D): Transform2D {
  const m = applyGroupTransforms(f.state.sceneTree, id, own, f.scene.parentMap);
  return f.preview && f.preview.ids.has(id) ? multiplyTransforms(f.preview.matrix, m) : m;
}

function shapePaths(f: Frame, o: VectorObject): number[][] {
  let p = f.cache.shapes.get(o.id);
  if (!p) {
    p = o.shape.contours.map((c) => flattenContour(c, 4));
    f.cache.shapes.set(o.id, p);
  }
  return p;
}

function stitchPaths(f: Frame, id: string, v: StitchVertices): number[][] {
  let p = f.cache.stitches.get(id);
  if (!p) {
    p = stitchSubpaths(v);
    f.cache.stitches.set(id, p);
  }
  return p;
}

function stitchPath2d(f: Frame, id: string, paths: readonly number[][]): Path2D {
  let p = f.cache.stitchPath2d.get(id);
  if (!p) {
    p = new Path2D();
    for (const sub of paths) {
      if (sub.length < 2) continue;
      p.moveTo(sub[0], sub[1]);
      for (let k = 2; k + 1 < sub.length; k += 2) p.lineTo(sub[k], sub[k + 1]);
    }
    f.cache.stitchPath2d.set(id, p);
  }
  return p;
}

function stats(f: Frame, id: string, v: StitchVertices): StitchStats {
  let s = f.cache.stats.get(id);
  if (!s) {
    s = stitchStats(v);
    f.cache.stats.set(id, s);
  }
  return s;
}

function tracePaths(ctx: Ctx2D, paths: readonly number[][], closed?: boolean[]): void {
  ctx.beginPath();
  paths.forEach((p, i) => {
    if (p.length < 2) return;
    ctx.moveTo(p[0], p[1]);
    for (let k = 2; k + 1 < p.length; k += 2) ctx.lineTo(p[k], p[k + 1]);
    if (closed?.[i]) ctx.closePath();
  });
}

function applyMatrix(ctx: Ctx2D, m: Transform2D): void {
  ctx.transform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

function scaleOf(m: Transform2D): number {
  return Math.sqrt(Math.abs(m[0] * m[3] - m[1] * m[2])) || 1;
}

function paintObjects(ctx: Ctx2D, f: Frame, gpuDraws: boolean, order: readonly string[] = f.stitchOrder): void {
  const vectors = new Map(f.state.vectorObjects.map((o) => [o.id, o]));
  const blocks = new Map(f.state.blocks.map((b) => [b.id, b]));
  const pictures = new Map(f.state.refImages.map((r) => [r.id, r]));
  const visible = visibleWorldRect(f.viewport, 2);
  // Pictures take their place in the order (objects before one are drawn under it), unless the
  // GPU layer underneath draws them.
  const gpuPictures = !!f.gpu.refImages && gpuDraws;
  for (const id of order) {
    if (f.scene.hiddenIds.has(id)) continue;
    try {
      const r = pictures.get(id);
      if (r) {
        if (!gpuPictures) paintPicture(ctx, f, r, visible);
        continue;
      }
      const b = blocks.get(id);
      if (b) {
        if (gpuDraws) continue;
        const style = f.scene.overridesByObject.get(id);
        const m = itemMatrix(f, id, b.transform);
        if (!boundsOverlap(transformBounds(b.bounding_box, m), visible)) continue;
        paintStitches(ctx, f, id, b.vertices, m, style?.color ?? b.color, 1);
        continue;
      }
      const o = vectors.get(id);
      if (o) {
        if (f.renderMode === "realistic") continue;
        const m = itemMatrix(f, id, o.transform);
        if (!boundsOverlap(transformBounds(o.bounding_box, m), visible)) continue;
        const style = f.scene.overridesByObject.get(id);
        const color = style?.color ?? o.color;
        const opacity = clamp01(style?.fillOpacity ?? o.fillOpacity ?? 1);
        if (f.renderMode === "stitch" && !gpuDraws && o.stitchVertices && o.stitchVertices.length >= 3) {
          if (!f.limits) paintOutline(ctx, f, o, m, color, 0.25 * opacity, 0.8);
          paintStitches(ctx, f, id, o.stitchVertices, m, color, opacity);
        } else if (f.renderMode === "vector") paintVectorPreview(ctx, f, o, m, color, opacity);
        else if (!f.limits) paintOutline(ctx, f, o, m, color, 0.25 * opacity, 0.8);
      }
    } catch (err) {
      logOnce(id, err);
    }
  }
}

/** A reference picture in its box (0, 0)–(base size), its first pixel row at the top (y = baseHeight). */
function paintPicture(ctx: Ctx2D, f: Frame, r: RefImage, visible: Box): void {
  const bmp = f.pictureBitmap?.(r.assetPath);
  if (!bmp || !(r.baseWidth > 0 && r.baseHeight > 0)) return;
  const m = itemMatrix(f, r.id, r.transform);
  if (!m.every(Number.isFinite) || !boundsOverlap(transformBounds([0, 0, r.baseWidth, r.baseHeight], m), visible)) return;
  ctx.save();
  applyMatrix(ctx, m);
  ctx.globalAlpha = clamp01(r.opacity);
  ctx.translate(0, r.baseHeight);
  ctx.scale(1, -1);
  ctx.drawImage(bmp, 0, 0, r.baseWidth, r.baseHeight);
  ctx.restore();
}

function clamp01(x: number): number {
  return Number.isFinite(x) ? Math.min(1, Math.max(0, x)) : 1;
}

function paintOutline(ctx: Ctx2D, f: Frame, o: VectorObject, m: Transform2D, color: string, alpha: number, px: number): void {
  ctx.save();
  applyMatrix(ctx, m);
  ctx.globalAlpha = alpha;
  ctx.strokeStyle = color;
  ctx.lineWidth = px / f.viewport.zoom / scaleOf(m);
  tracePaths(ctx, shapePaths(f, o), o.shape.contours.map((c) => c.closed));
  ctx.stroke();
  ctx.restore();
}

function paintVectorPreview(ctx: Ctx2D, f: Frame, o: VectorObject, m: Transform2D, color: string, opacity: number): void {
  const paths = shapePaths(f, o);
  const s = scaleOf(m);
  const z = f.viewport.zoom;
  ctx.save();
  applyMatrix(ctx, m);
  ctx.globalAlpha = opacity;
  const p = o.shape.parametric;
  if (p?.kind === "pixel_grid") {
    // Each region in the palette colour of its slot; pixel grids get no outline.
    for (const r of p.regions ?? []) {
      const colorId = p.slots[r.slot]?.paletteColorId;
      ctx.fillStyle = f.state.palette.find((e) => e.id === colorId)?.hex ?? color;
      tracePaths(ctx, r.contourIndices.map((i) => paths[i]).filter(Boolean), r.contourIndices.map(() => true));
      ctx.fill("evenodd");
    }
    ctx.restore();
    return;
  }
  paintObjectPreview(ctx, o, {
    paths,
    palette: f.state.palette,
    color,
    px: 1 / z / s,
    selected: f.selection.has(o.id),
    dropped: f.lineDropped?.get(o.id),
  });
  ctx.restore();
}

function paintStitches(ctx: Ctx2D, f: Frame, id: string, v: StitchVertices, m: Transform2D, color: string, opacity: number): void {
  const found = f.limits ? f.limits.get(id) : undefined;
  if (f.limits && found === undefined) return;
  // Items already sewn are drawn whole, from the cached path.
  const limit = found === Infinity ? undefined : found;
  const z = f.viewport.zoom;
  const s = scaleOf(m);
  const st = stats(f, id, v);
  const onScreen = st.avgSegmentMm * s * z;
  const paths = limit === undefined ? stitchPaths(f, id, v) : stitchSubpaths(v, limit);
  ctx.save();
  applyMatrix(ctx, m);
  ctx.globalAlpha = opacity;
  ctx.strokeStyle = color;
  ctx.lineWidth = 0.8 / z / s;
  ctx.lineCap = onScreen < 1.5 ? "butt" : "round";
  ctx.lineJoin = "bevel";
  const cached = limit === undefined && typeof Path2D !== "undefined" ? stitchPath2d(f, id, paths) : null;
  if (cached) ctx.stroke(cached);
  else {
    tracePaths(ctx, paths);
    ctx.stroke();
  }
  if (f.show.points && onScreen >= 3.4) {
    const { ring, core } = penetrationMarkerColors(color, f.theme.canvasBg, f.theme.textPrimary);
    const r = 1.7 / z / s;
    const drawDots = (radius: number, fill: string) => {
      ctx.fillStyle = fill;
      ctx.beginPath();
      let count = 0;
      const n = Math.floor(v.length / 3);
      for (let i = 0; i < n && (limit === undefined || count < limit); i++) {
        if (v[i * 3 + 2] !== 1) continue;
        count++;
        const x = v[i * 3],
          y = v[i * 3 + 1];
        if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
        ctx.moveTo(x + radius, y);
        ctx.arc(x, y, radius, 0, Math.PI * 2);
      }
      ctx.fill();
    };
    drawDots(r, ring);
    drawDots(r * 0.5, core);
  }
  ctx.restore();
}

// ---------------------------------------------------------------------------------------------
// Hoop

/** World box of every visible item under its full transform (its folders included). */
function hoopOverflow(f: Frame, hoop: Hoop): boolean {
  const hw = hoop.widthMm / 2,
    hh = hoop.heightMm / 2;
  const outside = (b: Box) => {
    if (hoop.shape === "rect") return b[0] < -hw || b[2] > hw || b[1] < -hh || b[3] > hh;
    for (const [x, y] of [
      [b[0], b[1]],
      [b[2], b[1]],
      [b[2], b[3]],
      [b[0], b[3]],
    ])
      if ((x / hw) ** 2 + (y / hh) ** 2 > 1 + 1e-9) return true;
    return false;
  };
  for (const item of [...f.state.vectorObjects, ...f.state.blocks]) {
    if (!item.visible) continue;
    const m = itemMatrix(f, item.id, item.transform);
    if (outside(transformBounds(item.bounding_box, m))) return true;
  }
  return false;
}

export function hoopColor(f: Frame): string | null {
  if (!f.hoop) return null;
  return hoopOverflow(f, f.hoop) ? f.theme.hoopWarning : f.theme.hoopBoundary;
}

function paintHoop(ctx: Ctx2D, f: Frame): void {
  const hoop = f.hoop;
  if (!hoop || !(hoop.widthMm > 0 && hoop.heightMm > 0)) return;
  const px = 1 / f.viewport.zoom;
  ctx.save();
  ctx.strokeStyle = hoopColor(f)!;
  ctx.lineWidth = 1.5 * px;
  ctx.setLineDash([4 * px, 2 * px]);
  ctx.beginPath();
  if (hoop.shape === "oval") ctx.ellipse(0, 0, hoop.widthMm / 2, hoop.heightMm / 2, 0, 0, Math.PI * 2);
  else ctx.rect(-hoop.widthMm / 2, -hoop.heightMm / 2, hoop.widthMm, hoop.heightMm);
  ctx.stroke();
  ctx.restore();
}

// ---------------------------------------------------------------------------------------------
// Overlays

function worldBoxOf(f: Frame, id: string): Box | null {
  const o = f.state.vectorObjects.find((x) => x.id === id) ?? f.state.blocks.find((x) => x.id === id);
  if (o) return transformBounds(o.bounding_box, itemMatrix(f, id, o.transform));
  const r = f.state.refImages.find((x) => x.id === id);
  if (r) return transformBounds([0, 0, r.baseWidth, r.baseHeight], itemMatrix(f, id, r.transform));
  return null;
}

function leafIds(f: Frame): string[] {
  const out: string[] = [];
  for (const id of f.stitchOrder) {
    let cur: string | null | undefined = id;
    for (let i = 0; cur && i < 1000; i++) {
      if (f.selection.has(cur)) {
        out.push(id);
        break;
      }
      cur = f.scene.parentMap.get(cur);
    }
  }
  return out;
}

function label(ctx: Ctx2D, f: Frame, text: string, at: Point, selected = false): void {
  const z = f.viewport.zoom;
  const t = f.theme;
  ctx.save();
  ctx.translate(at.x, at.y);
  ctx.scale(1 / z, -1 / z);
  ctx.font = "11px monospace";
  const w = ctx.measureText(text).width + 8;
  const h = 11 + 8;
  ctx.globalAlpha = 0.85;
  ctx.fillStyle = t.panelBg;
  ctx.fillRect(-w / 2, -h / 2, w, h);
  ctx.globalAlpha = 1;
  ctx.strokeStyle = selected ? t.accentBg : t.panelBorder;
  ctx.lineWidth = 1;
  ctx.strokeRect(-w / 2, -h / 2, w, h);
  ctx.fillStyle = t.textPrimary;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(text, 0, 0);
  ctx.restore();
}

/** The fill-angle drag: the direction line with an arrowhead, faint parallels each side and the angle. */
function paintFillAngle(ctx: Ctx2D, f: Frame, a: NonNullable<Overlays["fillAngle"]>): void {
  const px = 1 / f.viewport.zoom;
  const { startMm: s, endMm: e } = a;
  const len = Math.hypot(e.x - s.x, e.y - s.y);
  if (!(len > 0) || !Number.isFinite(len)) return;
  const ux = (e.x - s.x) / len,
    uy = (e.y - s.y) / len;
  const nx = -uy,
    ny = ux;
  ctx.save();
  ctx.strokeStyle = f.theme.accentBg;
  ctx.fillStyle = f.theme.accentBg;
  ctx.lineWidth = px;
  [0.35, 0.23, 0.12].forEach((alpha, i) => {
    ctx.globalAlpha = alpha;
    ctx.beginPath();
    for (const side of [-1, 1]) {
      const o = side * 9 * (i + 1) * px;
      ctx.moveTo(s.x + nx * o, s.y + ny * o);
      ctx.lineTo(e.x + nx * o, e.y + ny * o);
    }
    ctx.stroke();
  });
  ctx.globalAlpha = 1;
  ctx.lineWidth = 1.5 * px;
  ctx.beginPath();
  ctx.moveTo(s.x, s.y);
  ctx.lineTo(e.x, e.y);
  ctx.stroke();
  ctx.beginPath();
  ctx.moveTo(e.x, e.y);
  ctx.lineTo(e.x - ux * 9 * px + nx * 2 * px, e.y - uy * 9 * px + ny * 2 * px);
  ctx.lineTo(e.x - ux * 9 * px - nx * 2 * px, e.y - uy * 9 * px - ny * 2 * px);
  ctx.closePath();
  ctx.fill();
  ctx.beginPath();
  ctx.arc(s.x, s.y, 2.5 * px, 0, Math.PI * 2);
  ctx.fill();
  ctx.restore();
  const text = `${a.angleDeg}°${a.snapped ? " ⇧" : ""}`;
  const beyond = (14 + 12) * px;
  label(ctx, f, text, { x: e.x + ux * beyond, y: e.y + uy * beyond });
}

/** Satin guides as lines with end dots (faded unless the tool is armed); the draft dashed, accent when it would land. */
function paintSatinGuides(ctx: Ctx2D, f: Frame, g: SatinGuidesOverlay): void {
  const px = 1 / f.viewport.zoom;
  const t = f.theme;
  ctx.save();
  ctx.globalAlpha = g.armed ? 1 : 0.6;
  ctx.strokeStyle = t.accentBg;
  ctx.fillStyle = t.accentBg;
  ctx.lineWidth = 1.5 * px;
  for (const [a, b] of g.guides) {
    ctx.beginPath();
    ctx.moveTo(a.x, a.y);
    ctx.lineTo(b.x, b.y);
    ctx.stroke();
    for (const q of [a, b]) {
      ctx.beginPath();
      ctx.arc(q.x, q.y, 3.5 * px, 0, Math.PI * 2);
      ctx.fill();
    }
  }
  ctx.globalAlpha = 1;
  if (g.draft) {
    ctx.strokeStyle = g.draft.lands ? t.accentBg : t.textMuted;
    ctx.setLineDash([5 * px, 4 * px]);
    ctx.beginPath();
    ctx.moveTo(g.draft.a.x, g.draft.a.y);
    ctx.lineTo(g.draft.b.x, g.draft.b.y);
    ctx.stroke();
  }
  ctx.restore();
}

/** Stored guides (accent when selected or hovered) and the one being drawn (dashed), with their measurements. */
function paintGuides(ctx: Ctx2D, f: Frame): void {
  const px = 1 / f.viewport.zoom;
  const t = f.theme;
  const hidden = f.scene.hiddenIds;
  const edited = f.overlays?.guideEdit ?? null;
  const list: [Guide, boolean][] = f.state.guides
    .filter((g) => g.visible && !hidden.has(g.id))
    .map((g) => [edited && edited.id === g.id ? edited : g, false]);
  if (f.overlays?.guidePreview) list.push([f.overlays.guidePreview, true]);
  for (const [g, drawing] of list) {
    try {
      const hot = !drawing && (f.selection.has(g.id) || f.hoverIds.has(g.id));
      ctx.save();
      ctx.strokeStyle = hot ? t.accentBg : t.selectionBox;
      ctx.lineWidth = (hot ? 1.5 : 1) * px;
      if (drawing) ctx.setLineDash([4 * px, 3 * px]);
      ctx.beginPath();
      if (g.kind === "line") {
        const { fromMm: a, toMm: b } = g;
        const len = Math.hypot(b.x - a.x, b.y - a.y);
        ctx.moveTo(a.x, a.y);
        ctx.lineTo(b.x, b.y);
        if (len > 0) {
          // Perpendicular ticks of 6 px at both ends.
          const nx = (-(b.y - a.y) / len) * 3 * px,
            ny = ((b.x - a.x) / len) * 3 * px;
          for (const e of [a, b]) {
            ctx.moveTo(e.x - nx, e.y - ny);
            ctx.lineTo(e.x + nx, e.y + ny);
          }
        }
        ctx.stroke();
        ctx.restore();
        if (len > 0) {
          const off = 0.7 * 11 * px;
          label(ctx, f, lengthLabel(len, f.rulerUnit), { x: (a.x + b.x) / 2 - ((b.y - a.y) / len) * off, y: (a.y + b.y) / 2 + ((b.x - a.x) / len) * off }, hot);
        }
        continue;
      }
      if (g.kind === "ellipse") {
        const { hw, hh } = guideHalfSize(g);
        for (let i = 0; i <= 96; i++) {
          const a = (i / 96) * 2 * Math.PI;
          const q = guideLocalToWorld(g, hw * Math.cos(a), hh * Math.sin(a));
          if (i === 0) ctx.moveTo(q.x, q.y);
          else ctx.lineTo(q.x, q.y);
        }
      } else guideCorners(g).forEach((q, i) => (i === 0 ? ctx.moveTo(q.x, q.y) : ctx.lineTo(q.x, q.y)));
      ctx.closePath();
      ctx.stroke();
      ctx.restore();
      const { hw, hh } = guideHalfSize(g);
      const top = guideLocalToWorld(g, 0, hh);
      // Above the rotate handle when the guide shows its handles.
      const lift = !drawing && f.selection.has(g.id) ? 38 : 16;
      label(ctx, f, sizeLabel(2 * hw, 2 * hh, f.rulerUnit), { x: top.x, y: top.y + lift * px }, hot);
    } catch (err) {
      logOnce(g.id, err);
    }
  }
  // The one selected guide shows its handles (and, for boxes, the rotate stem).
  const only = f.selection.size === 1 ? [...f.selection][0] : null;
  const sel = only ? list.find(([g, drawing]) => !drawing && g.id === only)?.[0] : undefined;
  if (sel && !sel.locked) paintGuideHandles(ctx, f, sel);
}

function paintGuideHandles(ctx: Ctx2D, f: Frame, g: Guide): void {
  const px = 1 / f.viewport.zoom;
  const handles = guideHandles(g, f.viewport.zoom);
  ctx.save();
  ctx.strokeStyle = f.theme.accentBg;
  ctx.lineWidth = 1.5 * px;
  const rotate = handles.find((h) => h.id === "rotate");
  if (rotate && g.kind !== "line") {
    const top = guideLocalToWorld(g, 0, guideHalfSize(g).hh);
    ctx.beginPath();
    ctx.moveTo(top.x, top.y);
    ctx.lineTo(rotate.at.x, rotate.at.y);
    ctx.stroke();
  }
  for (const h of handles) {
    ctx.beginPath();
    ctx.arc(h.at.x, h.at.y, 4 * px, 0, Math.PI * 2);
    ctx.fillStyle = h.id === "rotate" ? f.theme.accentBg : f.theme.canvasBg;
    ctx.fill();
    ctx.stroke();
  }
  ctx.restore();
}

function paintOverlays(ctx: Ctx2D, f: Frame): void {
  const z = f.viewport.zoom;
  const px = 1 / z;
  const t = f.theme;
  const ov = f.overlays;
  // Selection boxes and handles.
  const selected = leafIds(f).filter((id) => !f.scene.hiddenIds.has(id));
  const boxes = selected.map((id) => worldBoxOf(f, id)).filter((b): b is Box => !!b);
  ctx.save();
  ctx.strokeStyle = t.selectionBox;
  ctx.lineWidth = 1.5 * px;
  ctx.setLineDash([4 * px, 4 * px]);
  for (const b of boxes) ctx.strokeRect(b[0], b[1], b[2] - b[0], b[3] - b[1]);
  ctx.setLineDash([]);
  if (boxes.length) {
    const u: Box = [Math.min(...boxes.map((b) => b[0])), Math.min(...boxes.map((b) => b[1])), Math.max(...boxes.map((b) => b[2])), Math.max(...boxes.map((b) => b[3]))];
    const h = transformHandles(u, z);
    ctx.beginPath();
    ctx.moveTo(h.n.x, h.n.y);
    ctx.lineTo(h.rotate.x, h.rotate.y);
    ctx.stroke();
    ctx.fillStyle = t.selectionBox;
    ctx.beginPath();
    ctx.arc(h.rotate.x, h.rotate.y, 6 * px, 0, Math.PI * 2);
    ctx.fill();
    for (const k of ["nw", "n", "ne", "e", "se", "s", "sw", "w"] as const) {
      ctx.beginPath();
      ctx.arc(h[k].x, h[k].y, 4 * px, 0, Math.PI * 2);
      ctx.fillStyle = t.canvasBg;
      ctx.fill();
      ctx.stroke();
    }
    if (ov.scaleLabel) label(ctx, f, sizeLabel(u[2] - u[0], u[3] - u[1], f.rulerUnit), { x: (u[0] + u[2]) / 2, y: u[1] - 16 * px });
  }
  ctx.restore();
  // Hover outline: only for a non-selected object, with no marquee and no preview.
  if (!ov.marquee && !f.preview)
    for (const id of f.hoverIds) {
      if (f.selection.has(id)) continue;
      const o = f.state.vectorObjects.find((x) => x.id === id);
      if (o) paintOutline(ctx, f, o, itemMatrix(f, id, o.transform), t.accentBg, 1, 1.5);
      else {
        const b = worldBoxOf(f, id);
        if (b) {
          ctx.save();
          ctx.strokeStyle = t.accentBg;
          ctx.lineWidth = 1.5 * px;
          ctx.strokeRect(b[0], b[1], b[2] - b[0], b[3] - b[1]);
          ctx.restore();
        }
      }
    }
  if (markersOn(f) && !f.playerRunning)
    for (const id of selected) {
      const o = f.state.vectorObjects.find((x) => x.id === id);
      if (o) {
        try {
          paintEntryExitMarkers(ctx, o, itemMatrix(f, id, o.transform), z);
        } catch (err) {
          logOnce(id, err);
        }
      }
    }
  if (f.needle && Number.isFinite(f.needle.x) && Number.isFinite(f.needle.y)) paintNeedle(ctx, f, f.needle);
  if (ov.marquee) {
    const b = ov.marquee.box;
    ctx.save();
    ctx.strokeStyle = ov.marquee.subtract ? t.selectionBoxSubtract || "#e64545" : t.selectionBox;
    ctx.lineWidth = px;
    ctx.setLineDash([3 * px, 3 * px]);
    ctx.strokeRect(b[0], b[1], b[2] - b[0], b[3] - b[1]);
    ctx.restore();
  }
  if (ov.lasso && ov.lasso.trail.length > 1) {
    ctx.save();
    ctx.strokeStyle = ov.lasso.subtract ? t.selectionBoxSubtract || "#e64545" : t.selectionBox;
    ctx.lineWidth = px;
    ctx.setLineDash([3 * px, 3 * px]);
    ctx.beginPath();
    ov.lasso.trail.forEach((q, i) => (i === 0 ? ctx.moveTo(q.x, q.y) : ctx.lineTo(q.x, q.y)));
    ctx.closePath();
    ctx.stroke();
    ctx.restore();
  }
  if (ov.freehand) paintFreehandOverlay(ctx, ov.freehand, z, t);
  if (ov.shapeGesture) {
    const { kind, box } = ov.shapeGesture;
    if (box.width > 0 || box.height > 0) {
      ctx.save();
      ctx.strokeStyle = t.selectionBox;
      ctx.lineWidth = 1.5 * px;
      ctx.setLineDash([4 * px, 2 * px]);
      ctx.beginPath();
      if (kind === "ellipse")
        ctx.ellipse(box.x + box.width / 2, box.y + box.height / 2, box.width / 2, box.height / 2, 0, 0, Math.PI * 2);
      else if (ov.shapeGesture.corners?.length) {
        ov.shapeGesture.corners.forEach((c, i) => (i === 0 ? ctx.moveTo(c.x, c.y) : ctx.lineTo(c.x, c.y)));
        ctx.closePath();
      } else ctx.rect(box.x, box.y, box.width, box.height);
      ctx.stroke();
      ctx.restore();
      if (kind === "rect" || kind === "ellipse")
        label(ctx, f, sizeLabel(box.width, box.height, f.rulerUnit), { x: box.x + box.width / 2, y: box.y - 16 * px });
    }
  }
  if (ov.smartGuides?.length) {
    ctx.save();
    ctx.strokeStyle = t.guideLineColor;
    ctx.lineWidth = 1.25 * px;
    ctx.lineCap = "round";
    ctx.beginPath();
    const ext = 12 * px,
      x = 4 * px;
    for (const g of ov.smartGuides) {
      if (g.axis === "x") {
        ctx.moveTo(g.at, g.from - ext);
        ctx.lineTo(g.at, g.to + ext);
      } else {
        ctx.moveTo(g.from - ext, g.at);
        ctx.lineTo(g.to + ext, g.at);
      }
      for (const m of g.marks) {
        const [cx, cy] = g.axis === "x" ? [g.at, m] : [m, g.at];
        ctx.moveTo(cx - x, cy - x);
        ctx.lineTo(cx + x, cy + x);
        ctx.moveTo(cx - x, cy + x);
        ctx.lineTo(cx + x, cy - x);
      }
    }
    ctx.stroke();
    ctx.restore();
  }
}

/** The sew-out needle: a ring with four arms over a dark halo, and a centre dot. */
function paintNeedle(ctx: Ctx2D, f: Frame, at: Point): void {
  const px = 1 / f.viewport.zoom;
  const trace = () => {
    ctx.beginPath();
    ctx.moveTo(at.x + 3.5 * px, at.y);
    ctx.arc(at.x, at.y, 3.5 * px, 0, Math.PI * 2);
    for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
      ctx.moveTo(at.x + dx * 3.5 * px, at.y + dy * 3.5 * px);
      ctx.lineTo(at.x + dx * 8 * px, at.y + dy * 8 * px);
    }
  };
  ctx.save();
  ctx.lineCap = "round";
  trace();
  ctx.strokeStyle = "rgba(0,0,0,0.55)";
  ctx.lineWidth = 3.5 * px;
  ctx.stroke();
  trace();
  ctx.strokeStyle = f.theme.accentBg;
  ctx.lineWidth = 1.5 * px;
  ctx.stroke();
  ctx.beginPath();
  ctx.arc(at.x, at.y, 1.4 * px, 0, Math.PI * 2);
  ctx.fillStyle = f.theme.accentBg;
  ctx.fill();
  ctx.restore();
}

export { lengthLabel };

// ---------------------------------------------------------------------------------------------
// Rulers

const RULER = 24;

export function paintRulers(ctx: Ctx2D, f: Frame): void {
  const v = f.viewport;
  const t = f.theme;
  setScreen(ctx, v);
  ctx.save();
  ctx.fillStyle = t.rulerBg;
  ctx.fillRect(0, 0, v.width, RULER);
  ctx.fillRect(0, 0, RULER, v.height);
  ctx.strokeStyle = t.panelBorder;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(0, RULER + 0.5);
  ctx.lineTo(v.width, RULER + 0.5);
  ctx.moveTo(RULER + 0.5, 0);
  ctx.lineTo(RULER + 0.5, v.height);
  ctx.stroke();
  const s = niceGridStep(v.zoom);
  const [x0, y0, x1, y1] = visibleWorldRect(v);
  ctx.strokeStyle = t.rulerTick;
  ctx.fillStyle = t.rulerText;
  ctx.font = "9px monospace";
  ctx.textBaseline = "top";
  ctx.beginPath();
  let n = 0;
  for (let k = Math.ceil(x0 / (s / 5)); (k * s) / 5 <= x1 && n < 4000; k++, n++) {
    const sx = ((k * s) / 5 - v.centerX) * v.zoom + v.width / 2;
    const len = k % 5 === 0 ? 8 : 4;
    ctx.moveTo(sx + 0.5, RULER);
    ctx.lineTo(sx + 0.5, RULER - len);
  }
  n = 0;
  for (let k = Math.ceil(y0 / (s / 5)); (k * s) / 5 <= y1 && n < 4000; k++, n++) {
    const sy = -((k * s) / 5 - v.centerY) * v.zoom + v.height / 2;
    const len = k % 5 === 0 ? 8 : 4;
    ctx.moveTo(RULER, sy + 0.5);
    ctx.lineTo(RULER - len, sy + 0.5);
  }
  ctx.stroke();
  n = 0;
  for (let k = Math.ceil(x0 / s); k * s <= x1 && n < 4000; k++, n++) {
    const sx = (k * s - v.centerX) * v.zoom + v.width / 2;
    if (sx + 2 < RULER + 2) continue;
    ctx.fillText(rulerLabel(k * s, s, f.rulerUnit), sx + 2, 2);
  }
  n = 0;
  for (let k = Math.ceil(y0 / s); k * s <= y1 && n < 4000; k++, n++) {
    const sy = -(k * s - v.centerY) * v.zoom + v.height / 2;
    if (sy - 2 < RULER + 2) continue;
    ctx.save();
    ctx.translate(2, sy - 2);
    ctx.rotate(-Math.PI / 2);
    ctx.fillText(rulerLabel(k * s, s, f.rulerUnit), 0, 0);
    ctx.restore();
  }
  ctx.fillStyle = t.rulerBg;
  ctx.fillRect(0, 0, RULER, RULER);
  ctx.strokeStyle = t.panelBorder;
  ctx.strokeRect(0.5, 0.5, RULER, RULER);
  ctx.restore();
}
