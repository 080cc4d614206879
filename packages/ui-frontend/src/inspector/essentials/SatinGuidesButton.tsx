// The bar's way into the satin-guide tool for one inner satin: arms the tool, shows how many
// guides the object keeps and clears them all.
import { currentKeyPlatform, shortcutHints } from "../../editor/commands/keys";
import { getSatinGuides } from "../../stitch-settings/accessors";
import { Icon, Tooltip, useAppTranslation } from "../../ui/kit";
import type { SettingsBlockProps } from "../settings/SettingRows";

export function SatinGuidesButton(p: {
  s: SettingsBlockProps;
  armed: boolean;
  onToggle: () => void;
}) {
  const { t } = useAppTranslation();
  const count = getSatinGuides(p.s.params).length;
  const guarded = (run: () => void) => () => (p.s.isReadOnly ? p.s.onReadOnlyAttempt() : run());
  return (
    <>
      <Tooltip
        label={t("essentials.satinGuides")}
        description={t("essentials.satinGuidesHelp")}
        placement="bottom"
      >
        <button
          type="button"
          className={`ins-btn ess-guides${p.armed ? " is-armed" : ""}`}
          aria-pressed={p.armed}
          aria-label={t("essentials.satinGuidesAria", { count })}
          onClick={guarded(p.onToggle)}
        >
          <Icon name="param-satin-guide" size={14} />
          {t("essentials.satinGuides")}
          {count > 0 && (
            <span className="ins-badge" data-testid="satin-guides-count">
              {count}
            </span>
          )}
        </button>
      </Tooltip>
      {/* Not while drawing: the bar would grow under the pointer with the first guide. */}
      {count > 0 && !p.armed && (
        <button
          type="button"
          className="ins-btn"
          onClick={guarded(() => p.s.update({ satinGuides: null }))}
        >
          {t("essentials.satinGuidesClear")}
        </button>
      )}
      {p.armed && (
        <span className="ess-hint">
          {t("essentials.satinGuidesActive", { alt: shortcutHints(currentKeyPlatform()).alt })}
        </span>
      )}
    </>
  );
}
