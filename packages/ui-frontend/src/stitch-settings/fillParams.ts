/** The three stitch types an object can carry. */
export type FillType = "tatami" | "running" | "satin";

export const FILL_TYPES: readonly FillType[] = ["tatami", "running", "satin"];

/** A point in an object's own frame (entry, exit, fill centre). */
export interface SettingPoint {
  x: number;
  y: number;
}

/** One stored stitch-setting value. Null never stays in a stored record. */
export type FillParamValue =
  number | boolean | string | SettingPoint | unknown[] | Record<string, unknown>;

/**
 * The open record of stitch settings every vector object carries: `fillType`
 * is required, every other key is optional and absent keys are normal.
 * Unknown keys read from stored records are kept untouched.
 */
export interface FillParams {
  fillType: FillType;
  [key: string]: FillParamValue | undefined;
}

/** An update to settings: null deletes a key. */
export type FillParamsPatch = { [key: string]: FillParamValue | null | undefined };
