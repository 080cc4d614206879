import {
  createAction,
  type ActionPayloads,
  type ActionRecord,
  type ActionType,
} from "../document/actions";
import {
  DEFAULT_FABRIC_ID,
  type Contour,
  type ObjectShape,
  type PathNode,
  type TieParams,
} from "../document/model";
import { DocumentStore } from "../document/store";
import type { Platform } from "../platform/types";
import { fabricPresetParams } from "../settings/fabricPresets";
import type { ConnectionThresholds } from "../sewing/plan";
import {
  buildSyncedBlocks,
  DEFAULT_SYNC_SETTINGS,
  encodeMachineFile,
} from "../sewing/syncedBlocks";
import type { FillParams } from "../stitch-settings/fillParams";
import { RegenScheduler } from "./regenScheduler";

const DISC_DIAMETER_MM = 24;
const BAR_LENGTH_MM = 30;
const BAR_WIDTH_MM = 4;
// Control-handle length of a four-arc circle.
const KAPPA = 0.5522847498;

function circle(id: string, cx: number, cy: number, r: number): Contour {
  const k = r * KAPPA;
  const node = (x: number, y: number, dx: number, dy: number): PathNode => ({
    x,
    y,
    handleIn: { x: x - dx, y: y - dy },
    handleOut: { x: x + dx, y: y + dy },
    nodeType: "symmetric",
  });
  // Counter-clockwise from the right-most point.
  return {
    id,
    closed: true,
    points: [
      node(cx + r, cy, 0, k),
      node(cx, cy + r, -k, 0),
      node(cx - r, cy, 0, -k),
      node(cx, cy - r, k, 0),
    ],
  };
}

function bar(id: string, cx: number, cy: number, horizontal: boolean): ObjectShape {
  const h = BAR_LENGTH_MM / 2;
  const w = BAR_WIDTH_MM / 2;
  const rail = (side: number): Contour => ({
    id: `${id}-${side < 0 ? "a" : "b"}`,
    closed: false,
    points: horizontal
      ? [
          { x: cx - h, y: cy + side * w, nodeType: "corner" },
          { x: cx + h, y: cy + side * w, nodeType: "corner" },
        ]
      : [
          { x: cx + side * w, y: cy - h, nodeType: "corner" },
          { x: cx + side * w, y: cy + h, nodeType: "corner" },
        ],
  });
  const a = rail(-1);
  const b = rail(1);
  return {
    contours: [a, b],
    parametric: {
      kind: "satin_column",
      leftRailContourId: a.id,
      rightRailContourId: b.id,
      rungs: [],
      closed: false,
    },
  };
}

/** The calibration swatch's four objects: two tatami discs at 0° and 90°, two satin bars across and up. */
export function pullCalibrationObjects(
  fabricId: string,
): { id: string; shape: ObjectShape; fillParams: FillParams }[] {
  // Base settings, then the fabric's, then the fields the swatch measures.
  const disc = (angle: number): FillParams => ({
    ...Object.assign(
      {
        fillType: "tatami",
        angle: 15,
        rowSpacing: 0.25,
        stitchLength: 4,
        staggers: 4,
        fillUnderlay: true,
      },
      fabricPresetParams(fabricId, "tatami"),
    ),
    fillType: "tatami",
    angle,
    pullCompensation: 0,
  });
  const satin: FillParams = {
    ...Object.assign({ satinSpacing: 0.4 }, fabricPresetParams(fabricId, "satin")),
    fillType: "satin",
    pullCompensation: 0,
    satinPullCompensationPct: 0,
  };
  const r = DISC_DIAMETER_MM / 2;
  return [
    { id: "disc0", shape: { contours: [circle("disc0-c", -25, 25, r)] }, fillParams: disc(0) },
    { id: "disc90", shape: { contours: [circle("disc90-c", 25, 25, r)] }, fillParams: disc(90) },
    { id: "barAcross", shape: bar("barAcross", -25, -25, true), fillParams: satin },
    { id: "barUp", shape: bar("barUp", 25, -25, false), fillParams: satin },
  ];
}

type CalibrationPlatform = Pick<
  Platform,
  | "generateStitches"
  | "crossStitchFromGrid"
  | "satinGridFromGrid"
  | "syncAllVertices"
  | "encodePattern"
>;

/** Machine-file bytes of a pull-compensation calibration swatch for a fabric. */
export async function generatePullCalibration(
  platform: CalibrationPlatform,
  fabricPresetId: string,
  format: string,
  title: string,
  thresholds: ConnectionThresholds,
  tieSeed?: TieParams,
): Promise<Uint8Array> {
  const store = new DocumentStore();
  const act = <K extends ActionType>(type: K, payload: ActionPayloads[K]) =>
    store.dispatch(createAction(type, payload) as ActionRecord);
  if (fabricPresetId !== DEFAULT_FABRIC_ID) act("design.set_fabric_preset", { fabricPresetId });
  act("design.set_title", { title });
  const first = store.getSnapshot().palette[0];
  const color = first?.hex ?? store.getSnapshot().currentColor;
  for (const o of pullCalibrationObjects(fabricPresetId)) {
    act("vector.add", {
      id: o.id,
      shape: o.shape,
      fillParams: o.fillParams,
      color,
      color_name: first?.name ?? "",
      transform: [1, 0, 0, 1, 0, 0],
      bounding_box: [0, 0, 0, 0],
      visible: true,
      locked: false,
      ...(tieSeed ? { tieParams: tieSeed } : {}),
    });
  }
  const errors: string[] = [];
  const scheduler = new RegenScheduler(store, platform, {
    onError: (key, params) => errors.push(params ? `${key} ${JSON.stringify(params)}` : key),
  });
  scheduler.start();
  await scheduler.waitUntilIdle();
  scheduler.stop();
  if (errors.length > 0) throw new Error(errors.join("; "));
  const blocks = await buildSyncedBlocks(store.getSnapshot(), platform, {
    ...DEFAULT_SYNC_SETTINGS,
    connectThresholdMm: thresholds.connectMm,
    trimThresholdMm: thresholds.trimMm,
  });
  const bytes = await encodeMachineFile(platform, blocks, format);
  if (typeof bytes === "string") throw new Error(`${format} encoded as text`);
  return bytes;
}
