// The tool rail beside the canvas: the tools the canvas has, with the active one pressed.
import { useAppTranslation } from "../i18n/useAppTranslation";
import { memoCommands } from "../editor/commands/commands";
import { cachedStoredBindings, currentKeyPlatform, formatShortcut } from "../editor/commands/keys";
import { TOOL_COMMAND_IDS } from "../editing/toolPalette";
import { Icon } from "../ui/kit";

export interface RailTool {
  id: string;
  labelKey: string;
  glyph: string;
  /** A drawing from the icon set, shown instead of the glyph. */
  icon?: string;
}

/** The command that arms a rail tool (its shortcut is the command's live binding). */
export function railCommandId(toolId: string): string | undefined {
  return toolId === "fill_angle" ? "tool.fill_angle" : TOOL_COMMAND_IDS[toolId];
}

/** The tooltip: the label, and the tool's current shortcut in parentheses when it has one. */
export function railTooltip(label: string, toolId: string): string {
  const id = railCommandId(toolId);
  const shortcut = id
    ? memoCommands(cachedStoredBindings()).find((c) => c.id === id)?.shortcut
    : undefined;
  return shortcut ? `${label} (${formatShortcut(shortcut, currentKeyPlatform())})` : label;
}

export const RAIL_TOOLS: readonly RailTool[] = [
  { id: "select", labelKey: "toolRail.select", glyph: "➚" },
  { id: "pan", labelKey: "toolRail.pan", glyph: "✥" },
  { id: "lasso_select", labelKey: "viewport.tpLasso", glyph: "◌", icon: "lasso" },
  { id: "color_select", labelKey: "viewport.tpColorSelect", glyph: "◧", icon: "color-select" },
  { id: "ruler", labelKey: "viewport.tpRuler", glyph: "⟷", icon: "ruler" },
  { id: "stitch", labelKey: "viewport.tpIndividualStitch", glyph: "⋰", icon: "stitch" },
  { id: "shape_rect", labelKey: "toolRail.rectangle", glyph: "▭" },
  { id: "shape_ellipse", labelKey: "toolRail.ellipse", glyph: "◯" },
  { id: "shape_polygon", labelKey: "toolRail.polygon", glyph: "⬡" },
  { id: "shape_star", labelKey: "toolRail.star", glyph: "☆" },
  { id: "wand", labelKey: "toolRail.wand", glyph: "✦" },
  { id: "fill_angle", labelKey: "toolRail.fillAngle", glyph: "∠", icon: "param-angle-pick" },
];

/** Rail buttons that open something rather than arm a canvas tool. */
export const RAIL_ACTIONS: readonly RailTool[] = [
  { id: "add_shape", labelKey: "viewport.tpAddShape", glyph: "✦" },
];

export function ToolRail({
  tool,
  onTool,
  onAction,
  zoomPercent,
  disabledTools,
}: {
  tool: string;
  onTool: (id: string) => void;
  onAction?: (id: string) => void;
  zoomPercent: number;
  /** Tools that cannot be armed now (the fill angle without a selected fill). */
  disabledTools?: ReadonlySet<string>;
}) {
  const { t } = useAppTranslation();
  return (
    <div
      role="toolbar"
      aria-label={t("toolRail.label")}
      aria-orientation="vertical"
      className="tool-rail"
      style={{
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        gap: 4,
        padding: "8px 4px",
        width: 48,
        background: "var(--toolbar-bg)",
        borderRight: "1px solid var(--panel-border)",
      }}
    >
      {RAIL_TOOLS.map((r) => {
        const label = t(r.labelKey);
        const on = tool === r.id;
        return (
          <button
            key={r.id}
            type="button"
            data-tool={r.id}
            aria-label={label}
            title={railTooltip(label, r.id)}
            aria-pressed={on}
            disabled={!on && !!disabledTools?.has(r.id)}
            onClick={() => onTool(r.id)}
            className={on ? "btn btn--icon btn--active" : "btn btn--icon"}
            style={{ width: 36, height: 36, fontSize: 17 }}
          >
            {r.icon ? <Icon name={r.icon} size={20} /> : r.glyph}
          </button>
        );
      })}
      {onAction
        ? RAIL_ACTIONS.map((r) => {
            const label = t(r.labelKey);
            return (
              <button
                key={r.id}
                type="button"
                data-action={r.id}
                aria-label={label}
                title={label}
                onClick={() => onAction(r.id)}
                className="btn btn--icon"
                style={{ width: 36, height: 36, fontSize: 17 }}
              >
                {r.glyph}
              </button>
            );
          })
        : null}
      <span style={{ flex: 1 }} />
      <output
        aria-label={t("toolRail.zoom")}
        style={{ fontSize: 11, color: "var(--text-secondary)" }}
      >
        {zoomPercent} %
      </output>
    </div>
  );
}
