// Read by vertex stages only: the bind group is not visible to fragments.
struct CameraUniform {
  view_proj: mat4x4<f32>,
};
@group(0) @binding(0) var<uniform> camera: CameraUniform;

//#include block_transform.wgsl

struct RealisticGlobalUniforms {
  shadow_offset: vec2<f32>,
  is_shadow: f32,
  _padding: f32,
};
@group(2) @binding(0) var<uniform> globals: RealisticGlobalUniforms;

@group(3) @binding(0) var t_albedo: texture_2d<f32>;
@group(3) @binding(1) var s_albedo: sampler;
@group(3) @binding(2) var t_normal: texture_2d<f32>;
@group(3) @binding(3) var s_normal: sampler;

struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) color: vec4<f32>,
  @location(1) local_w: f32,
  @location(2) local_l: f32,
  @location(3) uv: vec2<f32>,
  @location(4) point_type: f32,
};

@vertex
fn vs_main(@location(0) position: vec2<f32>, @location(1) local_w: f32, @location(2) local_l: f32,
           @location(3) uv: vec2<f32>, @location(4) point_type: f32) -> VsOut {
  let p = block_transform(position) + globals.shadow_offset;
  var out: VsOut;
  out.clip = camera.view_proj * vec4<f32>(p, 0.0, 1.0);
  out.color = draw.color;
  out.local_w = local_w;
  out.local_l = local_l;
  out.uv = uv;
  out.point_type = point_type;
  return out;
}

// Each stitch shades as a rounded bead with no light direction, so its brightness is the
// same at every angle: recessed tips, sheen along the middle.
@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  // Sampled before any discard so the derivatives stay defined.
  let tex = textureSample(t_albedo, s_albedo, in.uv).r;
  let nm = textureSample(t_normal, s_normal, in.uv).xyz * 2.0 - 1.0;
  if (in.point_type < 0.5 || in.point_type > 1.5) {
    discard;
  }
  let w = in.local_w;
  let aw = abs(w);
  let l_dist = abs(2.0 * in.local_l - 1.0);
  let edge = 1.0 - smoothstep(0.8, 1.0, aw);
  let cap_aa = fwidth(l_dist);
  let cap = 1.0 - smoothstep(1.0 - 1.5 * cap_aa, 1.0, l_dist);
  let alpha_mask = edge * cap;
  if (alpha_mask < 0.02) {
    discard;
  }
  let wc = clamp(w, -1.0, 1.0);
  let z_cyl = sqrt(max(1.0 - wc * wc, 0.0));
  if (globals.is_shadow > 0.5) {
    return vec4<f32>(0.0, 0.0, 0.0, 0.10 * smoothstep(0.0, 0.5, z_cyl) * alpha_mask);
  }
  let weave = mix(0.88, 1.06, tex);
  let relief = 1.0 - 0.28 * clamp(length(nm.xy), 0.0, 1.0);
  let diffuse = mix(0.76, 1.04, z_cyl);
  let sheen = pow(z_cyl, 6.0) * 0.20;
  let glint = pow(z_cyl, 14.0) * 0.11;
  let along = 1.0 - l_dist;
  let end_dip = mix(0.62, 1.0, smoothstep(0.0, 0.42, along));
  let mid_peak = smoothstep(0.0, 0.65, along);
  let base = in.color.rgb * weave * relief * end_dip;
  let lit = base * diffuse + vec3<f32>((sheen + glint) * mid_peak);
  let sep = mix(0.88, 1.0, 1.0 - smoothstep(0.82, 1.0, aw));
  return vec4<f32>(clamp(lit * sep, vec3<f32>(0.0), vec3<f32>(1.0)), alpha_mask);
}
