// The agent tool that adds a ready-made shape of a given size, measured as stitched.
import { z } from "zod";
import type { ObjectShape } from "../../document";
import {
  addShapeObject,
  BUILTIN_SHAPES,
  buildPickerShape,
  createShapeObject,
  ringShape,
  SHAPE_KIND_LABEL_KEYS,
  SHAPE_PICKER_DEFAULTS,
  translateShape,
  type BuiltinShapeKind,
} from "../../editor/shapes";
import { collectTransformTargets, selectionRect } from "../../editor/selection/targets";
import { flattenContour } from "../../geometry/paths";
import { BOUNDS_AS_STITCHED_NOTE, newObjectDefaults, nullableRectSchema, stitchedBoundsMm } from "./helpers";
import { buildEditResult, editResultSchema, type AgentTool, type ToolContext } from "./runner";
import { resizeIds } from "./transformTools";

const finite = z.number().finite();
const SHAPE_KINDS = [...BUILTIN_SHAPES, "ring"] as unknown as [BuiltinShapeKind | "ring", ...(BuiltinShapeKind | "ring")[]];
const DEFAULT_BAND_MM = 4;
/** Kinds whose width and height are set apart; the others keep their proportions. */
const STRETCHED: ReadonlySet<string> = new Set(["rectangle", "ellipse", "diamond", "triangle", "leaf"]);

export const addShapeParams = z
  .object({
    kind: z.enum(SHAPE_KINDS),
    centerMm: z.object({ x: finite.min(-1000).max(1000), y: finite.min(-1000).max(1000) }).strict().optional(),
    wMm: finite.min(1).max(1000),
    hMm: finite.min(1).max(1000),
    fillType: z.enum(["tatami", "satin", "running"]).optional(),
    bandMm: finite.min(0.5).max(100).optional(),
    color: z.string().regex(/^#[0-9a-fA-F]{6}$/).optional(),
  })
  .strict();

export const addShapeResult = editResultSchema.extend({
  id: z.string(),
  boundsMm: nullableRectSchema.transform((v) => v ?? null),
});

function shapeFor(p: z.infer<typeof addShapeParams>, band: number): ObjectShape {
  if (p.kind === "ring") return ringShape(0, 0, p.wMm / 2, p.hMm / 2, band);
  const stretched = STRETCHED.has(p.kind);
  return buildPickerShape(p.kind, {
    ...SHAPE_PICKER_DEFAULTS,
    sizeMm: stretched ? p.hMm : Math.max(p.wMm, p.hMm),
    aspectRatio: stretched ? p.wMm / p.hMm : 1,
  });
}

function colorFor(ctx: ToolContext, given: string | undefined): { hex: string; name: string } {
  const s = ctx.store.getSnapshot();
  const hex = (given ?? s.currentColor).toLowerCase();
  const entry = s.palette.find((c) => c.hex.toLowerCase() === hex);
  if (entry) return { hex, name: entry.name };
  if (s.currentColor.toLowerCase() === hex) return { hex, name: s.currentColorName };
  return { hex, name: hex.toUpperCase() };
}

function outlineBounds(shape: ObjectShape): { w: number; h: number; cx: number; cy: number } | null {
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  for (const c of shape.contours) {
    const poly = flattenContour(c, 20);
    for (let i = 0; i + 1 < poly.length; i += 2) {
      minX = Math.min(minX, poly[i]!);
      maxX = Math.max(maxX, poly[i]!);
      minY = Math.min(minY, poly[i + 1]!);
      maxY = Math.max(maxY, poly[i + 1]!);
    }
  }
  return maxX > minX && maxY > minY
    ? { w: maxX - minX, h: maxY - minY, cx: (minX + maxX) / 2, cy: (minY + maxY) / 2 }
    : null;
}

const off = (got: number, want: number) => Math.abs(got - want) > Math.max(0.05, want * 0.01);

export const addShapeTool: AgentTool<typeof addShapeParams, typeof addShapeResult> = {
  name: "add_shape",
  description:
    "Adds a ready-made shape (" +
    SHAPE_KINDS.join(", ") +
    ") of wMm by hMm millimetres centred on centerMm (default the origin), in tatami, satin or running stitch and the given or current colour. bandMm is the width of a ring's band (default 4 mm) and must be under half its smaller side." +
    BOUNDS_AS_STITCHED_NOTE,
  params: addShapeParams,
  result: addShapeResult,
  kind: "edit",
  runtimes: ["desktop", "web", "script"],
  cost: "free",
  async run(ctx, p) {
    if (p.bandMm !== undefined && p.kind !== "ring") throw new Error("bandMm is for kind ring only");
    const band = p.bandMm ?? DEFAULT_BAND_MM;
    if (p.kind === "ring" && !(2 * band < Math.min(p.wMm, p.hMm)))
      throw new Error(
        "a " + band + " mm band leaves no hole in a " + p.wMm + " by " + p.hMm +
          " mm ring: make the band narrower than half the smaller side",
      );
    const before = ctx.store.getSnapshot();
    // Kinds built around a circle's centre (crescent, leaf, flower) are not centred on their
    // outline; the agent asks for the outline's centre.
    const built = shapeFor(p, band);
    const own = outlineBounds(built);
    const shape = own ? translateShape(built, -own.cx, -own.cy) : built;
    const fillType = p.fillType ?? (p.kind === "ring" ? "satin" : "tatami");
    const kind = p.kind === "ring" ? null : p.kind;
    const fillParams = createShapeObject(fillType, newObjectDefaults(ctx)[fillType], shape, kind);
    if (p.kind === "ring" && fillType === "satin") fillParams.satinFill = "inner";
    const baseName =
      p.kind === "ring"
        ? ctx.names("assistant.shapes.ring")
        : ctx.names(SHAPE_KIND_LABEL_KEYS[p.kind]);
    const { added } = addShapeObject(
      { store: ctx.store, newId: ctx.newId },
      { shape, center: p.centerMm ?? { x: 0, y: 0 }, color: colorFor(ctx, p.color), fillParams, baseName },
    );
    const id = added[0]!;
    // Curves lie inside their handles: measure the outline itself, then scale the object's box
    // so that the outline comes out at the asked size.
    const b = own;
    if (b && (off(b.w, p.wMm) || off(b.h, p.hMm))) {
      const rect = selectionRect(
        collectTransformTargets(ctx.store.getSnapshot(), new Set([id])).targets,
      );
      if (rect)
        await resizeIds(ctx, { ids: [id], w: (rect.w * p.wMm) / b.w, h: (rect.h * p.hMm) / b.h });
    }
    const boundsMm = await stitchedBoundsMm(ctx, [id]);
    return { ...buildEditResult(before, ctx.store.getSnapshot()), id, boundsMm };
  },
};
