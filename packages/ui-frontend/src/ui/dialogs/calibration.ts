// Pull and push compensation from a sewn test swatch: two hatched discs give
// the tatami figures, two bars the satin ones.

export const CALIBRATION_DISC_MM = 24;
const BAR_ALONG_MM = 30;
const BAR_ACROSS_MM = 4;
/** A piece further than this from nominal was measured wrongly or sewn on another fabric. */
export const CALIBRATION_TOLERANCE_MM = 1;
/** Push counts as high when it exceeds the pull by more than this. */
export const PUSH_HIGH_MARGIN_MM = 0.2;

export type CalibrationPieceId = "disc0" | "disc90" | "barAcross" | "barUp";

export interface CalibrationPiece {
  id: CalibrationPieceId;
  letter: "A" | "B" | "C" | "D";
  /** Nominal size along the stitches, mm. */
  along: number;
  /** Nominal size across the stitches, mm. */
  across: number;
}

export const CALIBRATION_PIECES: readonly CalibrationPiece[] = Object.freeze([
  { id: "disc0", letter: "A", along: CALIBRATION_DISC_MM, across: CALIBRATION_DISC_MM },
  { id: "disc90", letter: "B", along: CALIBRATION_DISC_MM, across: CALIBRATION_DISC_MM },
  { id: "barAcross", letter: "C", along: BAR_ACROSS_MM, across: BAR_ALONG_MM },
  { id: "barUp", letter: "D", along: BAR_ACROSS_MM, across: BAR_ALONG_MM },
] as CalibrationPiece[]);

/** One measured piece; text fields as typed (a decimal comma is accepted) or numbers. */
export interface PieceMeasurement {
  along?: string | number | null;
  across?: string | number | null;
}
export type CalibrationMeasurements = Partial<Record<CalibrationPieceId, PieceMeasurement>>;

export type CalibrationProblemKind = "missing" | "longerAlong" | "tooFar";
export interface CalibrationProblem {
  piece: CalibrationPieceId;
  letter: CalibrationPiece["letter"];
  kind: CalibrationProblemKind;
}

export type CalibrationResult =
  | { ok: false; problems: CalibrationProblem[] }
  | {
      ok: true;
      tatamiPull: number;
      satinPull: number;
      tatamiPush: number;
      satinPush: number;
      tatamiPushHigh: boolean;
      satinPushHigh: boolean;
    };

/** A typed decimal (comma or point) as a number, or NaN when it is not one. */
export function parseDecimal(value: string | number | null | undefined): number {
  if (typeof value === "number") return value;
  if (typeof value !== "string") return NaN;
  const text = value.trim().replace(",", ".");
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(text)) return NaN;
  return Number(text);
}

const round2 = (v: number): number => Math.round(v * 100) / 100 + 0;
const positive = (v: number): boolean => Number.isFinite(v) && v > 0;

export function computeCalibration(measurements: CalibrationMeasurements): CalibrationResult {
  const problems: CalibrationProblem[] = [];
  const pulls: number[] = [];
  const pushes: number[] = [];
  for (const piece of CALIBRATION_PIECES) {
    const m = measurements[piece.id];
    const along = parseDecimal(m?.along);
    const across = parseDecimal(m?.across);
    const problem = (kind: CalibrationProblemKind) =>
      problems.push({ piece: piece.id, letter: piece.letter, kind });
    if (!positive(along) || !positive(across)) problem("missing");
    else if (along > piece.along) problem("longerAlong");
    else if (
      Math.abs(along - piece.along) > CALIBRATION_TOLERANCE_MM ||
      Math.abs(across - piece.across) > CALIBRATION_TOLERANCE_MM
    )
      problem("tooFar");
    pulls.push((piece.along - along) / 2);
    pushes.push((across - piece.across) / 2);
  }
  if (problems.length > 0) return { ok: false, problems };
  const tatamiPull = Math.max(0, round2((pulls[0] + pulls[1]) / 2));
  const satinPull = Math.max(0, round2((pulls[2] + pulls[3]) / 2));
  const tatamiPush = round2((pushes[0] + pushes[1]) / 2);
  const satinPush = round2((pushes[2] + pushes[3]) / 2);
  return {
    ok: true,
    tatamiPull,
    satinPull,
    tatamiPush,
    satinPush,
    tatamiPushHigh: tatamiPush > tatamiPull + PUSH_HIGH_MARGIN_MM + 1e-9,
    satinPushHigh: satinPush > satinPull + PUSH_HIGH_MARGIN_MM + 1e-9,
  };
}

/** The local date as "YYYY-MM-DD". */
export function localDateStamp(date: Date): string {
  const pad = (n: number, w: number) => String(n).padStart(w, "0");
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}
