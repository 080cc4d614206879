// Vector, stitch and realistic views of the canvas, with the cycle shortcut in each tooltip.
import type { Command } from "../../editor/commands/types";
import { findCommand } from "../../editor/commands/commands";
import { currentKeyPlatform, formatShortcut } from "../../editor/commands/keys";
import { useAppTranslation } from "../../ui/kit";
import { SegmentedPicker, type PickerChoice } from "./SegmentedPicker";

export type RenderMode = "vector" | "stitch" | "realistic";

export interface RenderModeToggleProps {
  mode: RenderMode;
  onChange: (mode: RenderMode) => void;
  /** The command registry, for the shortcut of the cycle command. */
  commands?: readonly Command[];
  animating?: boolean;
  /** Whether a WebGPU adapter is there; realistic mode needs one. */
  webGpu?: boolean;
  floating?: boolean;
  variant?: "toolbar" | "segmented";
  vectorIcon?: string;
}

export function RenderModeToggle(p: RenderModeToggleProps) {
  const { t } = useAppTranslation();
  const cycle = p.commands ? findCommand(p.commands, "view.cycle_render_mode") : undefined;
  const shortcut = cycle?.shortcut ? formatShortcut(cycle.shortcut, currentKeyPlatform()) : null;
  const withShortcut = (label: string) =>
    shortcut ? t("view.renderWithShortcut", { label, shortcut }) : label;
  const choices: PickerChoice<RenderMode>[] = [
    p.animating
      ? {
          value: "vector",
          icon: p.vectorIcon ?? "render-vector",
          label: t("view.renderVector"),
          description: t("view.vectorCantAnimate"),
          disabled: true,
        }
      : {
          value: "vector",
          icon: p.vectorIcon ?? "render-vector",
          label: withShortcut(t("view.renderVector")),
        },
    { value: "stitch", icon: "render-stitch", label: withShortcut(t("view.renderStitch")) },
    p.webGpu
      ? {
          value: "realistic",
          icon: "render-realistic",
          label: withShortcut(t("view.renderRealistic")),
        }
      : {
          value: "realistic",
          icon: "render-realistic",
          label: t("view.renderRealistic"),
          description: t("view.realisticNeedsWebGpu"),
          disabled: true,
        },
  ];
  return (
    <div
      className={`render-mode-toggle${p.floating ? " render-mode-toggle--floating" : ""}`}
      data-testid="render-mode-toggle"
    >
      <SegmentedPicker
        choices={choices}
        value={p.mode}
        onChange={p.onChange}
        ariaLabel={t("view.renderModes")}
        iconSize={p.variant === "segmented" ? 18 : 22}
        tooltipPlacement="bottom"
      />
    </div>
  );
}
