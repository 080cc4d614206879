// The cutter tool's options in the inspector: how the cut is drawn, with that mode's help.
import { currentKeyPlatform, shortcutHints, type KeyPlatform } from "../../editor/commands/keys";
import type { UserSettings } from "../../settings/userSettings";
import { useAppTranslation } from "../../ui/kit";
import { InspectorSection } from "../InspectorSection";
import { ChoiceGroup } from "./ChoiceGroup";

export type CutterMode = UserSettings["cutterMode"];

const HELP: Record<CutterMode, string> = {
  line: "inspector.cutterHelpLine",
  freehand: "inspector.cutterHelpFreehand",
  pen: "inspector.cutterHelpPen",
};

export function CutterSection(p: {
  mode: CutterMode;
  onChange: (mode: CutterMode) => void;
  platform?: KeyPlatform;
}) {
  const { t } = useAppTranslation();
  const keys = shortcutHints(p.platform ?? currentKeyPlatform());
  return (
    <InspectorSection title={t("inspector.cutter")} testId="cutter-section">
      <ChoiceGroup
        label={t("inspector.cutterModeLabel")}
        value={p.mode}
        onChange={p.onChange}
        choices={[
          { value: "line", icon: "segment-line", label: t("inspector.cutterModeLine") },
          { value: "freehand", icon: "freehand", label: t("inspector.cutterModeFreehand") },
          { value: "pen", icon: "pen", label: t("inspector.cutterModePen") },
        ]}
      />
      <p className="ins-help">{t(HELP[p.mode], { alt: keys.alt })}</p>
      <p className="ins-help">{t("inspector.cutterSnapHelp", { mod: keys.mod })}</p>
    </InspectorSection>
  );
}
