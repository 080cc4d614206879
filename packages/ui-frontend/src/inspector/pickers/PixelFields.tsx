// How a pixel grid is stitched: method, cell size with its advice, and the mini-satin knobs.
import { useState, useSyncExternalStore } from "react";
import type { PixelGridParams, PixelMethod, SatinDirection } from "../../document";
import {
  getSatinGridMinCellMm,
  getSatinGridSettings,
  MAX_PIXEL_CELL_MM,
  minPixelCellMm,
  subscribeSatinGridMin,
} from "../../scene/pixelGrid";
import {
  InspectorNumberRow,
  SelectRow,
  useAppTranslation,
  type TooltipPlacement,
} from "../../ui/kit";
import { SegmentedPicker, type PickerChoice } from "./SegmentedPicker";
import type { PixelChange } from "./pixelParams";

type PixelPickerMethod = "cross_stitch" | "mini_satin" | "tatami";
const PIXEL_METHODS: readonly { value: PixelPickerMethod; icon: string }[] = [
  { value: "cross_stitch", icon: "cross-stitch" },
  { value: "mini_satin", icon: "stitch-mini-satin" },
  { value: "tatami", icon: "stitch-tatami" },
];

export function PixelStitchPicker(p: {
  value: PixelMethod;
  onChange: (m: PixelPickerMethod) => void;
  disabled?: boolean;
  onReadOnlyAttempt?: () => void;
  tooltipPlacement?: TooltipPlacement;
  onboardingId?: string;
}) {
  const { t } = useAppTranslation();
  const choices: PickerChoice<PixelPickerMethod>[] = PIXEL_METHODS.map((m) => ({
    value: m.value,
    icon: m.icon,
    label: t(`pixel.method_${m.value}`),
    description: m.value === "mini_satin" ? undefined : t(`pixel.method_${m.value}Desc`),
  }));
  return (
    <SegmentedPicker
      choices={choices}
      value={p.value as PixelPickerMethod}
      onChange={p.onChange}
      disabled={p.disabled}
      onReadOnlyAttempt={p.onReadOnlyAttempt}
      ariaLabel={t("pixel.method")}
      tooltipPlacement={p.tooltipPlacement}
      onboardingId={p.onboardingId}
    />
  );
}

/** The engine's mini-satin minimum, once known. */
export function useSatinGridMin(): number | null {
  return useSyncExternalStore(subscribeSatinGridMin, getSatinGridMinCellMm);
}

const ADVISED_MM: Partial<Record<PixelMethod, number>> = { cross_stitch: 1, mini_satin: 1.5 };

/** The advice for a method's cell size, or null (tatami has none). */
export function useCellSizeAdvice(method: PixelMethod): string | null {
  const { t } = useAppTranslation();
  const engineMin = useSatinGridMin();
  const advised = ADVISED_MM[method];
  if (advised === undefined) return null;
  if (method === "cross_stitch") return t("pixel.adviceCross", { advised });
  const text = t("pixel.adviceMiniSatin", { advised });
  return engineMin === null ? text : `${text} ${t("pixel.adviceMiniSatinMin", { min: engineMin })}`;
}

export function CellSizeAdvice({ method }: { method: PixelMethod }) {
  const text = useCellSizeAdvice(method);
  return text ? <p className="ins-note">{text}</p> : null;
}

export function CellSizeInput(p: {
  value: number;
  method: PixelMethod;
  onCommit: (mm: number) => void;
  disabled?: boolean;
  onReadOnlyAttempt?: () => void;
}) {
  const { t } = useAppTranslation();
  const min = minPixelCellMm(p.method, useSatinGridMin());
  const advice = useCellSizeAdvice(p.method);
  // A refused entry remounts the field so it shows the stored size again.
  const [refused, setRefused] = useState(0);
  return (
    <InspectorNumberRow
      key={refused}
      label={t("pixel.cellSize")}
      unit="mm"
      value={p.value}
      max={MAX_PIXEL_CELL_MM}
      step={0.1}
      decimals={2}
      title={advice ? `${t("pixel.cellSizeHint")} ${advice}` : t("pixel.cellSizeHint")}
      disabled={p.disabled}
      onReadOnlyAttempt={p.onReadOnlyAttempt}
      onCommit={(mm) => {
        if (mm > 0) p.onCommit(Math.max(min, mm));
        else setRefused((n) => n + 1);
      }}
    />
  );
}

const DIRECTIONS: readonly SatinDirection[] = [
  "checkerboard",
  "checkerboardInverted",
  "bySlot",
  "horizontal",
  "vertical",
];

export function PixelSatinFields(p: {
  knobs: Pick<PixelGridParams, "satinDirection" | "satinDensityMm" | "satinBleedMm">;
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  onUpdate: (change: PixelChange) => void;
}) {
  const { t } = useAppTranslation();
  const s = getSatinGridSettings(p.knobs);
  const guard = { disabled: p.isReadOnly, onReadOnlyAttempt: p.onReadOnlyAttempt };
  const anySet =
    p.knobs.satinDirection != null ||
    p.knobs.satinDensityMm != null ||
    p.knobs.satinBleedMm != null;
  return (
    <>
      <SelectRow
        label={t("pixel.direction")}
        value={s.direction}
        options={DIRECTIONS.map((d) => ({ value: d, label: t(`pixel.direction_${d}`) }))}
        {...guard}
        onChange={(d) => p.onUpdate({ satinDirection: d })}
      />
      <InspectorNumberRow
        label={t("pixel.densityMm")}
        value={s.densityMm}
        min={0.1}
        max={2}
        step={0.05}
        modified={p.knobs.satinDensityMm != null}
        {...guard}
        onCommit={(v) => p.onUpdate({ satinDensityMm: Math.min(2, Math.max(0.1, v)) })}
      />
      <InspectorNumberRow
        label={t("pixel.bleedMm")}
        value={s.bleedMm}
        min={0}
        max={0.5}
        step={0.05}
        modified={p.knobs.satinBleedMm != null}
        {...guard}
        onCommit={(v) => p.onUpdate({ satinBleedMm: Math.min(0.5, Math.max(0, v)) })}
      />
      <p className="ins-note">{t("pixel.satin.bleedNote")}</p>
      {anySet && (
        <button
          type="button"
          className="ins-btn"
          onClick={() =>
            p.isReadOnly
              ? p.onReadOnlyAttempt()
              : p.onUpdate({ satinDirection: null, satinDensityMm: null, satinBleedMm: null })
          }
        >
          {t("inspector.resetDefaults")}
        </button>
      )}
    </>
  );
}
