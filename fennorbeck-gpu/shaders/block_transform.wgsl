// Per-block draw uniforms and the block transform, shared by every program that draws blocks.
// Programs pull it in with an include line naming this file (expanded by shader_source).
struct DrawUniforms {
  color: vec4<f32>,
  show_jumps: f32,
  show_trims: f32,
  rotation_rad: f32,
  preview_rotation_rad: f32,
  center: vec2<f32>,
  offset: vec2<f32>,
  preview_pivot: vec2<f32>,
  preview_scale: vec2<f32>,
  base_scale: vec2<f32>,
  preview_offset: vec2<f32>,
};
@group(1) @binding(0) var<uniform> draw: DrawUniforms;

fn rotate_about(p: vec2<f32>, c: vec2<f32>, a: f32) -> vec2<f32> {
  let d = p - c;
  let cs = cos(a);
  let sn = sin(a);
  return vec2<f32>(c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs);
}

// Base transform, then the live preview: every layer of a block moves together.
fn block_transform(p_in: vec2<f32>) -> vec2<f32> {
  var p = p_in;
  let c = draw.center - draw.offset;
  if (draw.rotation_rad != 0.0) {
    p = rotate_about(p, c, draw.rotation_rad);
  }
  if (any(draw.base_scale != vec2<f32>(1.0, 1.0))) {
    p = c + (p - c) * draw.base_scale;
  }
  p = p + draw.offset;
  if (any(draw.preview_scale != vec2<f32>(1.0, 1.0))) {
    p = draw.preview_pivot + (p - draw.preview_pivot) * draw.preview_scale;
  }
  if (draw.preview_rotation_rad != 0.0) {
    p = rotate_about(p, draw.preview_pivot, draw.preview_rotation_rad);
  }
  return p + draw.preview_offset;
}
