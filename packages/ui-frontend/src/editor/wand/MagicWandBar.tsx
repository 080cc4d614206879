// The magic wand's option bar, floating above the canvas bottom.
import { useEffect, useState } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import {
  loadMagicWandSettings,
  subscribeMagicWandSettings,
  updateMagicWandSettings,
  type MagicWandSettings,
  type WandStitchMode,
} from "./settings";

export function useMagicWandSettings(): MagicWandSettings {
  const [s, setS] = useState(loadMagicWandSettings);
  useEffect(() => subscribeMagicWandSettings(setS), []);
  return s;
}

const MODES: { mode: WandStitchMode; key: string; tip?: string }[] = [
  { mode: "auto", key: "wand.modeAuto", tip: "wand.modeAutoTip" },
  { mode: "fill", key: "wand.modeFill" },
  { mode: "satin", key: "wand.modeSatin" },
];

const barStyle: React.CSSProperties = {
  position: "absolute",
  left: "50%",
  bottom: 16,
  transform: "translateX(-50%)",
  display: "flex",
  alignItems: "center",
  gap: 8,
  padding: "6px 12px",
  borderRadius: 8,
  background: "var(--surface-bg)",
  color: "var(--surface-fg)",
  boxShadow: "var(--shadow-float)",
  zIndex: 20,
  fontSize: 13,
};

export function MagicWandBar({ busy, noImage }: { busy: boolean; noImage: boolean }) {
  const { t } = useAppTranslation();
  const s = useMagicWandSettings();
  return (
    <div
      role="toolbar"
      aria-label={t("wand.toolbar")}
      data-testid="magic-wand-bar"
      style={barStyle}
      // The canvas underneath must not start a click or drag from the bar.
      onPointerDown={(e) => e.stopPropagation()}
    >
      {noImage ? (
        <span>{t("wand.noImage")}</span>
      ) : (
        <>
          <label
            title={t("wand.toleranceTip")}
            style={{ display: "flex", alignItems: "center", gap: 6 }}
          >
            {t("wand.tolerance")}
            <input
              type="range"
              min={0}
              max={100}
              step={1}
              value={s.tolerance}
              onChange={(e) =>
                updateMagicWandSettings({ tolerance: Number(e.currentTarget.value) })
              }
            />
            <output style={{ minWidth: 24, textAlign: "right" }}>{s.tolerance}</output>
          </label>
          <span
            aria-hidden="true"
            style={{ width: 1, alignSelf: "stretch", background: "currentColor", opacity: 0.3 }}
          />
          {MODES.map(({ mode, key, tip }) => (
            <button
              key={mode}
              type="button"
              aria-pressed={s.stitchMode === mode}
              title={tip ? t(tip) : undefined}
              onClick={() => updateMagicWandSettings({ stitchMode: mode })}
              style={{ fontWeight: s.stitchMode === mode ? 700 : 400 }}
            >
              {t(key)}
            </button>
          ))}
          {busy && <span role="status">{t("wand.digitizing")}</span>}
        </>
      )}
    </div>
  );
}
