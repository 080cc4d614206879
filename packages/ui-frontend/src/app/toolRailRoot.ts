// The root's side of the tool rail: the slot memory it keeps and what the rail's actions open.
import { useEffect, useState } from "react";
import type { CommandContext } from "../editor/commands";
import { notAvailableYetText } from "../editor/commands/interimContext";
import { toolPaletteSections } from "../editing/toolPalette";
import { rememberSlotTool, type SlotMemory } from "./toolRailModel";

/** Remembers, per slot, the tool used last, however it was chosen (rail, menu or key). */
export function useSlotMemory(active: string): SlotMemory {
  const [memory, setMemory] = useState<SlotMemory>({});
  useEffect(() => setMemory((m) => rememberSlotTool(m, toolPaletteSections, active)), [active]);
  return memory;
}

export interface RailActionTargets {
  openShapePicker: () => void;
}

type Run = (ctx: CommandContext, targets: RailActionTargets) => void;

const RAIL_ACTIONS: Readonly<Record<string, Run>> = {
  add_shape: (_, h) => h.openShapePicker(),
  import: (c) => c.importDesignFile(),
  import_svg: (c) => c.importSvgFile(),
  import_reference: (c) => c.importReferenceFile(),
  add_text: (c) => c.openTextDialog(),
  new_pixel_art: (c) => c.createPixelArt(),
  new_line_art: (c) => c.createLineArt(),
  auto_digitize: (c) => c.openAutodigitize(),
  advanced_auto_digitize: (c) => c.openAdvancedAutodigitize(),
};

/** Runs a rail action; one whose dialog this build lacks (lettering, font import) says so. */
export function runRailAction(
  ctx: CommandContext,
  actionId: string,
  targets: RailActionTargets,
): void {
  const run = Object.prototype.hasOwnProperty.call(RAIL_ACTIONS, actionId)
    ? RAIL_ACTIONS[actionId]
    : undefined;
  if (run) run(ctx, targets);
  else ctx.toast(notAvailableYetText(), { level: "info" });
}
