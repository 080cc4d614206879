import { useEffect, useMemo, useReducer, useRef, useState } from "react";
import type { DesignState } from "../../document/model";
import { isTouchFormFactor, useAppTranslation } from "../../i18n/useAppTranslation";
import {
  DEFAULT_CUSTOM_HOOP,
  type Hoop,
  machineFormatsFor,
  type MachineProfileLike,
} from "../../machines/catalog";
import { hasVisibleApplique } from "./applique";
import {
  EXPORT_FORMATS,
  type ExportFormat,
  estimateFileSize,
  ensureExtension,
  FORMAT_GROUPS,
  formatFileSize,
  formatHintKey,
  formatWarnings,
  groupWarnings,
} from "./formats";
import { PngPanel, type PngPreviewRenderer } from "./PngPanel";
import {
  centerOptionApplies,
  exportOptionsOf,
  exportRequestsOf,
  type ExportOptions,
  type ExportWizardState,
  exportWizardReducer,
  type FormatRequest,
  initialExportWizardState,
  resultIsZip,
  sidecarApplies,
  withResume,
} from "./wizardState";

type WizardBlock = { vertices: ArrayLike<number>; transform?: ArrayLike<number>; color: string };

export interface ExportWizardProps {
  isOpen: boolean;
  onClose: () => void;
  onExport: (requests: FormatRequest[], baseFilename: string, options: ExportOptions) => void;
  blocks: readonly WizardBlock[];
  baseFilename: string;
  hoop: Hoop;
  designState: DesignState;
  getExtraWarnings: (format: ExportFormat) => readonly string[];
  initialState?: ExportWizardState;
  resume?: { formats: readonly string[]; atConfirm: boolean };
  onNextNeedsSignIn?: (formats: ExportFormat[]) => void;
  onMachineGuide?: () => void;
  /** The active machine profile of the settings (none: no compatibility badges). */
  machineProfile?: MachineProfileLike | null;
  /** How the badges' formats are found; the catalog by default. */
  loadMachineFormats?: (profile: MachineProfileLike | null | undefined) => Promise<string[]>;
  /** The picture painters behind the PNG preview. */
  pngPreview?: PngPreviewRenderer;
}

export function ExportWizard(props: ExportWizardProps) {
  // A fresh dialog (and state) on every opening.
  return props.isOpen ? <OpenWizard {...props} /> : null;
}

function OpenWizard(props: ExportWizardProps) {
  const { t, i18n } = useAppTranslation();
  const [state, dispatch] = useReducer(
    exportWizardReducer,
    undefined,
    () =>
      props.initialState ??
      withResume(
        initialExportWizardState(
          props.blocks,
          props.baseFilename,
          props.hoop ?? DEFAULT_CUSTOM_HOOP,
        ),
        props.resume,
      ),
  );
  const [machineFormats, setMachineFormats] = useState<string[]>([]);
  const exported = useRef(false);
  const profile = props.machineProfile;
  const loadFormats = props.loadMachineFormats ?? machineFormatsFor;

  useEffect(() => {
    let live = true;
    loadFormats(profile)
      .then((f) => live && setMachineFormats(f))
      .catch(() => live && setMachineFormats([]));
    return () => {
      live = false;
    };
    // Loaded once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const hasApplique = useMemo(() => hasVisibleApplique(props.designState), [props.designState]);
  const selected = state.selectedFormats;

  const finish = () => {
    if (exported.current) return;
    exported.current = true;
    props.onExport(exportRequestsOf(state), state.baseFilename, exportOptionsOf(state));
    props.onClose();
  };
  useEffect(() => {
    if (state.step === "done") finish();
  });

  const onPrimary = () => {
    if (state.step === "format") {
      if (selected.length === 0) return;
      if (props.onNextNeedsSignIn) props.onNextNeedsSignIn([...selected]);
      else dispatch({ type: "confirm" });
    } else if (state.step === "confirm") {
      finish();
      dispatch({ type: "confirm" });
    }
  };
  const onCancel = () => {
    dispatch({ type: "cancel" });
    props.onClose();
  };

  const stepTitle =
    state.step === "format"
      ? t("dialogs.exportWizardStepFormat")
      : state.step === "confirm"
        ? t("dialogs.exportWizardStepReview")
        : t("dialogs.exportWizardStepExporting");
  const primaryLabel =
    state.step === "format"
      ? t("dialogs.exportWizardNext")
      : selected.length > 1
        ? t("dialogs.exportWizardExportCount", { count: selected.length })
        : t("dialogs.exportWizardExport");
  const primaryEnabled = state.step === "format" ? selected.length > 0 : state.step === "confirm";
  const machineName = profile?.label ?? [profile?.brand, profile?.model].filter(Boolean).join(" ");

  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-labelledby="export-wizard-title"
      className="export-wizard"
    >
      <h2 id="export-wizard-title">{t("dialogs.exportWizardTitle")}</h2>
      <p className="export-wizard-step">
        {t("dialogs.exportWizardStepLine", {
          current: state.step === "format" ? 1 : 2,
          total: 2,
          title: stepTitle,
        })}
      </p>
      {state.step === "format" ? (
        <FormatStep
          selected={selected}
          machineFormats={machineFormats}
          machineName={machineName}
          onToggle={(format) => dispatch({ type: "toggleFormat", format })}
          onSetFormats={(formats, on) => dispatch({ type: "setFormats", formats, selected: on })}
        />
      ) : (
        <ReviewStep
          state={state}
          dispatch={dispatch}
          hasApplique={hasApplique}
          getExtraWarnings={props.getExtraWarnings}
          locale={i18n.language}
          blocks={props.blocks}
          hoop={props.hoop ?? DEFAULT_CUSTOM_HOOP}
          designState={props.designState}
          pngPreview={props.pngPreview}
        />
      )}
      <footer className="export-wizard-footer">
        {isTouchFormFactor() && props.onMachineGuide ? (
          <button type="button" className="link" onClick={props.onMachineGuide}>
            {t("home.machineGuide.link")}
          </button>
        ) : null}
        <button type="button" onClick={onCancel}>
          {t("common.cancel")}
        </button>
        {state.step !== "format" ? (
          <button type="button" onClick={() => dispatch({ type: "back" })}>
            {t("dialogs.exportWizardBack")}
          </button>
        ) : null}
        <button type="button" className="primary" disabled={!primaryEnabled} onClick={onPrimary}>
          {primaryLabel}
        </button>
      </footer>
    </div>
  );
}

function selectAllLabel(
  t: (k: string) => string,
  scope: readonly ExportFormat[],
  selected: readonly ExportFormat[],
) {
  const all = scope.every((f) => selected.includes(f));
  return {
    all,
    label: all ? t("dialogs.exportWizardDeselectAll") : t("dialogs.exportWizardSelectAll"),
  };
}

function FormatStep(p: {
  selected: readonly ExportFormat[];
  machineFormats: readonly string[];
  machineName: string;
  onToggle: (f: ExportFormat) => void;
  onSetFormats: (formats: readonly ExportFormat[], on: boolean) => void;
}) {
  const { t } = useAppTranslation();
  const everything = selectAllLabel(t, EXPORT_FORMATS, p.selected);
  return (
    <div className="export-wizard-formats">
      <button
        type="button"
        data-scope="all"
        onClick={() => p.onSetFormats(EXPORT_FORMATS, !everything.all)}
      >
        {everything.label}
      </button>
      {FORMAT_GROUPS.map((g) => {
        const scope = selectAllLabel(t, g.formats, p.selected);
        return (
          <fieldset key={g.group} data-group={g.group}>
            <legend>{t(g.legendKey)}</legend>
            <button
              type="button"
              data-scope={g.group}
              onClick={() => p.onSetFormats(g.formats, !scope.all)}
            >
              {scope.label}
            </button>
            {g.formats.map((f) => (
              <label key={f} className="export-wizard-tile" data-format={f}>
                <input
                  type="checkbox"
                  checked={p.selected.includes(f)}
                  onChange={() => p.onToggle(f)}
                />
                <code>.{f}</code>
                <span>{t(formatHintKey(f))}</span>
                {p.machineFormats.includes(f) ? (
                  <span
                    className="badge"
                    data-badge="machine"
                    title={t("dialogs.exportWizardMachineCompatibleFor", {
                      machine: p.machineName,
                    })}
                  >
                    {t("dialogs.exportWizardMachineCompatible")}
                  </span>
                ) : null}
              </label>
            ))}
          </fieldset>
        );
      })}
    </div>
  );
}

function CheckRow(p: {
  label: string;
  hint?: string;
  checked: boolean;
  onToggle: () => void;
  name: string;
}) {
  return (
    <div className="export-wizard-check" data-check={p.name}>
      <label>
        <input type="checkbox" checked={p.checked} onChange={p.onToggle} />
        {p.label}
      </label>
      {p.hint ? <p className="hint">{p.hint}</p> : null}
    </div>
  );
}

function ReviewStep(p: {
  state: ExportWizardState;
  dispatch: (a: Parameters<typeof exportWizardReducer>[1]) => void;
  hasApplique: boolean;
  getExtraWarnings: (f: ExportFormat) => readonly string[];
  locale: string;
  blocks: readonly WizardBlock[];
  hoop: Hoop;
  designState: DesignState;
  pngPreview?: PngPreviewRenderer;
}) {
  const { t } = useAppTranslation();
  const { state, dispatch } = p;
  const formats = state.selectedFormats;
  const size = (bytes: number) =>
    t("dialogs.exportWizardRowSizeValue", { size: formatFileSize(bytes, p.locale) });
  const estimates = formats.map((f) => estimateFileSize(f, state.stitchCount));
  const total = estimates.reduce((a, b) => a + b, 0);
  const zip = resultIsZip(state, p.hasApplique);
  const suffix = zip ? ".zip" : `.${formats[0] ?? ""}`;
  const warnings = groupWarnings(formats, (f) => formatWarnings(f, p.getExtraWarnings(f)));
  const stitches = t("dialogs.exportWizardStitchCount", {
    count: state.stitchCount,
    display: state.stitchCount.toLocaleString(p.locale),
  });
  return (
    <div className="export-wizard-review">
      <div className="row">
        <label>
          <span>{t("dialogs.exportWizardRowFilename")}</span>
          <input
            type="text"
            aria-label={t("dialogs.exportWizardFilenameAria")}
            value={state.baseFilename}
            onChange={(e) => dispatch({ type: "setFilename", filename: e.target.value })}
          />
          <span className="suffix" data-suffix>
            {suffix}
          </span>
        </label>
      </div>
      {formats.length > 1 ? (
        <>
          <p className="hint">{t("dialogs.exportWizardBatchZipHint")}</p>
          <ul className="export-wizard-files">
            {formats.map((f, i) => (
              <li key={f}>
                <span>{ensureExtension(state.baseFilename, f)}</span>{" "}
                <span>{size(estimates[i])}</span>
              </li>
            ))}
          </ul>
          <dl>
            <dt>{t("dialogs.exportWizardRowFiles")}</dt>
            <dd>{formats.length}</dd>
            <dt>{t("dialogs.exportWizardRowTotal")}</dt>
            <dd>{size(total)}</dd>
            <dt>{t("dialogs.exportWizardRowStitches")}</dt>
            <dd>{stitches}</dd>
          </dl>
        </>
      ) : (
        <dl>
          <dt>{t("dialogs.exportWizardRowSize")}</dt>
          <dd>{size(total)}</dd>
          <dt>{t("dialogs.exportWizardRowStitches")}</dt>
          <dd>{stitches}</dd>
        </dl>
      )}
      {warnings.length > 0 ? (
        <ul
          className="export-wizard-warnings"
          style={{
            background: "var(--warning-bg, var(--fallback-warning-bg))",
            color: "var(--warning-fg, var(--fallback-warning-fg))",
            border: "1px solid var(--warning-border, var(--fallback-warning-border))",
          }}
        >
          {warnings.map((w) => (
            <li key={w.text}>{`${w.formats.map((f) => `.${f}`).join(", ")} — ${w.text}`}</li>
          ))}
        </ul>
      ) : null}
      <CheckRow
        name="pdf"
        label={t("dialogs.exportWizardIncludePdf")}
        hint={t("dialogs.exportWizardIncludePdfHint")}
        checked={state.includePdf}
        onToggle={() => dispatch({ type: "toggleIncludePdf" })}
      />
      {sidecarApplies(formats) ? (
        <CheckRow
          name="sidecar"
          label={t("dialogs.exportWizardIncludeColorSidecar")}
          hint={t("dialogs.exportWizardIncludeColorSidecarHint")}
          checked={state.includeColorSidecar}
          onToggle={() => dispatch({ type: "toggleIncludeColorSidecar" })}
        />
      ) : null}
      {p.hasApplique ? (
        <CheckRow
          name="applique"
          label={t("dialogs.exportWizardIncludeAppliqueCut")}
          hint={t("dialogs.exportWizardIncludeAppliqueCutHint")}
          checked={state.includeAppliqueCut}
          onToggle={() => dispatch({ type: "toggleIncludeAppliqueCut" })}
        />
      ) : null}
      {p.hasApplique && state.includeAppliqueCut ? (
        <CheckRow
          name="mirror"
          label={t("dialogs.exportWizardMirrorAppliqueCut")}
          hint={t("dialogs.exportWizardMirrorAppliqueCutHint")}
          checked={state.mirrorAppliqueCut}
          onToggle={() => dispatch({ type: "toggleMirrorAppliqueCut" })}
        />
      ) : null}
      {centerOptionApplies(formats) ? (
        <CheckRow
          name="center"
          label={t("dialogs.exportWizardCenterInHoop")}
          checked={state.centerInHoop}
          onToggle={() => dispatch({ type: "toggleCenterInHoop" })}
        />
      ) : null}
      {formats.includes("png") ? (
        <PngPanel
          options={state.pngOptions}
          onChange={(pngOptions) => dispatch({ type: "setPngOptions", pngOptions })}
          blocks={p.blocks}
          hoop={p.hoop}
          designState={p.designState}
          renderer={p.pngPreview}
        />
      ) : null}
    </div>
  );
}
