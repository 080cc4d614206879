// World boxes [minX, minY, maxX, maxY] and the matrices that move them.

export type Box = [number, number, number, number];

export function transformBounds(box: readonly number[], m: readonly number[]): Box {
  const [x0, y0, x1, y1] = box;
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  for (const [x, y] of [
    [x0, y0],
    [x1, y0],
    [x1, y1],
    [x0, y1],
  ]) {
    const px = m[0] * x + m[2] * y + m[4];
    const py = m[1] * x + m[3] * y + m[5];
    minX = Math.min(minX, px);
    minY = Math.min(minY, py);
    maxX = Math.max(maxX, px);
    maxY = Math.max(maxY, py);
  }
  return [minX, minY, maxX, maxY];
}

export function boundsOverlap(a: readonly number[], b: readonly number[]): boolean {
  return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

export function unionBounds(boxes: readonly (readonly number[])[]): Box | null {
  let out: Box | null = null;
  for (const b of boxes) {
    if (!b.every(Number.isFinite)) continue;
    out = out
      ? [
          Math.min(out[0], b[0]),
          Math.min(out[1], b[1]),
          Math.max(out[2], b[2]),
          Math.max(out[3], b[3]),
        ]
      : [b[0], b[1], b[2], b[3]];
  }
  return out;
}
