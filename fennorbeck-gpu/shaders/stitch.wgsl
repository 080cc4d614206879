// Read by vertex stages only: the bind group is not visible to fragments.
struct CameraUniform {
  view_proj: mat4x4<f32>,
};
@group(0) @binding(0) var<uniform> camera: CameraUniform;

//#include block_transform.wgsl

struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) point_type: f32,
};

@vertex
fn vs_main(@location(0) position: vec2<f32>, @location(1) point_type: f32) -> VsOut {
  var out: VsOut;
  out.clip = camera.view_proj * vec4<f32>(block_transform(position), 0.0, 1.0);
  out.point_type = point_type;
  return out;
}

// A segment takes the type of the point it arrives at: jumps blue, trims and stops red.
@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  if (in.point_type < 0.5) {
    if (draw.show_jumps < 0.5) {
      discard;
    }
    return vec4<f32>(0.3, 0.5, 1.0, 0.6);
  }
  if (in.point_type > 1.5) {
    if (draw.show_trims < 0.5) {
      discard;
    }
    return vec4<f32>(1.0, 0.3, 0.3, 0.6);
  }
  return draw.color;
}
