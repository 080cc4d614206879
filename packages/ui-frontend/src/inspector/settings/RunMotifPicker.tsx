// Motif runs: the catalog's run motifs as wide tiles by family, and the chosen motif's rows.
import {
  chooseRunMotif,
  getRunMotif,
  getRunMotifFit,
  getRunMotifGap,
  getRunMotifSize,
  runMotifGroups,
  type RunMotif,
} from "../../stitch-settings/motifs";
import { CheckRow, useAppTranslation } from "../../ui/kit";
import { atLeast } from "./rules";
import { CheckSetting, NumberSetting, type SettingsBlockProps } from "./SettingRows";

const W = 64;
const H = 20;

export function RunTile({ motif }: { motif: RunMotif }) {
  let d = "";
  for (let i = 0; i + 1 < motif.preview.length; i += 2)
    d += `${i === 0 ? "M" : "L"}${(2 + motif.preview[i] * (W - 4)).toFixed(1)} ${(H - 2 - motif.preview[i + 1] * (H - 4)).toFixed(1)}`;
  return (
    <svg width={W} height={H} viewBox={`0 0 ${W} ${H}`} aria-hidden="true">
      <path d={d} fill="none" stroke="currentColor" strokeWidth={1} />
    </svg>
  );
}

/** A radio grid of run motifs drawn as wide tiles. */
export function RunMotifGrid(p: {
  label: string;
  motifs: readonly RunMotif[];
  chosen: string | null;
  onChoose: (id: string) => void;
  /** The stored motif is not in the catalog: say so under the grid. */
  unknown?: boolean;
}) {
  const { t } = useAppTranslation();
  return (
    <>
      <div className="ins-pattern-grid" role="radiogroup" aria-label={p.label}>
        {p.motifs.map((m) => (
          <button
            key={m.id}
            type="button"
            role="radio"
            aria-checked={m.id === p.chosen}
            className={`ins-pattern-tile${m.id === p.chosen ? " is-active" : ""}`}
            title={t(m.labelKey)}
            aria-label={t(m.labelKey)}
            onClick={() => p.onChoose(m.id)}
          >
            <RunTile motif={m} />
          </button>
        ))}
      </div>
      {p.unknown && <p className="ins-note">{t("runMotif.unknown")}</p>}
    </>
  );
}

export function RunMotifPicker({ s, pathClosed }: { s: SettingsBlockProps; pathClosed?: boolean }) {
  const { t } = useAppTranslation();
  const p = s.params;
  const current = getRunMotif(p);
  const id = typeof p.runMotif === "string" ? p.runMotif : null;
  const choose = (m: string) =>
    s.isReadOnly ? s.onReadOnlyAttempt() : m !== id && s.update(chooseRunMotif(m));
  return (
    <>
      {runMotifGroups().map((g) => (
        <div key={g.labelKey}>
          <div className="cx-transform__cap">{t(g.labelKey)}</div>
          <RunMotifGrid label={t(g.labelKey)} motifs={g.motifs} chosen={id} onChoose={choose} />
        </div>
      ))}
      {id !== null && !current && <p className="ins-note">{t("runMotif.unknown")}</p>}
      {current && (
        <>
          <NumberSetting
            s={s}
            k="runMotifSizeMm"
            label={t("runMotif.size")}
            unit="mm"
            fallback={getRunMotifSize(p) ?? current.defaultSizeMm}
            min={0.5}
            step={0.5}
            rule={atLeast(0.5)}
          />
          <NumberSetting
            s={s}
            k="runMotifGapMm"
            label={t("inspector.spacing")}
            unit="mm"
            fallback={getRunMotifGap(p) ?? current.defaultGapMm}
            min={0}
            step={0.1}
            rule={atLeast(0)}
          />
          <CheckSetting s={s} k="runMotifMirror" label={t("runMotif.mirror")} />
          <CheckSetting s={s} k="runMotifOmitFirst" label={t("runMotif.omitFirst")} />
          <CheckSetting s={s} k="runMotifOmitLast" label={t("runMotif.omitLast")} />
          <CheckRow
            label={t("runMotif.fit")}
            checked={getRunMotifFit(p, !!pathClosed)}
            disabled={s.isReadOnly}
            onReadOnlyAttempt={s.onReadOnlyAttempt}
            onChange={(c) => s.update({ runMotifFit: c })}
          />
        </>
      )}
    </>
  );
}
