// Read by vertex stages only: the bind group is not visible to fragments.
struct CameraUniform {
  view_proj: mat4x4<f32>,
};
@group(0) @binding(0) var<uniform> camera: CameraUniform;

@group(1) @binding(0) var image_tex: texture_2d<f32>;
@group(1) @binding(1) var image_sampler: sampler;

struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) alpha: f32,
};

// Corners arrive in world millimetres, already placed by the caller.
@vertex
fn vs_main(@location(0) position: vec2<f32>, @location(1) uv: vec2<f32>, @location(2) alpha: f32) -> VsOut {
  var out: VsOut;
  out.clip = camera.view_proj * vec4<f32>(position, 0.0, 1.0);
  out.uv = uv;
  out.alpha = alpha;
  return out;
}

@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  let c = textureSample(image_tex, image_sampler, in.uv);
  return vec4<f32>(c.rgb, c.a * in.alpha);
}
