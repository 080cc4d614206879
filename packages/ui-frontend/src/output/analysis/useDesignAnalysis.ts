import { useCallback, useEffect, useRef, useState } from "react";
import type { DesignState } from "../../document/model";
import type { DocumentStore } from "../../document/store";
import { withThreadWeights } from "../../palette/threads/weights";
import type { EncodableBlock, Platform } from "../../platform/types";
import { resolveSceneVisibility } from "../../scene/resolve";
import { type AnalysisHoop, checkObjects, type ObjectFinding } from "./checks";
import { type EngineAnalysis, type Fabric, runStitchAnalysis, triageHotspots } from "./report";

export type MapChoice = "coverage" | "stitches" | "penetration" | "verdict";

export interface AnalysisResult {
  analysis: EngineAnalysis;
  verdictRaised: boolean;
  checks: ObjectFinding[];
  triage: ReturnType<typeof triageHotspots>;
  bitmaps: Record<MapChoice, ImageBitmap> | null;
  durationMs: number;
  empty: boolean;
}

export interface AnalysisState {
  status: "idle" | "running" | "ready" | "error";
  result: AnalysisResult | null;
  error: string | null;
  fabric: Fabric;
  encoded: boolean;
  mapChoice: MapChoice;
  mapOpacity: number;
  located: number | null;
}

export interface DesignAnalysis extends AnalysisState {
  run: () => void;
  setFabric: (f: Fabric) => void;
  setEncoded: (e: boolean) => void;
  setMapChoice: (m: MapChoice) => void;
  setMapOpacity: (o: number) => void;
  locateHotspot: (index: number) => void;
  clearLocated: () => void;
}

/** A frame on the canvas: x as in the design, y in the view's frame (negated). */
export interface LocateFrame {
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
}

export interface UseDesignAnalysisOptions {
  store: DocumentStore;
  enabled: boolean;
  platform: Pick<Platform, "analyzeDensity">;
  buildBlocks: () => Promise<EncodableBlock[]>;
  locate: (frame: LocateFrame, objectIds: string[]) => void;
  hoop: AnalysisHoop | null;
}

const MAX_CACHE = 12;
const snapshotIds = new WeakMap<DesignState, number>();
let nextSnapshotId = 1;

/** A number that changes whenever the design does. */
function changeCounter(state: DesignState): number {
  let id = snapshotIds.get(state);
  if (id === undefined) snapshotIds.set(state, (id = nextSnapshotId++));
  return id;
}

export function analysisKey(
  state: DesignState,
  fabric: Fabric,
  encoded: boolean,
  hoop: AnalysisHoop | null,
): string {
  const hoopKey = hoop ? `${hoop.name}|${hoop.shape}|${hoop.width} x ${hoop.height}` : "nohoop";
  return `${changeCounter(state)}|${fabric}|${encoded ? "dst" : "raw"}|${hoopKey}`;
}

async function decodeMaps(
  maps: EngineAnalysis["maps"],
): Promise<Record<MapChoice, ImageBitmap> | null> {
  if (!maps || typeof createImageBitmap !== "function") return null;
  try {
    const decode = (bytes: Uint8Array) =>
      createImageBitmap(new Blob([bytes as BlobPart], { type: "image/png" }));
    const [coverage, stitches, penetration, verdict] = await Promise.all([
      decode(maps.coverage),
      decode(maps.stitches),
      decode(maps.penetration),
      decode(maps.verdict),
    ]);
    return { coverage, stitches, penetration, verdict };
  } catch {
    return null;
  }
}

export function useDesignAnalysis(o: UseDesignAnalysisOptions): DesignAnalysis {
  const [state, setState] = useState<AnalysisState>({
    status: "idle",
    result: null,
    error: null,
    fabric: "standard",
    encoded: true,
    mapChoice: "coverage",
    mapOpacity: 0.85,
    located: null,
  });
  const cache = useRef(new Map<string, AnalysisResult>());
  const latest = useRef(0);
  const opts = useRef(o);
  opts.current = o;

  const runWith = useCallback(async (fabric: Fabric, encoded: boolean) => {
    const { store, enabled, platform, buildBlocks, hoop } = opts.current;
    if (!enabled) return;
    const snapshot = store.getSnapshot();
    const key = analysisKey(snapshot, fabric, encoded, hoop);
    const hit = cache.current.get(key);
    const runId = ++latest.current;
    if (hit) {
      setState((s) => ({ ...s, status: "ready", result: hit, error: null, located: null }));
      return;
    }
    setState((s) => ({ ...s, status: "running", error: null }));
    const started = performance.now();
    try {
      const blocks = await buildBlocks();
      const state = store.getSnapshot();
      const { hiddenIds } = resolveSceneVisibility(state);
      const checks = checkObjects(state, hiddenIds, hoop);
      let result: AnalysisResult;
      if (blocks.length === 0) {
        result = {
          analysis: null as unknown as EngineAnalysis,
          verdictRaised: false,
          checks,
          triage: { rows: [], stacking: 0, minor: 0 },
          bitmaps: null,
          durationMs: performance.now() - started,
          empty: true,
        };
      } else {
        const { analysis, verdictRaised } = await runStitchAnalysis(
          platform,
          withThreadWeights(blocks, state.palette),
          state,
          { fabric, encoded },
        );
        const bitmaps = await decodeMaps(analysis.maps);
        result = {
          analysis,
          verdictRaised,
          checks,
          triage: triageHotspots(analysis.report, analysis.hotspotObjects),
          bitmaps,
          durationMs: performance.now() - started,
          empty: false,
        };
      }
      if (runId !== latest.current) return;
      if (cache.current.size >= MAX_CACHE) cache.current.clear();
      cache.current.set(key, result);
      setState((s) => ({ ...s, status: "ready", result, error: null, located: null }));
    } catch (e) {
      if (runId !== latest.current) return;
      setState((s) => ({
        ...s,
        status: "error",
        error: e instanceof Error ? e.message : String(e),
      }));
    }
  }, []);

  const stateRef = useRef(state);
  stateRef.current = state;
  const run = useCallback(
    () => void runWith(stateRef.current.fabric, stateRef.current.encoded),
    [runWith],
  );

  const setFabric = useCallback(
    (fabric: Fabric) => {
      const hadResult = stateRef.current.result !== null;
      setState((s) => ({ ...s, fabric }));
      if (hadResult) void runWith(fabric, stateRef.current.encoded);
    },
    [runWith],
  );
  const setEncoded = useCallback(
    (encoded: boolean) => {
      const hadResult = stateRef.current.result !== null;
      setState((s) => ({ ...s, encoded }));
      if (hadResult) void runWith(stateRef.current.fabric, encoded);
    },
    [runWith],
  );

  const locateHotspot = useCallback((index: number) => {
    const r = stateRef.current.result;
    const h = r?.analysis?.report.hotspots[index];
    if (!r || !h) return;
    const [minX, minY, maxX, maxY] = h.bounds_mm;
    opts.current.locate({ minX: minX!, maxX: maxX!, minY: -maxY!, maxY: -minY! }, [
      ...(r.analysis.hotspotObjects[index] ?? []),
    ]);
    setState((s) => ({ ...s, located: index }));
  }, []);

  useEffect(() => {
    if (!o.enabled) latest.current++;
  }, [o.enabled]);

  return {
    ...state,
    run,
    setFabric,
    setEncoded,
    setMapChoice: (mapChoice) => setState((s) => ({ ...s, mapChoice })),
    setMapOpacity: (mapOpacity) => setState((s) => ({ ...s, mapOpacity })),
    locateHotspot,
    clearLocated: () => setState((s) => ({ ...s, located: null })),
  };
}
