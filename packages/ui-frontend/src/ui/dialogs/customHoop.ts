export const MAX_CUSTOM_HOOP_MM = 2000;

export type HoopShape = "rect" | "oval";
export interface CustomHoopInput {
  name: string;
  shape: HoopShape;
  width: number;
  height: number;
}
export type CustomHoopError = "name-empty" | "name-duplicate" | "dim-invalid";
export type CustomHoopValidation =
  { ok: true; hoop: CustomHoopInput } | { ok: false; error: CustomHoopError };

export function validateCustomHoop(
  input: CustomHoopInput,
  existingNames: Iterable<string>,
): CustomHoopValidation {
  const name = typeof input.name === "string" ? input.name.trim() : "";
  if (name === "") return { ok: false, error: "name-empty" };
  for (const existing of existingNames)
    if (existing === name) return { ok: false, error: "name-duplicate" };
  const dimOk = (v: unknown) =>
    typeof v === "number" && Number.isFinite(v) && v > 0 && v <= MAX_CUSTOM_HOOP_MM;
  if (!dimOk(input.width) || !dimOk(input.height)) return { ok: false, error: "dim-invalid" };
  return { ok: true, hoop: { name, shape: input.shape, width: input.width, height: input.height } };
}
