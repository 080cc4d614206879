// Read by vertex stages only: values fragments need travel as varyings.
struct CameraUniform {
  view_proj: mat4x4<f32>,
  params: vec4<f32>,
};
@group(0) @binding(0) var<uniform> camera: CameraUniform;

//#include block_transform.wgsl

struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) color: vec4<f32>,
  @location(1) local: vec2<f32>,
  @location(2) seg_len: f32,
  @location(3) half_width: f32,
};

// A screen-constant-width capsule: the quad is pushed out by the half width plus the
// anti-aliasing pad on every side, and the fragment measures its distance to the segment.
@vertex
fn vs_main(@location(0) a: vec2<f32>, @location(1) b: vec2<f32>, @location(2) corner: vec2<f32>) -> VsOut {
  let pa = block_transform(a);
  let pb = block_transform(b);
  let len = max(length(pb - pa), 1e-6);
  let tangent = (pb - pa) / len;
  let normal = vec2<f32>(-tangent.y, tangent.x);
  let hw = camera.params.x;
  let ext = hw + camera.params.y;
  let base = select(pa, pb, corner.x > 0.5);
  let s = corner.x * 2.0 - 1.0;
  let p = base + normal * (corner.y * ext) + tangent * (s * ext);
  var out: VsOut;
  out.clip = camera.view_proj * vec4<f32>(p, 0.0, 1.0);
  out.color = draw.color;
  out.local = vec2<f32>(corner.x * len + s * ext, corner.y * ext);
  out.seg_len = len;
  out.half_width = hw;
  return out;
}

@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  let along = clamp(in.local.x, 0.0, in.seg_len);
  let d = length(vec2<f32>(in.local.x - along, in.local.y));
  let aa = fwidth(d);
  let coverage = 1.0 - smoothstep(in.half_width - aa, in.half_width + aa, d);
  if (coverage <= 0.0) {
    discard;
  }
  return vec4<f32>(in.color.rgb, in.color.a * coverage);
}
