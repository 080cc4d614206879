// 2×3 affine matrices [a, b, c, d, e, f]: x' = a·x + c·y + e, y' = b·x + d·y + f.
import { IDENTITY_TRANSFORM, type Point, type Transform2D } from "../document/model";

export { IDENTITY_TRANSFORM };

export function translationMatrix(dx: number, dy: number): Transform2D {
  return [1, 0, 0, 1, dx, dy];
}

export function rotationMatrix(theta: number): Transform2D {
  const c = Math.cos(theta);
  const s = Math.sin(theta);
  return [c, s, -s, c, 0, 0];
}

export function scaleMatrix(sx: number, sy: number): Transform2D {
  return [sx, 0, 0, sy, 0, 0];
}

/** M·N: applies N first, then M. */
export function multiplyTransforms(m: Transform2D, n: Transform2D): Transform2D {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

export function rotateAboutPoint(theta: number, cx: number, cy: number): Transform2D {
  return multiplyTransforms(
    translationMatrix(cx, cy),
    multiplyTransforms(rotationMatrix(theta), translationMatrix(-cx, -cy)),
  );
}

export function scaleAboutPoint(sx: number, sy: number, cx: number, cy: number): Transform2D {
  return multiplyTransforms(
    translationMatrix(cx, cy),
    multiplyTransforms(scaleMatrix(sx, sy), translationMatrix(-cx, -cy)),
  );
}

export function isIdentityTransform(m: Transform2D): boolean {
  return m[0] === 1 && m[1] === 0 && m[2] === 0 && m[3] === 1 && m[4] === 0 && m[5] === 0;
}

/** The linear scale of a matrix, for turning screen tolerances into object units. */
export function transformScale(m: Transform2D): number {
  const det = Math.abs(m[0] * m[3] - m[1] * m[2]);
  return det <= 1e-12 ? 1 : Math.sqrt(det);
}

export function transformPoint(m: Transform2D, x: number, y: number): Point {
  return { x: m[0] * x + m[2] * y + m[4], y: m[1] * x + m[3] * y + m[5] };
}

export function invertTransform(m: Transform2D): Transform2D {
  const [a, b, c, d, e, f] = m;
  const det = a * d - b * c;
  if (!(Math.abs(det) >= 1e-12)) return [...IDENTITY_TRANSFORM];
  const ia = d / det;
  const ib = -b / det;
  const ic = -c / det;
  const id = a / det;
  return [ia, ib, ic, id, -(e * ia + f * ic), -(e * ib + f * id)];
}
