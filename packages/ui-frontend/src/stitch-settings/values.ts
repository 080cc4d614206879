/** The value when it is a finite number, else undefined. */
export function finiteNumber(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
}

/** The value when it is a positive finite number, else undefined. */
export function positiveNumber(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) && v > 0 ? v : undefined;
}

export function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

/** Sets an own entry, so that a key such as "__proto__" read from a file stays an ordinary key. */
export function setOwn<T>(rec: Record<string, T>, key: string, value: NoInfer<T>): void {
  Object.defineProperty(rec, key, { value, writable: true, enumerable: true, configurable: true });
}
