// The stitch type and settings of an object just drawn with a tool.
import type { ObjectShape } from "../../document";
import type { FabricCalibration, PresetFillType } from "../../settings/fabricPresets";
import { mergeStitchDefaults, toolFillType, type ToolDefaults } from "../../settings/userSettings";
import type { FillParams } from "../../stitch-settings/fillParams";

const BASE: Record<PresetFillType, FillParams> = {
  running: { fillType: "running", runStitchLength: 2.5 },
  satin: { fillType: "satin", satinSpacing: 0.4, satinCornerMethod: "miter" },
  tatami: {
    fillType: "tatami",
    angle: 15,
    rowSpacing: 0.25,
    stitchLength: 4,
    staggers: 4,
    fillUnderlay: true,
  },
};

export interface ToolSettings {
  toolDefaults: ToolDefaults;
  fabricCalibrations: Readonly<Record<string, FabricCalibration>>;
}

/**
 * The base settings of a fill type, overlaid by the fabric's (calibrated) settings and the
 * person's remembered settings for that type.
 */
export function defaultParamsForFillType(
  fillType: PresetFillType,
  _tool: string,
  fabricPresetId: string,
  settings: ToolSettings = { toolDefaults: {}, fabricCalibrations: {} },
): FillParams {
  const over = mergeStitchDefaults(
    fabricPresetId,
    settings.toolDefaults,
    fillType,
    settings.fabricCalibrations,
  );
  return { ...BASE[fillType], ...over, fillType } as FillParams;
}

/** Chooses the stitch type for the tool; a tatami object gets every open contour closed. */
export function newObjectFromDrawing(
  tool: string,
  shape: ObjectShape,
  fabricPresetId: string,
  settings: ToolSettings = { toolDefaults: {}, fabricCalibrations: {} },
): { shape: ObjectShape; fillParams: FillParams } {
  const allClosed = shape.contours.length > 0 && shape.contours.every((c) => c.closed);
  const fillType = toolFillType(settings.toolDefaults, tool, allClosed);
  const out: ObjectShape =
    fillType === "tatami" && !allClosed
      ? { ...shape, contours: shape.contours.map((c) => (c.closed ? c : { ...c, closed: true })) }
      : shape;
  return {
    shape: out,
    fillParams: defaultParamsForFillType(fillType, tool, fabricPresetId, settings),
  };
}
