// The tool rail beside the canvas: the tools the canvas has, with the active one pressed.
import { useAppTranslation } from "../i18n/useAppTranslation";

export interface RailTool {
  id: string;
  labelKey: string;
  glyph: string;
}

export const RAIL_TOOLS: readonly RailTool[] = [
  { id: "select", labelKey: "toolRail.select", glyph: "➚" },
  { id: "pan", labelKey: "toolRail.pan", glyph: "✥" },
  { id: "shape_rect", labelKey: "toolRail.rectangle", glyph: "▭" },
  { id: "shape_ellipse", labelKey: "toolRail.ellipse", glyph: "◯" },
  { id: "shape_polygon", labelKey: "toolRail.polygon", glyph: "⬡" },
  { id: "shape_star", labelKey: "toolRail.star", glyph: "☆" },
  { id: "wand", labelKey: "toolRail.wand", glyph: "✦" },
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
}: {
  tool: string;
  onTool: (id: string) => void;
  onAction?: (id: string) => void;
  zoomPercent: number;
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
            title={label}
            aria-pressed={on}
            onClick={() => onTool(r.id)}
            className={on ? "btn btn--icon btn--active" : "btn btn--icon"}
            style={{ width: 36, height: 36, fontSize: 17 }}
          >
            {r.glyph}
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
