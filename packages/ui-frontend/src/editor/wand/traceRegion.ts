// A traced wand region into an outline in world millimetres. The tracer answers in pixels of
// the region's mask (y down); the picture spans baseWidth × baseHeight mm in its own frame with
// its top row at y = baseHeight (y up), then its transform places it in the design.
import type { Contour, ObjectShape, RefImage } from "../../document/model";
import { transformPoint } from "../../geometry/transforms";
import type { WandRegion } from "./region";

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** Closed corner contours from the tracer's rings; null when no ring has 3 usable points. */
export function traceRegionToShape(
  rings: unknown,
  region: Pick<WandRegion, "x0" | "y0" | "imageWidth" | "imageHeight">,
  picture: Pick<RefImage, "baseWidth" | "baseHeight" | "transform">,
  newId: () => string,
): ObjectShape | null {
  const sx = picture.baseWidth / Math.max(1, region.imageWidth);
  const sy = picture.baseHeight / Math.max(1, region.imageHeight);
  const contours: Contour[] = [];
  const list = Array.isArray(rings) ? rings : [];
  for (const item of list) {
    const ringList = (item as { rings?: unknown } | null)?.rings;
    for (const ring of Array.isArray(ringList) ? ringList : []) {
      if (!Array.isArray(ring)) continue;
      const points = [];
      for (const p of ring) {
        if (!Array.isArray(p) || !finite(p[0]) || !finite(p[1])) continue;
        const lx = (p[0] + region.x0) * sx;
        const ly = picture.baseHeight - (p[1] + region.y0) * sy;
        points.push(transformPoint(picture.transform, lx, ly));
      }
      if (points.length >= 3) contours.push({ id: "c-" + newId(), closed: true, points });
    }
  }
  return contours.length > 0 ? { contours } : null;
}
