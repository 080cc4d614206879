// Walks the user through sewing a swatch, measuring it and saving the
// fabric's pull and push compensation.
import { useEffect, useId, useState } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import {
  FABRIC_PRESETS,
  fabricParamsFor,
  type FabricCalibration,
} from "../../settings/fabricPresets";
import {
  CALIBRATION_PIECES,
  computeCalibration,
  localDateStamp,
  type CalibrationMeasurements,
  type CalibrationPieceId,
} from "./calibration";
import { Modal } from "./Modal";

const OTHER_FORMATS = ["pes", "dst", "jef", "exp", "vp3", "xxx", "pec", "u01"];

export interface FabricCalibrationDialogProps {
  isOpen: boolean;
  presetId: string;
  calibration?: FabricCalibration;
  machineFormats: readonly string[];
  onDownload: (format: string) => Promise<void>;
  onSave: (record: FabricCalibration) => void;
  onUsePreset: () => void;
  onClose: () => void;
}

/** The machine's formats first, then the others, without repeats. */
export function calibrationFormats(
  machineFormats: readonly string[],
): { format: string; machine: boolean }[] {
  const seen = new Set<string>();
  const out: { format: string; machine: boolean }[] = [];
  for (const f of machineFormats.map((x) => x.toLowerCase()))
    if (!seen.has(f)) (seen.add(f), out.push({ format: f, machine: true }));
  for (const f of OTHER_FORMATS)
    if (!seen.has(f)) (seen.add(f), out.push({ format: f, machine: false }));
  return out;
}

type Fields = Record<CalibrationPieceId, { along: string; across: string }>;
const emptyFields = (): Fields => ({
  disc0: { along: "", across: "" },
  disc90: { along: "", across: "" },
  barAcross: { along: "", across: "" },
  barUp: { along: "", across: "" },
});

export function FabricCalibrationDialog(props: FabricCalibrationDialogProps) {
  const {
    isOpen,
    presetId,
    calibration,
    machineFormats,
    onDownload,
    onSave,
    onUsePreset,
    onClose,
  } = props;
  const { t } = useAppTranslation();
  const titleId = useId();
  const formats = calibrationFormats(machineFormats);
  const [fields, setFields] = useState<Fields>(emptyFields);
  const [format, setFormat] = useState(formats[0]?.format ?? "pes");
  const [download, setDownload] = useState<
    { state: "idle" | "busy" | "done" } | { state: "failed"; detail: string }
  >({ state: "idle" });

  // Each opening starts afresh.
  useEffect(() => {
    if (!isOpen) return;
    setFields(emptyFields());
    setDownload({ state: "idle" });
    setFormat(calibrationFormats(machineFormats)[0]?.format ?? "pes");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen]);

  const preset = FABRIC_PRESETS.find((p) => p.id === presetId);
  const fabric = preset ? t(preset.nameKey, { defaultValue: preset.name }) : presetId;
  const assumes = preset
    ? t("fabric.assumesLine", { assumes: t(preset.assumesKey, { defaultValue: preset.assumes }) })
    : "";
  const presetPull = (fill: string) => {
    const v = fabricParamsFor(presetId, fill)?.pullCompensation;
    return typeof v === "number" && Number.isFinite(v) ? v : 0;
  };
  const presetTatami = presetPull("tatami");
  const presetSatin = presetPull("satin");
  const fmt2 = (v: number) => (typeof v === "number" && Number.isFinite(v) ? v.toFixed(2) : "0.00");

  const allFilled = CALIBRATION_PIECES.every(
    (p) => fields[p.id].along.trim() !== "" && fields[p.id].across.trim() !== "",
  );
  const result = allFilled ? computeCalibration(fields as CalibrationMeasurements) : null;

  const startDownload = async () => {
    setDownload({ state: "busy" });
    try {
      await onDownload(format);
      setDownload({ state: "done" });
    } catch (e) {
      setDownload({ state: "failed", detail: e instanceof Error ? e.message : String(e) });
    }
  };

  const save = () => {
    if (!result?.ok) return;
    onSave({
      tatamiPullCompensation: result.tatamiPull,
      satinPullCompensation: result.satinPull,
      tatamiPush: result.tatamiPush,
      satinPush: result.satinPush,
      measuredOn: localDateStamp(new Date()),
    });
  };

  const setField = (id: CalibrationPieceId, which: "along" | "across", text: string) =>
    setFields((f) => ({ ...f, [id]: { ...f[id], [which]: text } }));

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      labelledBy={titleId}
      surfaceStyle={{ width: 640, maxWidth: "100%", maxHeight: "90vh", overflowY: "auto" }}
    >
      <div className="dialog calibration-dialog">
        <h2 id={titleId}>{t("calibration.title", { fabric })}</h2>
        <p>
          {t("calibration.intro", { fabric })} {assumes}
        </p>
        {calibration && (
          <p className="calibration-dialog__saved">
            {t("calibration.saved", {
              date: calibration.measuredOn,
              tatami: fmt2(calibration.tatamiPullCompensation),
              satin: fmt2(calibration.satinPullCompensation),
              presetTatami: fmt2(presetTatami),
              presetSatin: fmt2(presetSatin),
            })}{" "}
            <button type="button" className="btn btn--sm" onClick={onUsePreset}>
              {t("calibration.usePreset")}
            </button>
          </p>
        )}

        <h3>{t("calibration.step1")}</h3>
        <p>{t("calibration.step1Body", { fabric })}</p>
        <div className="calibration-dialog__download">
          <select
            className="ins-select"
            aria-label={t("calibration.format")}
            value={format}
            onChange={(e) => setFormat(e.target.value)}
          >
            {formats.map(({ format: f, machine }) => (
              <option key={f} value={f}>
                {machine
                  ? t("calibration.formatForMachine", { format: f.toUpperCase() })
                  : f.toUpperCase()}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="btn"
            disabled={download.state === "busy"}
            onClick={() => void startDownload()}
          >
            {download.state === "busy"
              ? t("calibration.downloading")
              : download.state === "done"
                ? t("calibration.downloaded")
                : t("calibration.download")}
          </button>
        </div>
        {download.state === "failed" && (
          <p role="alert">{t("calibration.downloadFailed", { detail: download.detail })}</p>
        )}

        <h3>{t("calibration.step2")}</h3>
        <p>{t("calibration.step2Body")}</p>
        <SwatchDiagram />
        <table className="calibration-dialog__table">
          <thead>
            <tr>
              <th />
              <th>{t("calibration.along")}</th>
              <th>{t("calibration.across")}</th>
            </tr>
          </thead>
          <tbody>
            {CALIBRATION_PIECES.map((p) => (
              <tr key={p.id}>
                <th scope="row">{t(`calibration.piece.${p.id}`)}</th>
                {(["along", "across"] as const).map((which) => (
                  <td key={which}>
                    <input
                      type="text"
                      inputMode="decimal"
                      size={6}
                      aria-label={t(`calibration.measure.${which}`, { letter: p.letter })}
                      placeholder={p[which].toFixed(1)}
                      value={fields[p.id][which]}
                      onChange={(e) => setField(p.id, which, e.target.value)}
                    />
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
        <p>{t("calibration.where")}</p>

        <div className="calibration-dialog__result" aria-live="polite">
          {!result && <p>{t("calibration.waiting")}</p>}
          {result && !result.ok && (
            <ul>
              {result.problems.map((p) => (
                <li key={p.piece}>{t(`calibration.problem.${p.kind}`, { letter: p.letter })}</li>
              ))}
            </ul>
          )}
          {result?.ok && (
            <>
              <p>
                {t("calibration.resultTatami", {
                  pull: fmt2(result.tatamiPull),
                  push: fmt2(result.tatamiPush),
                  preset: fmt2(presetTatami),
                })}
              </p>
              <p>
                {t("calibration.resultSatin", {
                  pull: fmt2(result.satinPull),
                  push: fmt2(result.satinPush),
                  preset: fmt2(presetSatin),
                })}
              </p>
              {(result.tatamiPushHigh || result.satinPushHigh) && (
                <p>{t("calibration.pushHigh")}</p>
              )}
            </>
          )}
          <p>{t("calibration.applies", { fabric })}</p>
        </div>

        <div className="dialog__actions">
          <button type="button" className="btn" onClick={onClose}>
            {t("calibration.cancel")}
          </button>
          <button type="button" className="btn btn--primary" disabled={!result?.ok} onClick={save}>
            {t("calibration.save", { fabric })}
          </button>
        </div>
      </div>
    </Modal>
  );
}

/** The four sewn pieces: hatched discs A and B, ticked bars C and D. */
function SwatchDiagram() {
  const hatch = (cx: number, vertical: boolean) =>
    Array.from({ length: 7 }, (_, i) => {
      const o = -18 + i * 6;
      const half = Math.sqrt(Math.max(0, 20 * 20 - o * o));
      return vertical ? (
        <line key={i} x1={cx + o} y1={40 - half} x2={cx + o} y2={40 + half} />
      ) : (
        <line key={i} x1={cx - half} y1={40 + o} x2={cx + half} y2={40 + o} />
      );
    });
  const ticks = (x: number, y: number, horizontal: boolean) =>
    Array.from({ length: 9 }, (_, i) =>
      horizontal ? (
        <line key={i} x1={x + i * 6} y1={y - 3} x2={x + i * 6} y2={y + 3} />
      ) : (
        <line key={i} x1={x - 3} y1={y + i * 6} x2={x + 3} y2={y + i * 6} />
      ),
    );
  return (
    <svg
      className="calibration-dialog__diagram"
      viewBox="0 0 240 90"
      width={240}
      height={90}
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
      strokeWidth={1}
    >
      <circle cx={30} cy={40} r={20} />
      {hatch(30, false)}
      <circle cx={85} cy={40} r={20} />
      {hatch(85, true)}
      <rect x={120} y={37} width={48} height={6} />
      {ticks(120, 40, true)}
      <rect x={200} y={16} width={6} height={48} />
      {ticks(203, 16, false)}
      <g fill="currentColor" stroke="none" fontSize={11} textAnchor="middle">
        <text x={30} y={78}>
          A
        </text>
        <text x={85} y={78}>
          B
        </text>
        <text x={144} y={60}>
          C
        </text>
        <text x={203} y={78}>
          D
        </text>
      </g>
    </svg>
  );
}
