// Read by vertex stages only: values fragments need travel as varyings.
struct CameraUniform {
  view_proj: mat4x4<f32>,
  params: vec4<f32>,
  point_ground: vec4<f32>,
  point_ink: vec4<f32>,
};
@group(0) @binding(0) var<uniform> camera: CameraUniform;

//#include block_transform.wgsl

struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) color: vec4<f32>,
  @location(1) local: vec2<f32>,
  @location(2) seg_len: f32,
  @location(3) radii: vec2<f32>,
  @location(4) ground: vec4<f32>,
  @location(5) ink: vec4<f32>,
};

// Needle penetrations: a disc at each end of every capsule segment.
@vertex
fn vs_main(@location(0) a: vec2<f32>, @location(1) b: vec2<f32>, @location(2) corner: vec2<f32>) -> VsOut {
  let pa = block_transform(a);
  let pb = block_transform(b);
  let len = max(length(pb - pa), 1e-6);
  let tangent = (pb - pa) / len;
  let normal = vec2<f32>(-tangent.y, tangent.x);
  let r = camera.params.z;
  let ext = r + camera.params.y;
  let base = select(pa, pb, corner.x > 0.5);
  let s = corner.x * 2.0 - 1.0;
  let p = base + normal * (corner.y * ext) + tangent * (s * ext);
  var out: VsOut;
  out.clip = camera.view_proj * vec4<f32>(p, 0.0, 1.0);
  out.color = draw.color;
  out.local = vec2<f32>(corner.x * len + s * ext, corner.y * ext);
  out.seg_len = len;
  out.radii = camera.params.zw;
  out.ground = camera.point_ground;
  out.ink = camera.point_ink;
  return out;
}

fn luma(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722));
}

@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  let d = min(length(in.local), length(in.local - vec2<f32>(in.seg_len, 0.0)));
  let aa = fwidth(d);
  let coverage = 1.0 - smoothstep(in.radii.x - aa, in.radii.x + aa, d);
  if (coverage <= 0.0) {
    discard;
  }
  // The ring takes the ink; the core whichever pole stands out more against this thread.
  let thread = luma(in.color.rgb);
  let core = select(in.ground, in.ink, abs(luma(in.ink.rgb) - thread) >= abs(luma(in.ground.rgb) - thread));
  let t = smoothstep(in.radii.y - aa, in.radii.y + aa, d);
  let c = mix(core, in.ink, t);
  return vec4<f32>(c.rgb, c.a * coverage);
}
