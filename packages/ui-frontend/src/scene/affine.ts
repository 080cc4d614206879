import type { Transform2D } from "../document/model";

// The few 2×3 affine operations scene resolution needs (x' = a·x + c·y + e, y' = b·x + d·y + f).

export const IDENTITY: readonly number[] = Object.freeze([1, 0, 0, 1, 0, 0]);

/** M·N: N applied first, then M. */
export function multiply(m: ArrayLike<number>, n: ArrayLike<number>): Transform2D {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

/** The inverse, or null when the matrix is singular or not finite. */
export function invert(m: ArrayLike<number>): Transform2D | null {
  const det = m[0] * m[3] - m[1] * m[2];
  if (!Number.isFinite(det) || Math.abs(det) < 1e-12) return null;
  const a = m[3] / det;
  const b = -m[1] / det;
  const c = -m[2] / det;
  const d = m[0] / det;
  return [a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])];
}

export function isIdentity(m: ArrayLike<number>): boolean {
  return m[0] === 1 && m[1] === 0 && m[2] === 0 && m[3] === 1 && m[4] === 0 && m[5] === 0;
}

export function applyToPoint(m: ArrayLike<number>, x: number, y: number): [number, number] {
  return [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];
}
