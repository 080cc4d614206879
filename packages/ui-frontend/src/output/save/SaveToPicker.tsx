import { useAppTranslation } from "../../i18n/useAppTranslation";
import {
  destinationKey,
  type SaveDestination,
  sameDestination,
  type TeamLibrary,
} from "./destinations";

export interface SaveToPickerProps {
  destinations: readonly SaveDestination[];
  libraries: readonly TeamLibrary[];
  value: SaveDestination;
  onChange: (d: SaveDestination) => void;
  disabled?: boolean;
}

/** A segmented choice of library; nothing to choose (one destination) shows nothing. */
export function SaveToPicker(p: SaveToPickerProps) {
  const { t } = useAppTranslation();
  if (p.destinations.length < 2) return null;
  const label = (d: SaveDestination) =>
    d.kind === "personal"
      ? t("dialogs.saveToPersonal")
      : (p.libraries.find((l) => l.orgId === d.orgId)?.name ?? "");
  return (
    <div className="save-to-picker">
      <div style={{ fontSize: 12, opacity: 0.7, marginBottom: 4 }}>{t("dialogs.saveTo")}</div>
      <div role="radiogroup" aria-label={t("dialogs.saveTo")} style={{ display: "flex", gap: 4 }}>
        {p.destinations.map((d) => {
          const chosen = sameDestination(d, p.value);
          return (
            <button
              key={destinationKey(d)}
              type="button"
              role="radio"
              aria-checked={chosen}
              disabled={p.disabled}
              onClick={() => p.onChange(d)}
              className="btn"
              style={{
                maxWidth: 200,
                overflow: "hidden",
                textOverflow: "ellipsis",
                whiteSpace: "nowrap",
                background: chosen ? "var(--accent-bg)" : undefined,
                color: chosen ? "var(--accent-fg)" : undefined,
              }}
            >
              {label(d)}
            </button>
          );
        })}
      </div>
    </div>
  );
}
