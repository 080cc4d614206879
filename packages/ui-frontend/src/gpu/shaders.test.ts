// The WGSL programs the GPU module carries, parsed as WGSL: their uniform blocks must match the
// core's byte packing, their vertex inputs the buffers' layouts, and no fragment stage may read
// the camera (its bind group is visible to vertex stages only).
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { WgslReflect } from "wgsl_reflect/wgsl_reflect.module.js";

import { CAMERA_UNIFORM, DRAW_UNIFORMS, PIPELINES, REALISTIC_GLOBALS } from "./layout";

const shaders = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../../../../fennorbeck-gpu/shaders",
);
// The same include expansion the module applies to its embedded programs.
const source = (file: string): string =>
  readFileSync(path.join(shaders, file), "utf8").replace(/^\/\/#include (\S+)$/gm, (_, f: string) =>
    source(f),
  );
const load = (program: string) => new WgslReflect(source(`${program}.wgsl`));

function members(r: WgslReflect, group: number, binding: number) {
  const u = r.uniforms.find((v) => v.group === group && v.binding === binding);
  if (!u) return null;
  const struct = u.type as unknown as { size: number; members: { name: string; offset: number }[] };
  return {
    size: struct.size,
    offsets: Object.fromEntries(struct.members.map((m) => [m.name, m.offset])),
  };
}

function expectLayout(got: ReturnType<typeof members>, layout: Record<string, number>) {
  expect(got).not.toBeNull();
  for (const [name, offset] of Object.entries(got!.offsets))
    expect(offset, name).toBe(layout[name]);
}

describe.each(PIPELINES.map((p) => p.program))("%s.wgsl", (program) => {
  const r = load(program);
  const spec = PIPELINES.find((p) => p.program === program)!;

  it("has both entry points", () => {
    expect(r.entry.vertex.map((f) => f.name)).toEqual(["vs_main"]);
    expect(r.entry.fragment.map((f) => f.name)).toEqual(["fs_main"]);
  });

  it("packs its uniform blocks as the core does", () => {
    const camera = members(r, 0, 0);
    if (program !== "downsample") {
      expectLayout(camera, CAMERA_UNIFORM);
      expect(camera!.offsets.view_proj).toBe(0);
      const declared = Object.keys(camera!.offsets);
      const expected =
        program === "stitch_points"
          ? ["view_proj", "params", "point_ground", "point_ink"]
          : program === "stitch_wide"
            ? ["view_proj", "params"]
            : ["view_proj"];
      expect(declared).toEqual(expected);
    }
    if (["patch", "stitch", "stitch_wide", "stitch_points", "realistic"].includes(program)) {
      const draw = members(r, 1, 0);
      expectLayout(draw, DRAW_UNIFORMS);
      expect(draw!.size).toBe(DRAW_UNIFORMS.size);
      expect(Object.keys(draw!.offsets)).toHaveLength(11);
    }
    if (program === "realistic") {
      const globals = members(r, 2, 0);
      expectLayout(globals, REALISTIC_GLOBALS);
      expect(globals!.size).toBe(REALISTIC_GLOBALS.size);
    }
  });

  it("reads vertex attributes that fit the buffer's stride", () => {
    const inputs = r.entry.vertex[0]!.inputs.filter((i) => i.locationType === "location");
    const widths = inputs
      .sort((a, b) => Number(a.location) - Number(b.location))
      .map((i) =>
        i.type?.name === "f32" ? 1 : Number(/vec(\d)/.exec(i.type?.getTypeName() ?? "")?.[1]),
      );
    expect(widths).toEqual([...spec.attributes]);
    expect(widths.reduce((a, b) => a + b, 0) * 4).toBe(spec.stride);
  });

  it("never reads the camera in the fragment stage", () => {
    const used = r.entry.fragment[0]!.resources.map((v) => `${v.group}:${v.binding}`);
    if (program !== "downsample") expect(used).not.toContain("0:0");
  });
});

it("the fragment check sees resources the fragment stage does read", () => {
  // Guards the test above: the reflection reports fragment reads at all.
  const used = load("stitch").entry.fragment[0]!.resources.map((v) => `${v.group}:${v.binding}`);
  expect(used).toContain("1:0");
});
