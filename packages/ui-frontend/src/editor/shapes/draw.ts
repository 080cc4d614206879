// Drawing shapes and stitches on a 2D canvas, fitted with a padding; y up in the document,
// down on the canvas.
import { VertexType, type ObjectShape } from "../../document";
import { flattenContour } from "../../geometry/paths";
import type { Bounds } from "./geometry";

export interface Fit {
  scale: number;
  ox: number;
  oy: number;
}

export function fitBox(b: Bounds, width: number, height: number, pad: number): Fit {
  const w = Math.max(b.maxX - b.minX, 1e-6),
    h = Math.max(b.maxY - b.minY, 1e-6);
  const scale = Math.min((width - 2 * pad) / w, (height - 2 * pad) / h);
  return {
    scale,
    ox: width / 2 - ((b.minX + b.maxX) / 2) * scale,
    oy: height / 2 + ((b.minY + b.maxY) / 2) * scale,
  };
}

export function outlinePath(shape: ObjectShape, f: Fit, resolution = 4): Path2D {
  const path = new Path2D();
  for (const c of shape.contours) {
    const poly = flattenContour(c, resolution * f.scale);
    for (let i = 0; i + 1 < poly.length; i += 2) {
      const x = f.ox + poly[i]! * f.scale,
        y = f.oy - poly[i + 1]! * f.scale;
      if (i === 0) path.moveTo(x, y);
      else path.lineTo(x, y);
    }
    if (c.closed) path.closePath();
  }
  return path;
}

/** The stitch points as one polyline that lifts at every jump, trim or stop. */
export function stitchPath(vertices: ArrayLike<number>, f: Fit): Path2D {
  const path = new Path2D();
  let down = false;
  for (let i = 0; i + 2 < vertices.length; i += 3) {
    const x = f.ox + vertices[i]! * f.scale,
      y = f.oy - vertices[i + 1]! * f.scale;
    if (vertices[i + 2] !== VertexType.Stitch) {
      down = false;
      continue;
    }
    if (down) path.lineTo(x, y);
    else path.moveTo(x, y);
    down = true;
  }
  return path;
}

export function stitchBounds(vertices: ArrayLike<number>): Bounds | null {
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  for (let i = 0; i + 2 < vertices.length; i += 3) {
    if (vertices[i + 2] !== VertexType.Stitch) continue;
    minX = Math.min(minX, vertices[i]!);
    maxX = Math.max(maxX, vertices[i]!);
    minY = Math.min(minY, vertices[i + 1]!);
    maxY = Math.max(maxY, vertices[i + 1]!);
  }
  return Number.isFinite(minX) ? { minX, minY, maxX, maxY } : null;
}

/** The stitch box, clamped to the shape box grown by half its size on every side. */
export function clampedStitchFrame(stitches: Bounds | null, shape: Bounds): Bounds {
  if (!stitches) return shape;
  const gx = (shape.maxX - shape.minX) / 2,
    gy = (shape.maxY - shape.minY) / 2;
  return {
    minX: Math.max(stitches.minX, shape.minX - gx),
    minY: Math.max(stitches.minY, shape.minY - gy),
    maxX: Math.min(stitches.maxX, shape.maxX + gx),
    maxY: Math.min(stitches.maxY, shape.maxY + gy),
  };
}
