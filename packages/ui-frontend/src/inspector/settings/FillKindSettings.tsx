// Rows of the fill kinds beside tatami: radial, motif fill and appliqué, the fill-centre row of
// the kinds sewn about a centre, and the run-style rows of the kinds sewn as one long run.
import {
  allowsHandStitch,
  beanPassCount,
  getAppliqueCornerMethod,
  getAppliqueCover,
  getAppliqueFabricColor,
  getAppliqueTack,
  getRunStitchLength,
  getRunStyle,
  type RunStyle,
} from "../../stitch-settings/accessors";
import {
  chooseFillMotif,
  getFillMotif,
  getMotifFillAtEdge,
  RUN_MOTIFS,
} from "../../stitch-settings/motifs";
import { useAppTranslation } from "../../ui/kit";
import { SatinCornerPicker } from "../pickers/StitchTypePicker";
import { HandStitchSettings, RunStyleSettings } from "./RunningSettings";
import { RunMotifGrid } from "./RunMotifPicker";
import { atLeast, beanPassesPatch, clampTo, runStylePatch } from "./rules";
import {
  TableRow,
  CheckSetting,
  NumberSetting,
  SelectSetting,
  TableRows,
  type SettingsBlockProps,
} from "./SettingRows";
import {
  APPLIQUE_ROWS,
  FILL_KIND_ROWS,
  MOTIF_FILL_SIZE_ROW,
  MOTIF_FILL_SPACING_ROWS,
  RADIAL_ROWS,
} from "./rowTables";

const MM = "mm";

/** Run styles a long fill run (stipple, spiral, offset, maze) may take. */
export const FILL_RUN_STYLES: readonly RunStyle[] = ["run", "triple", "backstitch", "stemstitch"];

/** Typed bean passes of a fill run: at least 3, then the usual odd rule. */
export const fillRunBeanPatch = (passes: number) => beanPassesPatch(Math.max(3, passes));

export function FillRunStyleRows({ s }: { s: SettingsBlockProps }) {
  const { t } = useAppTranslation();
  const stored = getRunStyle(s.params);
  const style = FILL_RUN_STYLES.includes(stored) ? stored : "run";
  return (
    <>
      <SelectSetting
        s={s}
        label={t("inspector.stitch")}
        value={style}
        options={FILL_RUN_STYLES.map((v) => ({ value: v, label: t(`inspector.runStyle_${v}`) }))}
        onChange={(v) => s.update(runStylePatch(s.params, v))}
      />
      {style !== "stemstitch" && (
        <NumberSetting
          s={s}
          k="runStitchLength"
          label={t("inspector.runLength")}
          unit={MM}
          fallback={getRunStitchLength(s.params)}
          min={0.1}
          step={0.1}
          rule={atLeast(0.1)}
        />
      )}
      {style === "triple" && (
        <NumberSetting
          s={{ ...s, update: (patch) => s.update(fillRunBeanPatch(Number(patch.beanPasses))) }}
          k="beanPasses"
          label={t("inspector.beanPasses")}
          fallback={Math.max(3, beanPassCount(s.params.beanRepeats))}
          min={3}
          step={2}
          decimals={0}
        />
      )}
      <RunStyleSettings s={s} style={style} />
      {allowsHandStitch(style) && <HandStitchSettings s={s} />}
    </>
  );
}

/** "Center": where a spiral or radial fill turns about; Reset goes back to the shape's middle. */
export function FillCentreRow({ s }: { s: SettingsBlockProps }) {
  const { t } = useAppTranslation();
  const moved = s.params.fillCentre !== undefined && s.params.fillCentre !== null;
  return (
    <div className="ins-row" data-testid="fill-centre">
      <span className="ins-lab">{t("inspector.fillCentre")}</span>
      <span className="ins-val">
        {t(moved ? "inspector.fillCentreMoved" : "inspector.fillCentreMiddle")}
        {moved && (
          <button
            type="button"
            className="ins-link"
            onClick={() => (s.isReadOnly ? s.onReadOnlyAttempt() : s.update({ fillCentre: null }))}
          >
            {t("common.reset")}
          </button>
        )}
      </span>
    </div>
  );
}

export function RadialRows({ s }: { s: SettingsBlockProps }) {
  return (
    <>
      <TableRows s={s} rows={RADIAL_ROWS} />
      <TableRow s={s} row={FILL_KIND_ROWS.radialSplitLength} />
      <FillCentreRow s={s} />
    </>
  );
}

function GroupHead({ children }: { children: string }) {
  return <div className="ins-group-head">{children}</div>;
}

export function MotifFillSettings({
  s,
  essentials,
  part,
}: {
  s: SettingsBlockProps;
  essentials?: boolean;
  /** One group only: the bar's popovers hold one each. */
  part?: "motif" | "layout" | "other";
}) {
  const { t } = useAppTranslation();
  const p = s.params;
  const motif = getFillMotif(p);
  const chosen = motif?.id ?? null;
  const choose = (id: string) =>
    s.isReadOnly ? s.onReadOnlyAttempt() : id !== chosen && s.update(chooseFillMotif(id));
  const shows = (g: "motif" | "layout" | "other") => !part || part === g;
  return (
    <div data-testid={part ? `motif-fill-${part}` : "motif-fill-settings"}>
      {shows("motif") && (
        <>
          {!part && <GroupHead>{t("inspector.motifGroup")}</GroupHead>}
          <p className="ins-note">{t("inspector.motifFillIntro")}</p>
          <RunMotifGrid
            label={t("inspector.motifGroup")}
            motifs={RUN_MOTIFS}
            chosen={chosen}
            onChoose={choose}
            unknown={!motif}
          />
          {!essentials && <TableRows s={s} rows={[MOTIF_FILL_SIZE_ROW]} />}
        </>
      )}
      {shows("layout") && (
        <>
          {!part && <GroupHead>{t("inspector.layout")}</GroupHead>}
          <TableRows s={s} rows={MOTIF_FILL_SPACING_ROWS} />
          <TableRow s={s} row={FILL_KIND_ROWS.motifFillRowOffsetMm} />
          <CheckSetting s={s} k="motifFillScaleToGrid" label={t("inspector.scaleToGrid")} />
          <SelectSetting
            s={s}
            label={t("inspector.atEdge")}
            value={getMotifFillAtEdge(p)}
            options={(["clip", "whole", "omit"] as const).map((v) => ({
              value: v,
              label: t(`inspector.atEdge_${v}`),
            }))}
            onChange={(v) => s.update({ motifFillAtEdge: v === "clip" ? null : v })}
          />
        </>
      )}
      {shows("other") && (
        <>
          {!part && (
            <GroupHead>{t(essentials ? "inspector.other" : "inspector.advanced")}</GroupHead>
          )}
          <NumberSetting
            s={s}
            k="runStitchLength"
            label={t("inspector.runLength")}
            unit={MM}
            fallback={getRunStitchLength(p)}
            min={0.5}
            max={10}
            step={0.1}
            rule={clampTo(0.5, 10)}
          />
        </>
      )}
    </div>
  );
}

const TACKS = ["zigzag", "run", "estitch", "none"] as const;
const COVERS = ["satin", "zigzag", "estitch", "none"] as const;

export type AppliquePart = "fabric" | "tack" | "cover";

/** The appliqué rows; with `part`, only that group (the bar's popovers hold one each). */
export function AppliqueSettings({
  s,
  essentials,
  part,
}: {
  s: SettingsBlockProps;
  essentials?: boolean;
  part?: AppliquePart;
}) {
  const { t } = useAppTranslation();
  const p = s.params;
  const tack = getAppliqueTack(p);
  const cover = getAppliqueCover(p);
  const guard = { disabled: s.isReadOnly, onReadOnlyAttempt: s.onReadOnlyAttempt };
  const shows = (g: AppliquePart) => !part || part === g;
  const head = (key: string) => !part && <GroupHead>{t(key)}</GroupHead>;
  return (
    <div data-testid={part ? `applique-${part}` : "applique-settings"}>
      {!part && <p className="ins-note">{t("inspector.appliqueIntro")}</p>}
      {shows("fabric") && (
        <>
          {head("inspector.appliqueFabric")}
          <div className="ins-row">
            <label className="ins-lab" htmlFor="ins-applique-color">
              {t("inspector.appliqueFabricColor")}
            </label>
            <span className="ins-val">
              <input
                id="ins-applique-color"
                type="color"
                value={getAppliqueFabricColor(p)}
                readOnly={s.isReadOnly}
                onClick={(e) => {
                  if (!s.isReadOnly) return;
                  e.preventDefault();
                  s.onReadOnlyAttempt();
                }}
                onChange={(e) => !s.isReadOnly && s.update({ appliqueFabricColor: e.target.value })}
              />
            </span>
          </div>
          <SelectSetting
            s={s}
            label={t("inspector.appliqueCutting")}
            value={p.appliqueCutting === "preCut" ? "preCut" : "trimInPlace"}
            options={(["trimInPlace", "preCut"] as const).map((v) => ({
              value: v,
              label: t(`inspector.appliqueCutting_${v}`),
            }))}
            onChange={(v) => s.update({ appliqueCutting: v === "trimInPlace" ? null : v })}
          />
          <TableRows s={s} rows={APPLIQUE_ROWS.fabric} />
        </>
      )}
      {shows("tack") && (
        <>
          {head("inspector.appliqueTackDown")}
          <SelectSetting
            s={s}
            label={t("inspector.stitch")}
            value={tack}
            options={TACKS.map((v) => ({ value: v, label: t(`inspector.appliqueStitch_${v}`) }))}
            onChange={(v) => s.update({ appliqueTack: v === "zigzag" ? null : v })}
          />
          <TableRows s={s} rows={APPLIQUE_ROWS.tack} />
        </>
      )}
      {shows("cover") && (
        <>
          {head("inspector.appliqueCover")}
          <SelectSetting
            s={s}
            label={t("inspector.stitch")}
            value={cover}
            options={COVERS.map((v) => ({ value: v, label: t(`inspector.appliqueStitch_${v}`) }))}
            onChange={(v) => s.update({ appliqueCover: v === "satin" ? null : v })}
          />
          <TableRows s={s} rows={APPLIQUE_ROWS.cover} scope={{ essentials }} />
          {(tack === "zigzag" || tack === "estitch" || cover !== "none") && (
            <SatinCornerPicker
              value={getAppliqueCornerMethod(p)}
              onChange={(v) =>
                v !== getAppliqueCornerMethod(p) && s.update({ appliqueCornerMethod: v })
              }
              {...guard}
            />
          )}
        </>
      )}
    </div>
  );
}
