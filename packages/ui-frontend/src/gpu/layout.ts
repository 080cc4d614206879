// Byte layouts shared with the GPU module's core: uniform blocks, vertex strides and the codes of
// a draw plan. The shader test checks the WGSL programs against these.

/** Byte offsets of `CameraUniform` (112 bytes). */
export const CAMERA_UNIFORM = {
  size: 112,
  view_proj: 0,
  params: 64,
  point_ground: 80,
  point_ink: 96,
} as const;

/** Byte offsets of `DrawUniforms` (80 bytes). */
export const DRAW_UNIFORMS = {
  size: 80,
  color: 0,
  show_jumps: 16,
  show_trims: 20,
  rotation_rad: 24,
  preview_rotation_rad: 28,
  center: 32,
  offset: 40,
  preview_pivot: 48,
  preview_scale: 56,
  base_scale: 64,
  preview_offset: 72,
} as const;

export const REALISTIC_GLOBALS = {
  size: 16,
  shadow_offset: 0,
  is_shadow: 8,
  _padding: 12,
} as const;

/** Pipelines in the order of the plan's pipeline codes. */
export const PIPELINES = [
  {
    program: "grid",
    label: "Grid Pipeline",
    topology: "line-list",
    stride: 24,
    attributes: [2, 4],
  },
  {
    program: "stitch",
    label: "Stitch Pipeline",
    topology: "line-list",
    stride: 12,
    attributes: [2, 1],
  },
  {
    program: "stitch_wide",
    label: "Wide Stitch Pipeline",
    topology: "triangle-list",
    stride: 24,
    attributes: [2, 2, 2],
  },
  {
    program: "patch",
    label: "Patch Pipeline",
    topology: "triangle-list",
    stride: 24,
    attributes: [2, 4],
  },
  {
    program: "stitch_points",
    label: "Stitch Points Pipeline",
    topology: "triangle-list",
    stride: 24,
    attributes: [2, 2, 2],
  },
  {
    program: "image",
    label: "Image Pipeline",
    topology: "triangle-list",
    stride: 20,
    attributes: [2, 2, 1],
  },
  {
    program: "realistic",
    label: "Realistic Pipeline",
    topology: "triangle-list",
    stride: 28,
    attributes: [2, 1, 1, 2, 1],
  },
  {
    program: "downsample",
    label: "Downsample Pipeline",
    topology: "triangle-list",
    stride: 0,
    attributes: [],
  },
] as const;

export type PipelineIndex = 0 | 1 | 2 | 3 | 4 | 5 | 6 | 7;
export const PIPE = {
  grid: 0,
  stitch: 1,
  wide: 2,
  patch: 3,
  points: 4,
  image: 5,
  realistic: 6,
  downsample: 7,
} as const;
/** Realistic globals a draw binds (the plan's last field). */
export const GLOBALS = { none: 0, shadow: 1, thread: 2 } as const;
/** Fields per draw in a plan: pipeline, buffer, first, count, slot, globals. */
export const DRAW_FIELDS = 6;
