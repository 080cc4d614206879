// The design canvas: owns the view, paints through the 2D painter when something changed,
// and turns pointer, wheel and key input into view changes, selections and document actions.
import {
  forwardRef,
  useCallback,
  useEffect,
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
} from "react";
import {
  createAction,
  newUuid,
  type ActionRecord,
  type DesignState,
  type DocumentStore,
  type ObjectShape,
  type Point,
  type Transform2D,
} from "../document";
import { autoNameForShape, uniqueObjectName } from "../editing/names";
import {
  clipboardPastePlan,
  copyObjects,
  cutObjects,
  duplicateObjects,
  hasClipboardObjects,
  pasteClipboardObjects,
} from "../editing/clipboard";
import { clickSelection, drillSelection, pickContext } from "../editing/groups";
import {
  dragStarted,
  hitTestGuidesAndObjects,
  hitTransformHandle,
  inSelection,
  itemRefs,
  itemWorldBox,
  itemsInRect,
  lockedItemAt,
  selectionBounds,
  smartGuides,
  snapPoint,
  startHandleGesture,
  startTranslate,
  updateTransformGesture,
  type Box,
  type GuideLine,
  type PointerKind,
  type TransformGesture,
} from "../editor/selection";
import { commitTransform } from "../editor/transforms";
import {
  draftCancelDrag,
  draftDown,
  draftFinish,
  draftMove,
  draftPointCount,
  draftPop,
  draftUp,
  isDraftTool,
  newDraft,
  paintDraft,
  shapeBounds,
  type Draft,
  type DraftKind,
} from "../editor/tools/draft";
import { freehandOverlay, freehandStepHint } from "../editor/tools/freehand";
import { newObjectFromDrawing } from "../editor/tools/newObject";
import { paintStitchDraft, type StitchBlockData } from "../editor/tools/manualStitch";
import { loadUserSettings } from "../settings/userSettings";
import { getPictureBitmap, subscribePictures } from "../files/registry";
import { buildParentMap, resolveSceneVisibility, type SceneResolution } from "../scene/resolve";
import {
  DesignLayerCache,
  PathCache,
  cachedConnections,
  paintScene,
  type Hoop,
  type RenderMode,
} from "./paintScene";
import { handleCursor, toolCursor, type HandleId, type RulerUnit } from "./rules";
import { escapeTarget } from "./escape";
import { tutorialSnapPoints } from "./tutorialSnap";
import {
  SewOutCache,
  advancePlayer,
  type PlayerClock,
  type SewOutAt,
  type SewOutLink,
  type SewOutPlayer,
} from "./sewOut";
import type { PlayerState } from "../sewing";
import { SHAPE_TOOL_KINDS, shapeOfDrag, type ShapeDefaults, type ShapeDrag } from "./shapes";
import { shapeGestureOf } from "./shapeGesture";
import { colorSelection } from "./colorSelect";
import { combineSelection, extendTrail, itemsInLasso } from "./lasso";
import { fillAngleDrag, type FillAngleDrag } from "./fillAngle";
import {
  SATIN_GUIDE_TOOL,
  draftAfterToolChange,
  escapeSatinGuide,
  moveSatinGuide,
  pressSatinGuide,
  releaseSatinGuide,
  satinGuidesOverlay,
  type SatinGuideDraft,
} from "./satinGuides";
import type { SatinGuide } from "../editing/canvasHelpers";
import { hitToleranceFor } from "../editor/tools/tolerance";
import { createGuide, hitGuide, snapAngle, squareConstraint } from "../editor/selection/guides";
import {
  guideChanged,
  hitGuideHandle,
  startGuideEdit,
  updateGuideEdit,
  type GuideEdit,
} from "../editor/selection/guideEdit";
import { GUIDE_HIT_PX } from "../editor/selection";
import type { Guide } from "../document";
import { DEFAULT_CANVAS_THEME, type CanvasTheme } from "./theme";
import { NodeEditLayer, type NodeEditLayerHandle } from "../editor/nodes/NodeEditLayer";
import { StitchEditLayer } from "../editor/nodes/StitchEditLayer";
import { createEditSession, type EditSession } from "../editor/nodes/session";
import { CutterLayer, type CutterMode } from "../editor/pathOps/CutterLayer";
import { knifeSnapTargets } from "../editor/pathOps/knife";
import type { CutPath } from "../editor/pathOps/cut";
import type { FillParams } from "../stitch-settings";
import { CONNECTION_TYPES, type ConnectionType } from "../document";
import {
  DEFAULT_CONNECTION_THRESHOLDS,
  hitConnector,
  visibleConnectors,
  type Connection,
  type ConnectionThresholds,
} from "../sewing/plan";
import {
  DEFAULT_VIEW,
  clampZoom,
  frameBox,
  screenToWorld,
  wheelPan,
  worldToScreen,
  wheelZoomFactor,
  zoomAbout,
  zoomPercent,
  zoomPresetValue,
  type ViewState,
  viewNotifier,
} from "./view";
import { useAppTranslation } from "../i18n/useAppTranslation";

export interface CanvasEditorProps {
  store: DocumentStore;
  tool: string;
  theme?: CanvasTheme;
  renderMode?: RenderMode;
  selection: readonly string[];
  onSelectionChange: (ids: string[]) => void;
  isReadOnly?: boolean;
  onReadOnlyAttempt?: () => void;
  interactionLocked?: boolean;
  inputPaused?: boolean;
  currentColor?: string;
  currentColorName?: string;
  seedFillParams?: (p: FillParams) => FillParams;
  /** Sides of polygons, points and spoke ratio of stars drawn with the shape tools. */
  shapeDefaults?: ShapeDefaults;
  /** The fill-angle tool's drawn angle (degrees, document frame). */
  onPickFillAngle?: (angleDeg: number) => void;
  /** A satin guide drawn edge to edge across the object (in its own frame). */
  onDrawSatinGuide?: (objectId: string, guide: SatinGuide) => void;
  /** Alt+click on one of the object's satin guides. */
  onRemoveSatinGuide?: (objectId: string, index: number) => void;
  onCommitTool?: () => void;
  /** The drawing in progress: "pen", "freehand", "satin", "stitch" while it has points, else null. */
  onActiveDraftChange?: (kind: DraftKind | null) => void;
  /** A drawing could not be committed; the text key of the warning to show. */
  onCommitWarning?: (key: string) => void;
  /** The pen's curve-point mode (its toggle or the held touch key). */
  penCurveMode?: boolean;
  onRequestSelectTool?: () => void;
  hoop?: Hoop | null;
  rulerUnit?: RulerUnit;
  showGrid?: boolean;
  showAxes?: boolean;
  showRulers?: boolean;
  showPoints?: boolean;
  showJumps?: boolean;
  showTrims?: boolean;
  stitchMarkersEveryView?: boolean;
  connectionThresholds?: ConnectionThresholds;
  /** Length of the running stitches that connectors add to the sew-out (mm). */
  connectionRunLengthMm?: number;
  /**
   * The sew-out player of the open animator: the canvas draws the stitches up to it (and the
   * needle when shown), advances it while it plays and ticks it back at most every 100 ms and
   * always when it stops.
   */
  sewOut?: SewOutLink;
  devicePpi?: number;
  onZoomChange?: (percent: number) => void;
  gpuStitchActive?: boolean;
  gpuRealisticActive?: boolean;
  /** Object id → line-art contour ids the line-pick tool dropped; drawn faint. */
  lineDropped?: ReadonlyMap<string, ReadonlySet<string>>;
  /** The GPU layer draws the reference pictures (when it draws the view). */
  gpuDrawsRefImages?: boolean;
  snapEnabled?: boolean;
  snapGuidesEnabled?: boolean;
  snapGrid?: boolean;
  snapHoop?: boolean;
  snapObjects?: boolean;
  optionClickSelectsGroups?: boolean;
  onItemClick?: (e: {
    id: string;
    world: Point;
    shift: boolean;
    alt: boolean;
    modKey: boolean;
  }) => void;
  onLockedClick?: (id: string) => void;
  onObjectContextMenu?: (e: {
    anchorX: number;
    anchorY: number;
    shift: boolean;
    hit: { id: string; kind: string } | null;
  }) => void;
  editMode?: EditMode;
  onEditModeChange?: (mode: EditMode) => void;
  /** The parts (node edit) or vertex (stitch edit) picked in the edit mode, shared with the inspector. */
  editSession?: EditSession;
  /** A knife line or lasso drawn with the cutter tool. */
  onCut?: (path: CutPath, keepInside: boolean) => void;
  /** How the cutter draws: a straight line, a freehand trail or pen nodes. */
  cutterMode?: CutterMode;
  onOpenTextEdit?: (id: string) => void;
  onOpenPixelEdit?: (id: string) => void;
  onOpenLineArtEdit?: (id: string) => void;
  /** A magic-wand press at a world point (Shift adds to the last region). */
  onWandClick?: (e: { world: Point; shift: boolean }) => void;
  className?: string;
  style?: CSSProperties;
}

export type EditMode =
  null | { kind: "node_edit"; objectId: string } | { kind: "stitch_edit"; blockId: string };

export interface CanvasEditorHandle {
  escape(): void;
  backspaceOrDelete(): void;
  copy(): boolean;
  cut(): boolean;
  paste(): string[];
  canPaste(): boolean;
  duplicateSelection(offset?: boolean): string[];
  getViewportState(): ViewState;
  zoomToPhysicalScale(ppi: number): void;
  setZoomPreset(factor: number, ppi: number): void;
  zoomToFit(): void;
  zoomToBBox(box: readonly number[]): void;
  zoomToSelection(): void;
  zoomToHoop(): void;
  panToHoopCenter(): void;
  panToPoint(x: number, y: number): void;
  zoomBy(factor: number): void;
  getZoomPercent(ppi?: number): number;
  getActivePreviewTransform(): { matrix: Transform2D; ids: Set<string> } | null;
  getAnimatorStitchLimits(): Map<string, number> | null;
  isDragActive(): boolean;
  commitDraft(): boolean;
  hasPoppableDraft(): boolean;
  popDraftPoint(): boolean;
  /** Node-edit mode: the selected anchors moved by (dx, dy) mm. */
  nudgeNodes(dx: number, dy: number): void;
  hasSelectedNodes(): boolean;
  cancelGesture(): void;
}

const SHAPE_TOOLS = SHAPE_TOOL_KINDS;
const GUIDE_TOOLS: Readonly<Record<string, Guide["kind"]>> = {
  ruler: "line",
  guide_rect: "rect",
  guide_ellipse: "ellipse",
};

/** Where a guide drag ends: Shift snaps a line's direction to 45° and makes boxes square. */
function guideEnd(kind: Guide["kind"], start: Point, p: Point, shift: boolean): Point {
  if (!shift) return p;
  return kind === "line" ? snapAngle(start, p) : squareConstraint(start, p);
}
const MARQUEE_MIN_MM = 0.5;

/** The decoded bitmap registered for a picture's asset path. */
const registeredBitmap = (assetPath: string): CanvasImageSource | null =>
  getPictureBitmap(assetPath)?.bitmap ?? null;
const LONG_PRESS_MS = 500;
const LONG_PRESS_SLOP_PX = 10;

type Drag =
  | { kind: "pan"; last: Point }
  | { kind: "marquee"; start: Point; now: Point; mode: "replace" | "add" | "remove" }
  | { kind: "lasso"; trail: Point[]; mode: "replace" | "add" | "remove" }
  | { kind: "guide"; guideKind: Guide["kind"]; start: Point; now: Point }
  | { kind: "fillAngle"; drag: FillAngleDrag; startScreen: Point; moved: boolean }
  | { kind: "satinGuide"; draft: SatinGuideDraft }
  | {
      kind: "move";
      startScreen: Point;
      armed: boolean;
      gesture: TransformGesture;
      ids: Set<string>;
    }
  | {
      kind: "handle";
      startScreen: Point;
      armed: boolean;
      gesture: TransformGesture;
      ids: Set<string>;
    }
  | ({ kind: "shape" } & ShapeDrag)
  | { kind: "locked"; id: string; startScreen: Point }
  | { kind: "guideEdit"; edit: GuideEdit; now: Guide; startScreen: Point; armed: boolean };

function isTextField(t: EventTarget | null): boolean {
  const el = t as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName);
}

function pointerKind(e: PointerEvent | React.PointerEvent): PointerKind {
  return e.pointerType === "touch" ? "touch" : e.pointerType === "pen" ? "pen" : "mouse";
}

// A pointer can end (pen lifted, touch cancelled) before its capture call runs; the browser then
// throws, and a lost capture only means the drag ends at the canvas edge.
function capturePointer(el: Element, id: number): void {
  try {
    el.setPointerCapture?.(id);
  } catch {
    /* the pointer is no longer active */
  }
}

function releasePointer(el: Element, id: number): void {
  try {
    el.releasePointerCapture?.(id);
  } catch {
    /* the pointer is no longer active */
  }
}

export const CanvasEditor = forwardRef<CanvasEditorHandle, CanvasEditorProps>(
  function CanvasEditor(props, ref) {
    const containerRef = useRef<HTMLDivElement>(null);
    const canvasRef = useRef<HTMLCanvasElement>(null);
    const propsRef = useRef(props);
    propsRef.current = props;
    const viewRef = useRef<ViewState>({ ...DEFAULT_VIEW });
    const dirtyRef = useRef(true);
    const snapRef = useRef<{ state: DesignState; scene: SceneResolution }>({
      state: props.store.getSnapshot(),
      scene: resolveSceneVisibility(props.store.getSnapshot()),
    });
    const cacheRef = useRef(new PathCache());
    const layerRef = useRef(new DesignLayerCache());
    const dragRef = useRef<Drag | null>(null);
    const draftRef = useRef<Draft | null>(null);
    const hoverRef = useRef<Set<string>>(new Set());
    const guidesRef = useRef<GuideLine[] | null>(null);
    const keysRef = useRef({ space: false, alt: false });
    const lastPointerRef = useRef<Point>({ x: 0, y: 0 });
    const zoomReportRef = useRef<number | null>(null);
    const draftReportRef = useRef<string | null>(null);
    const paintsRef = useRef(0);
    const pointersRef = useRef(new Map<number, Point>());
    const [connectorMenu, setConnectorMenu] = useState<{
      x: number;
      y: number;
      conn: Connection;
      overridden: boolean;
    } | null>(null);
    const pinchRef = useRef<{
      startZoom: number;
      startDist: number;
      world: Point;
      lastMid: Point;
    } | null>(null);
    const longPressRef = useRef<{ timer: ReturnType<typeof setTimeout>; start: Point } | null>(
      null,
    );
    const swallowMenuUntilRef = useRef(0);
    const nodeLayerRef = useRef<NodeEditLayerHandle>(null);
    // The sew-out player as this canvas advances it; the panel's changes (pause, seek, speed)
    // replace it through the link, without re-rendering this component.
    const playerRef = useRef<PlayerState | null>(props.sewOut?.player?.state ?? null);
    const needleRef = useRef(props.sewOut?.player?.showNeedle ?? false);
    const playerClockRef = useRef<PlayerClock>({ last: null, reportedAt: -Infinity });
    const sewOutRef = useRef(new SewOutCache());
    const limitsRef = useRef<ReadonlyMap<string, number> | null>(null);
    const pictureVersionRef = useRef(0);
    useEffect(() => {
      const link = props.sewOut;
      if (!link) return;
      const take = (player: SewOutPlayer | null) => {
        playerRef.current = player?.state ?? null;
        needleRef.current = player?.showNeedle ?? false;
        playerClockRef.current = { ...playerClockRef.current, last: null };
        dirtyRef.current = true;
      };
      take(link.player);
      return link.onChange(take);
    }, [props.sewOut]);
    const ownSession = useMemo(createEditSession, []);
    const editSession = props.editSession ?? ownSession;
    const canvasSnap = useCallback((world: Point, modKey: boolean) => {
      const p = propsRef.current;
      return snapPoint(world, {
        zoom: viewRef.current.zoom,
        snapEnabled: !!p.snapEnabled,
        snapGrid: !!p.snapGrid,
        modKey,
        tutorialPoints: tutorialSnapPoints(),
      });
    }, []);

    const markDirty = useCallback(() => {
      dirtyRef.current = true;
    }, []);
    // Any prop change may change the picture.
    dirtyRef.current = true;

    const viewSource = useMemo(() => viewNotifier(() => viewRef.current), []);
    const setView = useCallback(
      (v: ViewState) => {
        const prev = viewRef.current;
        viewRef.current = { ...v, zoom: clampZoom(v.zoom) };
        dirtyRef.current = true;
        viewSource.changed(prev);
      },
      [viewSource],
    );

    // Store subscription: keep the snapshot and drop cached paths of touched ids.
    useEffect(() => {
      const store = props.store;
      const take = (s: DesignState, touched: readonly string[] | null) => {
        const prev = snapRef.current.state;
        if (touched && touched.length) cacheRef.current.invalidate(touched);
        else if (s !== prev) {
          const old = new Map<string, unknown>(
            [...prev.vectorObjects, ...prev.blocks].map((o) => [o.id, o]),
          );
          cacheRef.current.invalidate(
            [...s.vectorObjects, ...s.blocks].filter((o) => old.get(o.id) !== o).map((o) => o.id),
          );
        }
        snapRef.current = { state: s, scene: resolveSceneVisibility(s) };
        dirtyRef.current = true;
      };
      take(store.getSnapshot(), null);
      return store.subscribe((s, touched) => take(s, touched));
    }, [props.store]);

    // Pictures decode after they are added or opened: repaint when the registry changes.
    useEffect(
      () =>
        subscribePictures(() => {
          pictureVersionRef.current++;
          dirtyRef.current = true;
        }),
      [],
    );

    // Canvas size follows the container.
    useEffect(() => {
      const el = containerRef.current;
      const canvas = canvasRef.current;
      if (!el || !canvas) return;
      const apply = () => {
        const r = el.getBoundingClientRect();
        const dpr = window.devicePixelRatio || 1;
        const w = Math.floor(r.width),
          h = Math.floor(r.height);
        const pw = Math.max(1, Math.floor(r.width * dpr)),
          ph = Math.max(1, Math.floor(r.height * dpr));
        if (canvas.width !== pw || canvas.height !== ph) {
          canvas.width = pw;
          canvas.height = ph;
        }
        canvas.style.width = `${w}px`;
        canvas.style.height = `${h}px`;
        const v = viewRef.current;
        if (v.width !== w || v.height !== h || v.dpr !== dpr)
          setView({ ...v, width: w, height: h, dpr });
        paint();
      };
      const ro = new ResizeObserver(apply);
      ro.observe(el);
      apply();
      return () => ro.disconnect();
      // eslint-disable-next-line react-hooks/exhaustive-deps
    }, []);

    const previewOf = (): { matrix: Transform2D; ids: Set<string> } | null => {
      const d = dragRef.current;
      if (!d || (d.kind !== "move" && d.kind !== "handle") || !d.armed) return null;
      return { matrix: d.gesture.preview, ids: d.ids };
    };

    function paint(): void {
      const canvas = canvasRef.current;
      const ctx = canvas?.getContext("2d");
      if (!canvas || !ctx) return;
      const p = propsRef.current;
      const { state, scene } = snapRef.current;
      const d = dragRef.current;
      const v = viewRef.current;
      let shapeGesture = null;
      if (d?.kind === "shape") shapeGesture = shapeGestureOf(d, p.shapeDefaults);
      const marquee =
        d?.kind === "marquee"
          ? {
              box: [
                Math.min(d.start.x, d.now.x),
                Math.min(d.start.y, d.now.y),
                Math.max(d.start.x, d.now.x),
                Math.max(d.start.y, d.now.y),
              ] as Box,
              subtract: d.mode === "remove" || keysRef.current.alt,
            }
          : null;
      paintsRef.current++;
      canvas.dataset.paints = String(paintsRef.current);
      const sewOut = sewOutNow();
      const limits =
        sewOut && (p.renderMode === "stitch" || p.renderMode === "realistic")
          ? sewOut.limits
          : null;
      limitsRef.current = limits;
      paintScene(ctx, {
        state,
        stitchOrder: state.stitchOrder,
        viewport: v,
        theme: p.theme ?? DEFAULT_CANVAS_THEME,
        renderMode: p.renderMode ?? "vector",
        cache: cacheRef.current,
        // An edit mode draws its own overlay instead of the selection's outline and box.
        selection: new Set(p.editMode ? [] : p.selection),
        hoverIds: hoverRef.current,
        scene,
        preview: previewOf(),
        limits,
        playerRunning: !!sewOut,
        needle: sewOut && needleRef.current ? sewOut.needle : null,
        show: {
          grid: p.showGrid ?? false,
          axes: p.showAxes ?? true,
          rulers: p.showRulers ?? true,
          guides: true,
          points: p.showPoints ?? false,
          jumps: p.showJumps ?? false,
          trims: p.showTrims ?? false,
        },
        stitchMarkersEveryView: p.stitchMarkersEveryView ?? false,
        connectionThresholds: p.connectionThresholds,
        gpu: {
          stitch: !!p.gpuStitchActive,
          realistic: !!p.gpuRealisticActive,
          refImages: !!p.gpuDrawsRefImages,
        },
        pictureBitmap: registeredBitmap,
        lineDropped: p.lineDropped,
        pictureVersion: pictureVersionRef.current,
        hoop: p.hoop === undefined ? { widthMm: 100, heightMm: 100, shape: "rect" } : p.hoop,
        rulerUnit: p.rulerUnit ?? "metric",
        overlays: {
          marquee,
          fillAngle: d?.kind === "fillAngle" && d.moved ? d.drag : null,
          satinGuides: p.editMode
            ? null
            : satinGuidesOverlay(
                state,
                p.selection,
                d?.kind === "satinGuide" ? d.draft : null,
                p.tool === SATIN_GUIDE_TOOL,
              ),
          guidePreview: d?.kind === "guide" ? createGuide(d.guideKind, d.start, d.now) : null,
          guideEdit: d?.kind === "guideEdit" && d.armed ? d.now : null,
          lasso:
            d?.kind === "lasso"
              ? { trail: d.trail, subtract: d.mode === "remove" || keysRef.current.alt }
              : null,
          freehand:
            draftRef.current?.kind === "freehand"
              ? freehandOverlay(draftRef.current.state, v.zoom)
              : null,
          shapeGesture,
          smartGuides: guidesRef.current,
          scaleLabel: d?.kind === "handle" && d.armed && d.gesture.mode === "scale",
        },
        designLayer: layerRef.current,
      });
      const draft = draftRef.current;
      if (draft && draftPointCount(draft) > 0) {
        ctx.save();
        ctx.setTransform(v.dpr, 0, 0, v.dpr, 0, 0);
        const toScreen = (x: number, y: number) => worldToScreen(v, x, y);
        if (draft.kind === "stitch") {
          const th = p.theme ?? DEFAULT_CANVAS_THEME;
          paintStitchDraft(ctx, draft.state, toScreen, {
            stitch: th.selectionBox,
            jump: th.hoopWarning,
            first: th.snapIndicator,
          });
        } else paintDraft(ctx, draft, toScreen);
        ctx.restore();
      }
    }

    /** The sew-out timeline of the current design (cached per snapshot and thresholds). */
    function sewOutTimeline() {
      const p = propsRef.current;
      const state = snapRef.current.state;
      return sewOutRef.current.timelineFor(
        state,
        state.stitchOrder,
        p.connectionThresholds ?? DEFAULT_CONNECTION_THRESHOLDS,
        p.connectionRunLengthMm,
      );
    }

    /** The sew-out at the player's current stitch; null without a player. */
    function sewOutNow(): SewOutAt | null {
      const player = playerRef.current;
      return player
        ? sewOutRef.current.at(snapRef.current.state, sewOutTimeline(), player.currentStitchIndex)
        : null;
    }

    /** Advances a playing sew-out by the time since the last frame; reports to the owner sparingly. */
    function stepPlayer(now: number): void {
      const player = playerRef.current;
      if (!player) return;
      const p = propsRef.current;
      const stops = player.isPlaying ? sewOutTimeline().stops.map((s) => s.at) : [];
      const r = advancePlayer(player, now, playerClockRef.current, stops);
      playerClockRef.current = r.clock;
      if (r.next === player) return;
      playerRef.current = r.next;
      dirtyRef.current = true;
      if (r.report) p.sewOut?.tick(r.next);
    }

    /** Eases the freehand close-loop hint one frame towards shown or hidden. */
    function stepFreehandHint(): void {
      const draft = draftRef.current;
      if (draft?.kind !== "freehand") return;
      const state = freehandStepHint(draft.state, viewRef.current.zoom);
      if (state === draft.state) return;
      draftRef.current = { kind: "freehand", state };
      dirtyRef.current = true;
    }

    // Frame loop: paints only when dirty.
    useEffect(() => {
      let raf = 0;
      const tick = (now: number) => {
        raf = requestAnimationFrame(tick);
        const pct = zoomPercent(viewRef.current.zoom, propsRef.current.devicePpi ?? 96);
        if (pct !== zoomReportRef.current) {
          zoomReportRef.current = pct;
          propsRef.current.onZoomChange?.(pct);
        }
        const draft = draftRef.current;
        const draftKind = draft && draftPointCount(draft) > 0 ? draft.kind : null;
        if (draftKind !== draftReportRef.current) {
          draftReportRef.current = draftKind;
          propsRef.current.onActiveDraftChange?.(draftKind);
        }
        stepPlayer(now);
        stepFreehandHint();
        if (!dirtyRef.current) return;
        dirtyRef.current = false;
        paint();
      };
      raf = requestAnimationFrame(tick);
      return () => cancelAnimationFrame(raf);
      // eslint-disable-next-line react-hooks/exhaustive-deps
    }, []);

    // ----- helpers -------------------------------------------------------------------------

    const worldAt = (e: { clientX: number; clientY: number }): Point => {
      const r = canvasRef.current!.getBoundingClientRect();
      return screenToWorld(viewRef.current, e.clientX - r.left, e.clientY - r.top);
    };
    const screenAt = (e: { clientX: number; clientY: number }): Point => {
      const r = canvasRef.current!.getBoundingClientRect();
      return { x: e.clientX - r.left, y: e.clientY - r.top };
    };
    const setCursor = (c: string) => {
      if (canvasRef.current && canvasRef.current.style.cursor !== c)
        canvasRef.current.style.cursor = c;
    };
    const selectionSet = () => new Set(propsRef.current.selection);
    const readOnlyBlocked = () => {
      if (!propsRef.current.isReadOnly) return false;
      propsRef.current.onReadOnlyAttempt?.();
      return true;
    };
    const editCtx = () => ({
      pushUndo: () => propsRef.current.store.pushUndo(),
      dispatch: (a: ActionRecord) => propsRef.current.store.dispatch(a),
      isReadOnly: () => !!propsRef.current.isReadOnly,
      onReadOnlyAttempt: () => propsRef.current.onReadOnlyAttempt?.(),
    });
    const selectionBox = (): Box | null => selectionBounds(snapRef.current.state, selectionSet());
    const movingIds = (sel: Set<string>) => {
      const s = snapRef.current.state;
      const parents = buildParentMap(s.sceneTree);
      const out = new Set<string>();
      for (const ref of itemRefs(s).values())
        if (inSelection(ref.id, sel, parents)) out.add(ref.id);
      return out;
    };

    /** The one selected guide, when it is visible and unlocked: its handles and body can be dragged. */
    const editableGuide = (): Guide | null => {
      const sel = propsRef.current.selection;
      if (sel.length !== 1) return null;
      const { state, scene } = snapRef.current;
      const g = state.guides.find((x) => x.id === sel[0]);
      return g && g.visible && !g.locked && !scene.hiddenIds.has(g.id) && !scene.lockedIds.has(g.id)
        ? g
        : null;
    };
    const markersVisible = () =>
      (propsRef.current.renderMode ?? "vector") === "stitch" ||
      !!propsRef.current.stitchMarkersEveryView;
    /** The visible connector within 6 px of a world point, when stitch markers are shown. */
    const connectorAt = (w: Point): Connection | null => {
      if (!markersVisible()) return null;
      const p = propsRef.current;
      const { state, scene } = snapRef.current;
      const parents = buildParentMap(state.sceneTree);
      const sel = selectionSet();
      const touching = new Set(state.stitchOrder.filter((id) => inSelection(id, sel, parents)));
      const all = cachedConnections(state, state.stitchOrder, scene, p.connectionThresholds);
      return hitConnector(
        visibleConnectors(all, { showJumps: !!p.showJumps, showTrims: !!p.showTrims }, touching),
        w.x,
        w.y,
        6 / viewRef.current.zoom,
      );
    };

    const commitShape = (d: Extract<Drag, { kind: "shape" }>) => {
      const p = propsRef.current;
      const made = shapeOfDrag(d, p.shapeDefaults);
      if (!made) return;
      if (readOnlyBlocked()) return;
      const { shape, box } = made;
      const state = snapRef.current.state;
      const id = newUuid();
      // The settings the person stored for new tatami objects ("Use for new objects") apply to
      // drawn shapes too.
      const stored = loadUserSettings().toolDefaults.params?.tatami ?? {};
      const base = { ...stored, fillType: "tatami" } as FillParams;
      const fillParams = p.seedFillParams ? p.seedFillParams(base) : base;
      p.store.pushUndo();
      p.store.dispatch(
        createAction("vector.add", {
          id,
          shape,
          color: p.currentColor ?? state.currentColor,
          color_name: p.currentColorName ?? state.currentColorName,
          fillParams,
          transform: [1, 0, 0, 1, 0, 0],
          bounding_box: box,
          visible: true,
          locked: false,
          customName: uniqueObjectName(state, autoNameForShape(shape.parametric?.kind)),
        }) as ActionRecord,
      );
      p.onSelectionChange([id]);
      p.onCommitTool?.();
    };

    /** Adds a drawn shape as a new object, its stitch type chosen for the tool. */
    const commitDrawing = (tool: string, drawn: ObjectShape) => {
      const p = propsRef.current;
      if (readOnlyBlocked()) return;
      const state = snapRef.current.state;
      const settings = loadUserSettings();
      const made = newObjectFromDrawing(tool, drawn, state.fabricPresetId, {
        toolDefaults: settings.toolDefaults,
        fabricCalibrations: settings.fabricCalibrations,
      });
      const box = shapeBounds(made.shape);
      if (!box) return;
      const id = newUuid();
      p.store.pushUndo();
      p.store.dispatch(
        createAction("vector.add", {
          id,
          shape: made.shape,
          color: p.currentColor ?? state.currentColor,
          color_name: p.currentColorName ?? state.currentColorName,
          fillParams: p.seedFillParams ? p.seedFillParams(made.fillParams) : made.fillParams,
          transform: [1, 0, 0, 1, 0, 0],
          bounding_box: box,
          visible: true,
          locked: false,
          customName: uniqueObjectName(state, autoNameForShape(made.shape.parametric?.kind)),
        }) as ActionRecord,
      );
      p.onSelectionChange([id]);
      p.onCommitTool?.();
    };
    /** Adds the placed stitches as one block and selects it. */
    const commitStitchBlock = (block: StitchBlockData) => {
      const p = propsRef.current;
      if (readOnlyBlocked()) return;
      const state = snapRef.current.state;
      const id = newUuid();
      p.store.pushUndo();
      p.store.dispatch(
        createAction("block.add", {
          id,
          color: p.currentColor ?? state.currentColor,
          color_name: p.currentColorName ?? state.currentColorName,
          vertices: block.vertices,
          transform: [1, 0, 0, 1, 0, 0],
          bounding_box: block.bounding_box,
          stitch_count: block.stitch_count,
          visible: true,
          locked: false,
          patternIndex: state.blocks.length,
        }) as ActionRecord,
      );
      p.onSelectionChange([id]);
    };
    const draftPointer = (e: React.PointerEvent<HTMLCanvasElement>, world: Point) => ({
      x: world.x,
      y: world.y,
      zoom: viewRef.current.zoom,
      shift: e.shiftKey,
      alt: e.altKey,
      pointerType: pointerKind(e),
      curve: !!propsRef.current.penCurveMode,
      pressure: e.pressure,
    });

    // ----- pointer -------------------------------------------------------------------------

    const onPointerDown = (e: React.PointerEvent<HTMLCanvasElement>) => {
      const p = propsRef.current;
      const canvas = canvasRef.current!;
      const world = worldAt(e);
      const screen = screenAt(e);
      lastPointerRef.current = screen;
      pointersRef.current.set(e.pointerId, screen);
      const kind = pointerKind(e);
      if (kind !== "mouse" && pointersRef.current.size === 2) {
        // A second finger or pen starts a pinch: every gesture and draft drag is dropped.
        const [a, b] = [...pointersRef.current.values()];
        const mid = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
        pinchRef.current = {
          startZoom: viewRef.current.zoom,
          startDist: Math.max(1, Math.hypot(a.x - b.x, a.y - b.y)),
          world: screenToWorld(viewRef.current, mid.x, mid.y),
          lastMid: mid,
        };
        dragRef.current = null;
        if (draftRef.current) draftRef.current = draftCancelDrag(draftRef.current);
        guidesRef.current = null;
        cancelLongPress();
        for (const id of pointersRef.current.keys()) releasePointer(canvas, id);
        markDirty();
        return;
      }
      if (kind !== "mouse" && p.tool === "select" && pointersRef.current.size === 1) {
        cancelLongPress();
        const at = { clientX: e.clientX, clientY: e.clientY, shiftKey: e.shiftKey };
        longPressRef.current = {
          start: screen,
          timer: setTimeout(() => {
            longPressRef.current = null;
            dragRef.current = null;
            swallowMenuUntilRef.current = Date.now() + 1000;
            openObjectMenu(at);
            markDirty();
          }, LONG_PRESS_MS),
        };
      }
      if (e.button === 1 || keysRef.current.space || (p.tool === "pan" && e.button === 0)) {
        dragRef.current = { kind: "pan", last: screen };
        capturePointer(canvas, e.pointerId);
        setCursor("grabbing");
        return;
      }
      if (p.interactionLocked || e.button !== 0) return;
      if ((p.tool === "wand" || p.tool === "magic_wand") && p.onWandClick) {
        p.onWandClick({ world, shift: e.shiftKey });
        return;
      }
      const state = snapRef.current.state;
      const zoom = viewRef.current.zoom;
      const sel = selectionSet();
      const shapeKind = SHAPE_TOOLS[p.tool];
      const box = sel.size ? selectionBox() : null;
      const mod = e.ctrlKey || e.metaKey;
      const startGestureOnSelection = (): boolean => {
        if (!box) return false;
        const h = hitTransformHandle(box, world.x, world.y, zoom, pointerKind(e));
        if (h) {
          dragRef.current = {
            kind: "handle",
            startScreen: screen,
            armed: false,
            gesture: startHandleGesture(h, world.x, world.y, box),
            ids: movingIds(sel),
          };
          capturePointer(canvas, e.pointerId);
          return true;
        }
        const hit = hitTestGuidesAndObjects(state, state.stitchOrder, world.x, world.y, zoom);
        if (
          hit &&
          inSelection(hit.id, sel, buildParentMap(state.sceneTree)) &&
          !e.shiftKey &&
          !(e.altKey && p.optionClickSelectsGroups)
        ) {
          dragRef.current = {
            kind: "move",
            startScreen: screen,
            armed: false,
            gesture: startTranslate(world.x, world.y, box),
            ids: movingIds(sel),
          };
          capturePointer(canvas, e.pointerId);
          return true;
        }
        return false;
      };
      if (isDraftTool(p.tool)) {
        // With nothing drawn yet, a press on the selection (or its handles) transforms it instead.
        if (draftPointCount(draftRef.current) === 0 && !e.shiftKey && startGestureOnSelection()) {
          p.onRequestSelectTool?.();
          return;
        }
        if (draftRef.current?.kind !== p.tool) draftRef.current = newDraft(p.tool);
        const snapped = snapPoint(world, {
          zoom,
          snapEnabled: !!p.snapEnabled,
          snapGrid: !!p.snapGrid,
          modKey: mod,
          tutorialPoints: tutorialSnapPoints(),
        });
        draftRef.current = draftDown(draftRef.current!, draftPointer(e, snapped));
        capturePointer(canvas, e.pointerId);
        markDirty();
        return;
      }
      if (p.tool === "select") {
        const guide = editableGuide();
        const grab = guide
          ? (hitGuideHandle(guide, world.x, world.y, zoom, kind) ??
            (hitGuide(guide, world.x, world.y, GUIDE_HIT_PX / zoom) ? "body" : null))
          : null;
        if (guide && grab) {
          dragRef.current = {
            kind: "guideEdit",
            edit: startGuideEdit(guide, grab, world),
            now: guide,
            startScreen: screen,
            armed: false,
          };
          capturePointer(canvas, e.pointerId);
          return;
        }
        if (startGestureOnSelection()) return;
        const conn = !e.shiftKey ? connectorAt(world) : null;
        if (conn) {
          if (readOnlyBlocked()) return;
          p.store.pushUndo();
          p.store.dispatch(
            createAction("connection.toggle", {
              key: conn.key,
              inferred: conn.inferred,
            }) as ActionRecord,
          );
          return;
        }
        const hit = hitTestGuidesAndObjects(state, state.stitchOrder, world.x, world.y, zoom);
        capturePointer(canvas, e.pointerId);
        if (hit) {
          let next: string[];
          if (e.shiftKey)
            next = sel.has(hit.id) ? [...sel].filter((i) => i !== hit.id) : [...sel, hit.id];
          else if (e.altKey)
            next = p.optionClickSelectsGroups
              ? clickSelection(pickContext(state), [], hit.id)
              : [...sel].filter((i) => i !== hit.id);
          else next = clickSelection(pickContext(state), [...sel], hit.id);
          p.onSelectionChange(next);
          p.onItemClick?.({ id: hit.id, world, shift: e.shiftKey, alt: e.altKey, modKey: mod });
          if (hit.kind !== "guide" && !e.shiftKey && !e.altKey) {
            const nextSel = new Set(next);
            const nb =
              selectionBounds(state, nextSel) ?? itemWorldBox(state, itemRefs(state).get(hit.id)!);
            dragRef.current = {
              kind: "move",
              startScreen: screen,
              armed: false,
              gesture: startTranslate(world.x, world.y, nb),
              ids: movingIds(nextSel),
            };
          }
          markDirty();
          return;
        }
        const locked = lockedItemAt(state, state.stitchOrder, world.x, world.y, zoom);
        if (locked) {
          dragRef.current = { kind: "locked", id: locked, startScreen: screen };
          return;
        }
        dragRef.current = {
          kind: "marquee",
          start: world,
          now: world,
          mode: e.shiftKey ? "add" : e.altKey ? "remove" : "replace",
        };
        markDirty();
        return;
      }
      if (p.tool === SATIN_GUIDE_TOOL) {
        const press = pressSatinGuide(state, p.selection, world, zoom, e.altKey);
        if (press?.kind === "remove") {
          if (!readOnlyBlocked()) p.onRemoveSatinGuide?.(press.objectId, press.index);
        } else if (press) {
          dragRef.current = { kind: "satinGuide", draft: press.draft };
          capturePointer(canvas, e.pointerId);
        }
        markDirty();
        return;
      }
      if (p.tool === "fill_angle") {
        dragRef.current = {
          kind: "fillAngle",
          drag: fillAngleDrag(world, world, e.shiftKey),
          startScreen: screen,
          moved: false,
        };
        capturePointer(canvas, e.pointerId);
        markDirty();
        return;
      }
      const guideKind = GUIDE_TOOLS[p.tool];
      if (guideKind) {
        const s = snapPoint(world, {
          zoom,
          snapEnabled: !!p.snapEnabled,
          snapGrid: !!p.snapGrid,
          modKey: mod,
          tutorialPoints: tutorialSnapPoints(),
        });
        dragRef.current = { kind: "guide", guideKind, start: s, now: s };
        capturePointer(canvas, e.pointerId);
        markDirty();
        return;
      }
      if (p.tool === "lasso_select") {
        dragRef.current = {
          kind: "lasso",
          trail: extendTrail([], world),
          mode: e.shiftKey ? "add" : e.altKey ? "remove" : "replace",
        };
        capturePointer(canvas, e.pointerId);
        markDirty();
        return;
      }
      if (p.tool === "color_select") {
        const hit = hitTestGuidesAndObjects(state, state.stitchOrder, world.x, world.y, zoom);
        const next =
          hit && hit.kind !== "guide"
            ? colorSelection(
                state,
                hit.id,
                p.selection,
                e.shiftKey ? "add" : e.altKey ? "remove" : "replace",
              )
            : null;
        if (!next) return;
        p.onSelectionChange(next);
        p.onCommitTool?.();
        markDirty();
        return;
      }
      if (shapeKind) {
        if (!e.shiftKey && startGestureOnSelection()) {
          p.onRequestSelectTool?.();
          return;
        }
        const s = snapPoint(world, {
          zoom,
          snapEnabled: !!p.snapEnabled,
          snapGrid: !!p.snapGrid,
          modKey: mod,
          tutorialPoints: tutorialSnapPoints(),
        });
        dragRef.current = {
          kind: "shape",
          shape: shapeKind,
          start: s,
          now: s,
          square: e.shiftKey,
          fromCenter: e.altKey,
        };
        capturePointer(canvas, e.pointerId);
        markDirty();
      }
    };

    const updateHover = (world: Point, screen: Point, e: { shiftKey: boolean }) => {
      const p = propsRef.current;
      const state = snapRef.current.state;
      const zoom = viewRef.current.zoom;
      let cursor = toolCursor(p.tool, keysRef.current.space);
      let hovered: string | null = null;
      const guide = p.tool === "select" && !keysRef.current.space ? editableGuide() : null;
      const guideGrab = guide ? hitGuideHandle(guide, world.x, world.y, zoom) : null;
      if (guideGrab)
        cursor = guideGrab === "from" || guideGrab === "to" ? "move" : handleCursor(guideGrab);
      else if (guide && hitGuide(guide, world.x, world.y, GUIDE_HIT_PX / zoom)) cursor = "grab";
      else if (p.tool === "select" && !keysRef.current.space) {
        const box = p.selection.length ? selectionBox() : null;
        const h: HandleId | null = box ? hitTransformHandle(box, world.x, world.y, zoom) : null;
        const hit = hitTestGuidesAndObjects(state, state.stitchOrder, world.x, world.y, zoom);
        hovered = hit?.id ?? null;
        if (h) cursor = handleCursor(h);
        else if (
          hit &&
          inSelection(hit.id, selectionSet(), buildParentMap(state.sceneTree)) &&
          !e.shiftKey
        )
          cursor = "grab";
      }
      void screen;
      setCursor(cursor);
      const prev = hoverRef.current;
      if ((hovered ?? null) !== ([...prev][0] ?? null)) {
        hoverRef.current = hovered ? new Set([hovered]) : new Set();
        markDirty();
      }
    };

    const onPointerMove = (e: React.PointerEvent<HTMLCanvasElement>) => {
      const p = propsRef.current;
      const world = worldAt(e);
      const screen = screenAt(e);
      lastPointerRef.current = screen;
      if (pointersRef.current.has(e.pointerId)) pointersRef.current.set(e.pointerId, screen);
      const lp = longPressRef.current;
      if (lp && Math.hypot(screen.x - lp.start.x, screen.y - lp.start.y) > LONG_PRESS_SLOP_PX)
        cancelLongPress();
      const pinch = pinchRef.current;
      if (pinch && pointersRef.current.size >= 2) {
        const [a, b] = [...pointersRef.current.values()];
        const mid = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
        const zoom = clampZoom(
          (pinch.startZoom * Math.hypot(a.x - b.x, a.y - b.y)) / pinch.startDist,
        );
        const v = viewRef.current;
        // The world point under the start midpoint follows the midpoint.
        setView({
          ...v,
          zoom,
          centerX: pinch.world.x - (mid.x - v.width / 2) / zoom,
          centerY: pinch.world.y + (mid.y - v.height / 2) / zoom,
        });
        return;
      }
      const d = dragRef.current;
      const draft = draftRef.current;
      if (!d && draft && draft.kind === p.tool) {
        draftRef.current = draftMove(draft, draftPointer(e, world));
        markDirty();
        return;
      }
      if (!d) {
        updateHover(world, screen, e);
        return;
      }
      const zoom = viewRef.current.zoom;
      switch (d.kind) {
        case "pan": {
          const v = viewRef.current;
          setView({
            ...v,
            centerX: v.centerX - (screen.x - d.last.x) / v.zoom,
            centerY: v.centerY + (screen.y - d.last.y) / v.zoom,
          });
          d.last = screen;
          return;
        }
        case "marquee":
          d.now = world;
          markDirty();
          return;
        case "lasso":
          extendTrail(d.trail, world);
          markDirty();
          return;
        case "fillAngle": {
          const s = screenAt(e);
          if (
            Math.hypot(s.x - d.startScreen.x, s.y - d.startScreen.y) >=
            hitToleranceFor(pointerKind(e))
          )
            d.moved = true;
          d.drag = fillAngleDrag(d.drag.startMm, world, e.shiftKey);
          markDirty();
          return;
        }
        case "satinGuide":
          d.draft = moveSatinGuide(snapRef.current.state, d.draft, world, zoom);
          markDirty();
          return;
        case "guide":
          d.now = guideEnd(
            d.guideKind,
            d.start,
            snapPoint(world, {
              zoom,
              snapEnabled: !!p.snapEnabled,
              snapGrid: !!p.snapGrid,
              modKey: e.ctrlKey || e.metaKey,
              tutorialPoints: tutorialSnapPoints(),
            }),
            e.shiftKey,
          );
          markDirty();
          return;
        case "shape":
          d.now = snapPoint(world, {
            zoom,
            snapEnabled: !!p.snapEnabled,
            snapGrid: !!p.snapGrid,
            modKey: e.ctrlKey || e.metaKey,
            tutorialPoints: tutorialSnapPoints(),
          });
          d.square = e.shiftKey;
          d.fromCenter = e.altKey;
          markDirty();
          return;
        case "move":
        case "handle": {
          if (!d.armed) {
            if (!dragStarted(d.startScreen, screen, d.kind === "handle" ? 3 : 4)) return;
            d.armed = true;
            setCursor(d.kind === "move" ? "grabbing" : canvasRef.current!.style.cursor);
          }
          d.gesture = updateTransformGesture(d.gesture, world.x, world.y, {
            shift: e.shiftKey,
            alt: e.altKey,
          });
          guidesRef.current = null;
          if (d.kind === "move" && p.snapEnabled && !e.shiftKey) {
            const s = snapRef.current.state;
            const start = d.gesture.startCombined;
            const m = d.gesture.preview;
            const moving: Box = [
              start[0] + m[4],
              start[1] + m[5],
              start[2] + m[4],
              start[3] + m[5],
            ];
            const others: Box[] = [];
            if (p.snapObjects ?? true)
              for (const ref of itemRefs(s).values())
                if (
                  !d.ids.has(ref.id) &&
                  ref.kind !== "guide" &&
                  !snapRef.current.scene.hiddenIds.has(ref.id)
                )
                  others.push(itemWorldBox(s, ref));
            const hoop = p.hoop === undefined ? { widthMm: 100, heightMm: 100 } : p.hoop;
            const hoopBox: Box | null =
              p.snapHoop && hoop
                ? [-hoop.widthMm / 2, -hoop.heightMm / 2, hoop.widthMm / 2, hoop.heightMm / 2]
                : null;
            const r = smartGuides(moving, others, { zoom, snapGrid: !!p.snapGrid, hoopBox });
            d.gesture = { ...d.gesture, preview: [1, 0, 0, 1, m[4] + r.dx, m[5] + r.dy] };
            if (p.snapGuidesEnabled ?? true) guidesRef.current = r.lines;
          }
          markDirty();
          return;
        }
        case "guideEdit": {
          if (!d.armed) {
            if (!dragStarted(d.startScreen, screen, d.edit.grab === "body" ? 4 : 3)) return;
            d.armed = true;
          }
          // Handles land on the grid (and tutorial points) like drawn points; a moved body keeps its offset.
          const at =
            d.edit.grab === "body" || d.edit.grab === "rotate"
              ? world
              : snapPoint(world, {
                  zoom,
                  snapEnabled: !!p.snapEnabled,
                  snapGrid: !!p.snapGrid,
                  modKey: e.ctrlKey || e.metaKey,
                  tutorialPoints: tutorialSnapPoints(),
                });
          d.now = updateGuideEdit(d.edit, at, e.shiftKey);
          markDirty();
          return;
        }
        case "locked":
          return;
      }
    };

    const onPointerUp = (e: React.PointerEvent<HTMLCanvasElement>) => {
      const p = propsRef.current;
      pointersRef.current.delete(e.pointerId);
      cancelLongPress();
      if (pinchRef.current) {
        if (pointersRef.current.size < 2) pinchRef.current = null;
        return;
      }
      const d = dragRef.current;
      dragRef.current = null;
      guidesRef.current = null;
      if (canvasRef.current) releasePointer(canvasRef.current, e.pointerId);
      const draft = draftRef.current;
      if (!d && draft && draft.kind === p.tool) {
        const r = draftUp(draft, viewRef.current.zoom);
        draftRef.current = r.draft;
        if (r.committed) commitDrawing(draft.kind, r.committed);
        markDirty();
        return;
      }
      if (!d) return;
      markDirty();
      const state = snapRef.current.state;
      switch (d.kind) {
        case "pan":
          setCursor(toolCursor(p.tool, keysRef.current.space));
          return;
        case "marquee": {
          const w = Math.abs(d.now.x - d.start.x),
            h = Math.abs(d.now.y - d.start.y);
          if (w < MARQUEE_MIN_MM && h < MARQUEE_MIN_MM) {
            if (d.mode === "replace" && !e.shiftKey && !e.altKey) return;
            return;
          }
          const rect = [
            Math.min(d.start.x, d.now.x),
            Math.min(d.start.y, d.now.y),
            Math.max(d.start.x, d.now.x),
            Math.max(d.start.y, d.now.y),
          ];
          const inside = itemsInRect(state, rect);
          const mode = keysRef.current.alt || e.altKey ? "remove" : d.mode;
          const cur = p.selection;
          const next =
            mode === "add"
              ? [...new Set([...cur, ...inside])]
              : mode === "remove"
                ? cur.filter((id) => !inside.includes(id))
                : inside;
          p.onSelectionChange(next);
          return;
        }
        case "fillAngle": {
          if (!d.moved) return;
          if (p.isReadOnly) {
            p.onReadOnlyAttempt?.();
            return;
          }
          p.onPickFillAngle?.(d.drag.angleDeg);
          p.onCommitTool?.();
          return;
        }
        case "satinGuide": {
          const landed = releaseSatinGuide(state, d.draft, viewRef.current.zoom);
          if (landed && !readOnlyBlocked()) p.onDrawSatinGuide?.(landed.objectId, landed.guide);
          return;
        }
        case "guide": {
          const g = createGuide(d.guideKind, d.start, d.now);
          if (!g) return;
          if (p.isReadOnly) {
            p.onReadOnlyAttempt?.();
            return;
          }
          p.store.pushUndo();
          p.store.dispatch(createAction("guide.add", g as never) as ActionRecord);
          return;
        }
        case "lasso": {
          const picked = itemsInLasso(state, d.trail);
          if (d.trail.length < 3) return;
          p.onSelectionChange(
            combineSelection(
              p.selection,
              picked,
              keysRef.current.alt || e.altKey ? "remove" : d.mode,
            ),
          );
          return;
        }
        case "shape":
          commitShape(d);
          return;
        case "move":
        case "handle":
          if (d.armed) {
            const sel = new Set(p.selection.length ? p.selection : []);
            commitTransform(
              editCtx(),
              state,
              sel.size ? sel : d.ids,
              d.gesture.preview,
              d.gesture.mode,
            );
          }
          return;
        case "guideEdit": {
          if (!d.armed || !guideChanged(d.edit.guide, d.now)) return;
          if (readOnlyBlocked()) return;
          p.store.pushUndo();
          p.store.dispatch(createAction("guide.update", d.now as never) as ActionRecord);
          return;
        }
        case "locked": {
          const s = screenAt(e);
          if (Math.hypot(s.x - d.startScreen.x, s.y - d.startScreen.y) <= 4)
            p.onLockedClick?.(d.id);
          return;
        }
      }
    };

    const onPointerCancel = (e: React.PointerEvent<HTMLCanvasElement>) => {
      pointersRef.current.delete(e.pointerId);
      if (draftRef.current) draftRef.current = draftCancelDrag(draftRef.current);
      if (pointersRef.current.size < 2) pinchRef.current = null;
      cancelLongPress();
      dragRef.current = null;
      guidesRef.current = null;
      markDirty();
    };

    // Wheel: Ctrl/Cmd zooms about the pointer, otherwise pans. Registered non-passive on the
    // container, so that it also works over the node, stitch and cutter layers on top.
    useEffect(() => {
      const el = containerRef.current;
      if (!el) return;
      const onWheel = (e: WheelEvent) => {
        e.preventDefault();
        const r = el.getBoundingClientRect();
        const v = viewRef.current;
        if (e.ctrlKey || e.metaKey)
          setView(
            zoomAbout(
              v,
              wheelZoomFactor(e.deltaY, e.deltaMode),
              e.clientX - r.left,
              e.clientY - r.top,
            ),
          );
        else setView(wheelPan(v, e));
      };
      el.addEventListener("wheel", onWheel, { passive: false });
      return () => el.removeEventListener("wheel", onWheel);
      // eslint-disable-next-line react-hooks/exhaustive-deps
    }, []);

    // ----- commands ------------------------------------------------------------------------

    const frame = (box: readonly number[] | null) => setView(frameBox(viewRef.current, box));
    const contentBounds = (): Box | null => {
      const s = snapRef.current.state;
      const scene = snapRef.current.scene;
      let out: Box | null = null;
      for (const ref of itemRefs(s).values()) {
        if (ref.kind === "guide" || scene.hiddenIds.has(ref.id)) continue;
        const b = itemWorldBox(s, ref);
        if (!b.every(Number.isFinite)) continue;
        out = out
          ? [
              Math.min(out[0], b[0]),
              Math.min(out[1], b[1]),
              Math.max(out[2], b[2]),
              Math.max(out[3], b[3]),
            ]
          : b;
      }
      return out;
    };

    const deleteSelection = () => {
      const p = propsRef.current;
      const s = snapRef.current.state;
      const sel = new Set(p.selection);
      const parents = buildParentMap(s.sceneTree);
      const pick = <T extends { id: string }>(items: T[]) =>
        items.filter((o) => inSelection(o.id, sel, parents)).map((o) => o.id);
      const vec = pick(s.vectorObjects),
        blk = pick(s.blocks),
        img = pick(s.refImages),
        gde = pick(s.guides);
      if (vec.length + blk.length + img.length + gde.length === 0) return;
      if (readOnlyBlocked()) return;
      p.store.pushUndo();
      if (vec.length) p.store.dispatch(createAction("vector.delete", { ids: vec }) as ActionRecord);
      if (blk.length) p.store.dispatch(createAction("block.delete", { ids: blk }) as ActionRecord);
      if (img.length)
        p.store.dispatch(createAction("ref_image.delete", { ids: img }) as ActionRecord);
      for (const id of gde) p.store.dispatch(createAction("guide.delete", { id }) as ActionRecord);
      p.onSelectionChange([]);
    };

    const handle: CanvasEditorHandle = {
      escape() {
        if (draftPointCount(draftRef.current) > 0) {
          draftRef.current = newDraft(propsRef.current.tool);
          markDirty();
          return;
        }
        const d = dragRef.current;
        const active = new Set<string>();
        if (d?.kind === "shape") active.add("shapeGesture");
        if (d?.kind === "move" || d?.kind === "handle") active.add("transformGesture");
        if (d?.kind === "marquee") active.add("marquee");
        if (d?.kind === "lasso") active.add("lasso");
        if (d?.kind === "guide") active.add("guideDraw");
        if (d?.kind === "satinGuide" || propsRef.current.tool === SATIN_GUIDE_TOOL)
          active.add("satinGuideDraft");
        if (d?.kind === "fillAngle") active.add("fillAngleDraft");
        if (d?.kind === "guideEdit") active.add("guideEdit");
        if (propsRef.current.editMode) active.add("editMode");
        const target = escapeTarget(active, propsRef.current.selection.length > 0);
        if (target === "satinGuideDraft") {
          if (escapeSatinGuide(d?.kind === "satinGuide" ? d.draft : null) === "leaveTool")
            propsRef.current.onCommitTool?.();
          dragRef.current = null;
        } else if (target === "fillAngleDraft") {
          dragRef.current = null;
          propsRef.current.onCommitTool?.();
        } else if (target === "editMode") propsRef.current.onEditModeChange?.(null);
        else if (target === "selection") {
          // A marquee in progress ends with the selection cleared as well.
          dragRef.current = null;
          propsRef.current.onSelectionChange([]);
        } else if (target) dragRef.current = null;
        else if (d?.kind === "marquee") dragRef.current = null;
        guidesRef.current = null;
        markDirty();
      },
      backspaceOrDelete: () => {
        // A drawing in progress loses its last point; in node-edit mode Delete removes nodes, never the object.
        if (handleRef.current.hasPoppableDraft()) handleRef.current.popDraftPoint();
        else if (propsRef.current.editMode?.kind === "node_edit")
          nodeLayerRef.current?.deleteSelected();
        else deleteSelection();
      },
      nudgeNodes: (dx, dy) => nodeLayerRef.current?.nudge(dx, dy),
      hasSelectedNodes: () => !!nodeLayerRef.current?.hasSelectedNodes(),
      cancelGesture: () => nodeLayerRef.current?.cancelGesture(),
      copy: () => copyObjects(snapRef.current.state, propsRef.current.selection),
      cut() {
        const p = propsRef.current;
        if (readOnlyBlocked()) return false;
        const r = cutObjects(snapRef.current.state, p.selection);
        if (!r.copied) return false;
        p.store.pushUndo();
        if (r.deletedVectorIds.length)
          p.store.dispatch(
            createAction("vector.delete", { ids: r.deletedVectorIds }) as ActionRecord,
          );
        if (r.deletedBlockIds.length)
          p.store.dispatch(
            createAction("block.delete", { ids: r.deletedBlockIds }) as ActionRecord,
          );
        p.onSelectionChange([]);
        return true;
      },
      paste(): string[] {
        const p = propsRef.current;
        const plan = clipboardPastePlan({ kind: "inPlace" });
        if (!plan || readOnlyBlocked()) return [];
        const ids = pasteClipboardObjects(p.store, plan);
        p.onSelectionChange(ids);
        return ids;
      },
      canPaste: () => hasClipboardObjects(),
      duplicateSelection(offset = true) {
        const p = propsRef.current;
        if (readOnlyBlocked()) return [];
        const { ids } = duplicateObjects(p.store, snapRef.current.state, p.selection, !offset);
        if (ids.length) p.onSelectionChange(ids);
        return ids;
      },
      getViewportState: () => ({ ...viewRef.current }),
      zoomToPhysicalScale: (ppi) => setView({ ...viewRef.current, zoom: zoomPresetValue(1, ppi) }),
      setZoomPreset: (factor, ppi) =>
        setView({ ...viewRef.current, zoom: zoomPresetValue(factor, ppi) }),
      zoomToFit: () => frame(contentBounds()),
      zoomToBBox: (box) => frame(box),
      zoomToSelection: () => {
        const b = selectionBox();
        if (b) frame(b);
      },
      zoomToHoop: () => {
        const h =
          propsRef.current.hoop === undefined
            ? { widthMm: 100, heightMm: 100 }
            : propsRef.current.hoop;
        if (h) frame([-h.widthMm / 2, -h.heightMm / 2, h.widthMm / 2, h.heightMm / 2]);
      },
      panToHoopCenter: () => setView({ ...viewRef.current, centerX: 0, centerY: 0 }),
      panToPoint: (x, y) => {
        if (Number.isFinite(x) && Number.isFinite(y))
          setView({ ...viewRef.current, centerX: x, centerY: y });
      },
      zoomBy: (factor) => {
        if (Number.isFinite(factor) && factor > 0)
          setView({ ...viewRef.current, zoom: viewRef.current.zoom * factor });
      },
      getZoomPercent: (ppi = propsRef.current.devicePpi ?? 96) =>
        zoomPercent(viewRef.current.zoom, ppi),
      getActivePreviewTransform: () => {
        const pv = previewOf();
        return pv ? { matrix: pv.matrix, ids: new Set(pv.ids) } : null;
      },
      getAnimatorStitchLimits: () => (limitsRef.current ? new Map(limitsRef.current) : null),
      isDragActive: () => dragRef.current !== null && dragRef.current.kind !== "locked",
      commitDraft() {
        const draft = draftRef.current;
        if (!draft || draftPointCount(draft) === 0) return false;
        const r = draftFinish(draft, viewRef.current.zoom);
        if (r.block) {
          draftRef.current = newDraft(draft.kind);
          commitStitchBlock(r.block);
          markDirty();
          return true;
        }
        if (!r.shape) {
          if (r.warningKey) propsRef.current.onCommitWarning?.(r.warningKey);
          return false;
        }
        draftRef.current = newDraft(draft.kind);
        commitDrawing(draft.kind, r.shape);
        markDirty();
        return true;
      },
      hasPoppableDraft: () => draftPointCount(draftRef.current) > 0,
      popDraftPoint() {
        const draft = draftRef.current;
        if (!draft || draftPointCount(draft) === 0) return false;
        draftRef.current = draftPop(draft);
        markDirty();
        return true;
      },
    };
    const handleRef = useRef(handle);
    handleRef.current = handle;
    useImperativeHandle(ref, () => handleRef.current, []);

    // ----- keys ----------------------------------------------------------------------------

    useEffect(() => {
      const down = (e: KeyboardEvent) => {
        const p = propsRef.current;
        if (p.inputPaused) return;
        if (e.key === " " && !isTextField(e.target)) {
          if (!keysRef.current.space) {
            keysRef.current.space = true;
            setCursor("grab");
          }
          e.preventDefault();
          return;
        }
        if (e.key === "Alt") {
          keysRef.current.alt = true;
          markDirty();
        }
        if (isTextField(e.target)) return;
        if (e.key === "Escape") {
          // One Escape acts once: whichever of this and the command runner sees it first claims it.
          if (e.defaultPrevented) return;
          e.preventDefault();
          handleRef.current.escape();
          return;
        }
        if (e.key === "Enter" && handleRef.current.hasPoppableDraft()) {
          e.preventDefault();
          handleRef.current.commitDraft();
          return;
        }
        if ((e.key === "Backspace" || e.key === "Delete") && handleRef.current.hasPoppableDraft()) {
          e.preventDefault();
          handleRef.current.popDraftPoint();
          return;
        }
        if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
        const k = e.key.toLowerCase();
        if (k === "c") {
          if (handleRef.current.copy()) e.preventDefault();
        } else if (k === "x") {
          if (handleRef.current.cut()) e.preventDefault();
        } else if (k === "v") {
          if (!hasClipboardObjects()) return;
          e.preventDefault();
          if (e.shiftKey) {
            const w = screenToWorld(
              viewRef.current,
              lastPointerRef.current.x,
              lastPointerRef.current.y,
            );
            const plan = clipboardPastePlan({ kind: "atCursor", worldX: w.x, worldY: w.y });
            if (plan && !readOnlyBlocked())
              p.onSelectionChange(pasteClipboardObjects(p.store, plan));
          } else handleRef.current.paste();
        } else if (k === "d") {
          e.preventDefault();
          handleRef.current.duplicateSelection(true);
        }
      };
      const up = (e: KeyboardEvent) => {
        if (e.key === " ") {
          keysRef.current.space = false;
          setCursor(toolCursor(propsRef.current.tool));
        }
        if (e.key === "Alt") {
          keysRef.current.alt = false;
          markDirty();
        }
      };
      window.addEventListener("keydown", down);
      window.addEventListener("keyup", up);
      return () => {
        window.removeEventListener("keydown", down);
        window.removeEventListener("keyup", up);
      };
      // eslint-disable-next-line react-hooks/exhaustive-deps
    }, []);

    // Switching tools drops the other tools' drafts.
    useEffect(() => {
      const d = dragRef.current;
      if (d && d.kind === "shape" && SHAPE_TOOLS[props.tool] !== d.shape) dragRef.current = null;
      if (draftRef.current && draftRef.current.kind !== props.tool) draftRef.current = null;
      if (d?.kind === "satinGuide" && !draftAfterToolChange(d.draft, props.tool)) dragRef.current = null;
      if (d?.kind === "fillAngle" && props.tool !== "fill_angle") dragRef.current = null;
      setCursor(toolCursor(props.tool, keysRef.current.space));
      markDirty();
    }, [props.tool, markDirty]);

    function cancelLongPress() {
      if (longPressRef.current) clearTimeout(longPressRef.current.timer);
      longPressRef.current = null;
    }
    useEffect(() => () => cancelLongPress(), []);

    function openObjectMenu(e: { clientX: number; clientY: number; shiftKey: boolean }) {
      const p = propsRef.current;
      if (!p.onObjectContextMenu) return;
      const w = worldAt(e);
      const s = snapRef.current.state;
      const hit = hitTestGuidesAndObjects(s, s.stitchOrder, w.x, w.y, viewRef.current.zoom);
      p.onObjectContextMenu({ anchorX: e.clientX, anchorY: e.clientY, shift: e.shiftKey, hit });
    }

    /** Double click with the select tool: drill into a selected group, or open the item's editor. */
    const onDoubleClick = (e: React.MouseEvent<HTMLCanvasElement>) => {
      const p = propsRef.current;
      // A double click finishes the manual stitches.
      if (p.tool === "stitch" && draftRef.current?.kind === "stitch") {
        handleRef.current.commitDraft();
        return;
      }
      if (p.tool !== "select" || p.interactionLocked) return;
      const w = worldAt(e);
      const s = snapRef.current.state;
      const hit = hitTestGuidesAndObjects(s, s.stitchOrder, w.x, w.y, viewRef.current.zoom);
      if (!hit || hit.kind === "guide" || hit.kind === "image") return;
      const drilled = drillSelection(pickContext(s), p.selection, hit.id);
      if (
        drilled &&
        (drilled.length !== p.selection.length || drilled.some((id, i) => id !== p.selection[i]))
      ) {
        p.onSelectionChange(drilled);
        return;
      }
      if (hit.kind === "block") {
        p.onEditModeChange?.({ kind: "stitch_edit", blockId: hit.id });
        return;
      }
      const o = s.vectorObjects.find((v) => v.id === hit.id);
      const kind = o?.shape.parametric?.kind;
      if (kind === "text") p.onOpenTextEdit?.(hit.id);
      else if (kind === "pixel_grid") p.onOpenPixelEdit?.(hit.id);
      else if (kind === "line_art") p.onOpenLineArtEdit?.(hit.id);
      else p.onEditModeChange?.({ kind: "node_edit", objectId: hit.id });
    };

    const onContextMenu = (e: React.MouseEvent<HTMLCanvasElement>) => {
      const conn = connectorAt(worldAt(e));
      if (conn) {
        e.preventDefault();
        const r = containerRef.current!.getBoundingClientRect();
        setConnectorMenu({
          x: e.clientX - r.left,
          y: e.clientY - r.top,
          conn,
          overridden: snapRef.current.state.connectionOverrides.has(conn.key),
        });
        return;
      }
      if (!propsRef.current.onObjectContextMenu) return;
      e.preventDefault();
      // The menu a long press already opened is not opened again by the system's own.
      if (Date.now() < swallowMenuUntilRef.current) return;
      openObjectMenu(e);
    };

    return (
      <div
        ref={containerRef}
        className={props.className}
        style={{
          position: "relative",
          overflow: "hidden",
          width: "100%",
          height: "100%",
          ...props.style,
        }}
      >
        <canvas
          ref={canvasRef}
          data-testid="design-canvas"
          style={{ position: "absolute", inset: 0, touchAction: "none", display: "block" }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={onPointerCancel}
          onPointerLeave={() => {
            if (!dragRef.current && hoverRef.current.size) {
              hoverRef.current = new Set();
              markDirty();
            }
          }}
          onContextMenu={onContextMenu}
          onDoubleClick={onDoubleClick}
        />
        {props.editMode?.kind === "node_edit" && (
          <NodeEditLayer
            ref={nodeLayerRef}
            store={props.store}
            objectId={props.editMode.objectId}
            session={editSession}
            view={viewSource}
            isReadOnly={() => !!propsRef.current.isReadOnly}
            onReadOnlyAttempt={() => propsRef.current.onReadOnlyAttempt?.()}
            onExit={() => propsRef.current.onEditModeChange?.(null)}
            snapPoint={canvasSnap}
          />
        )}
        {props.editMode?.kind === "stitch_edit" && (
          <StitchEditLayer
            store={props.store}
            blockId={props.editMode.blockId}
            session={editSession}
            view={viewSource}
            isReadOnly={() => !!propsRef.current.isReadOnly}
            onReadOnlyAttempt={() => propsRef.current.onReadOnlyAttempt?.()}
            onExit={() => propsRef.current.onEditModeChange?.(null)}
          />
        )}
        {props.tool === "cutter" && !props.editMode && props.onCut && (
          <CutterLayer
            view={viewSource}
            mode={props.cutterMode}
            onCut={(path, keep) => propsRef.current.onCut?.(path, keep)}
            getTargets={() => knifeSnapTargets(snapRef.current.state, propsRef.current.selection)}
            snapPoint={canvasSnap}
          />
        )}
        {connectorMenu && (
          <ConnectorMenu
            {...connectorMenu}
            onClose={() => setConnectorMenu(null)}
            onPick={(type) => {
              const p = propsRef.current;
              setConnectorMenu(null);
              if (readOnlyBlocked()) return;
              p.store.pushUndo();
              const key = connectorMenu.conn.key;
              p.store.dispatch(
                (type === null
                  ? createAction("connection.clear_override", { key })
                  : createAction("connection.set_override", {
                      key,
                      type,
                      inferred: connectorMenu.conn.inferred,
                    })) as ActionRecord,
              );
            }}
          />
        )}
      </div>
    );
  },
);

const CONNECTION_LABEL_KEYS: Record<ConnectionType, string> = {
  trim: "viewport.connectorTrim",
  jump: "viewport.connectorJump",
  connected: "viewport.connectorConnect",
};

function ConnectorMenu(p: {
  x: number;
  y: number;
  conn: Connection;
  overridden: boolean;
  onClose: () => void;
  onPick: (t: ConnectionType | null) => void;
}) {
  const { t: tr } = useAppTranslation();
  useEffect(() => {
    const close = (e: Event) => {
      if (e instanceof KeyboardEvent && e.key !== "Escape") return;
      p.onClose();
    };
    window.addEventListener("keydown", close);
    window.addEventListener("pointerdown", close);
    return () => {
      window.removeEventListener("keydown", close);
      window.removeEventListener("pointerdown", close);
    };
  }, [p]);
  const item: CSSProperties = {
    display: "flex",
    gap: 8,
    width: "100%",
    textAlign: "left",
    border: "none",
    background: "transparent",
    padding: "5px 10px",
    font: "inherit",
    fontSize: 13,
    cursor: "pointer",
    color: "inherit",
  };
  return (
    <div
      role="menu"
      aria-label={tr("viewport.connectorTypeAria")}
      onPointerDown={(e) => e.stopPropagation()}
      style={{
        position: "absolute",
        left: p.x,
        top: p.y,
        width: 200,
        boxSizing: "border-box",
        background: "var(--panel-bg)",
        color: "var(--text-primary)",
        border: "1px solid var(--panel-border)",
        borderRadius: 6,
        boxShadow: "var(--shadow-float)",
        padding: "4px 0",
        zIndex: 20,
      }}
    >
      <div style={{ padding: "4px 10px", fontSize: 11, color: "var(--text-muted)" }}>
        {tr("viewport.connectorTypeAria")}
      </div>
      {CONNECTION_TYPES.map((t) => (
        <button
          key={t}
          role="menuitemradio"
          aria-checked={p.conn.type === t}
          style={item}
          onClick={() => p.onPick(t)}
        >
          <span style={{ width: 12 }}>{p.conn.type === t ? "✓" : ""}</span>
          {tr(CONNECTION_LABEL_KEYS[t])}
        </button>
      ))}
      {p.overridden && (
        <button
          role="menuitem"
          style={{ ...item, borderTop: "1px solid var(--panel-border)" }}
          onClick={() => p.onPick(null)}
        >
          <span style={{ width: 12 }} />
          {tr("viewport.connectorClearOverride")}
        </button>
      )}
    </div>
  );
}

/** How many frames the canvas painted; the idle benchmark reads it. */
export function canvasPaintCount(el: HTMLCanvasElement | null): number {
  return Number(el?.dataset.paints ?? 0);
}
