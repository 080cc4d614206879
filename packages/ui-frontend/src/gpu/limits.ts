// Device limits the renderer asks for: what any WebGL2-class adapter meets, so the renderer
// never comes to rely on more than that on a strong GPU, except the texture sizes, which follow
// the adapter so large reference pictures and off-screen pictures still fit.

const CONSERVATIVE: Readonly<Record<string, number>> = {
  maxTextureArrayLayers: 256,
  maxBindGroups: 4,
  maxBindingsPerBindGroup: 1000,
  maxDynamicUniformBuffersPerPipelineLayout: 8,
  maxDynamicStorageBuffersPerPipelineLayout: 0,
  maxSampledTexturesPerShaderStage: 16,
  maxSamplersPerShaderStage: 16,
  maxStorageBuffersPerShaderStage: 0,
  maxStorageTexturesPerShaderStage: 0,
  maxUniformBuffersPerShaderStage: 11,
  maxUniformBufferBindingSize: 16 * 1024,
  maxStorageBufferBindingSize: 0,
  maxVertexBuffers: 8,
  maxVertexAttributes: 16,
  maxVertexBufferArrayStride: 255,
  maxBufferSize: 256 * 1024 * 1024,
  minUniformBufferOffsetAlignment: 256,
  maxColorAttachments: 8,
  maxColorAttachmentBytesPerSample: 32,
  maxComputeWorkgroupStorageSize: 0,
  maxComputeInvocationsPerWorkgroup: 0,
  maxComputeWorkgroupSizeX: 0,
  maxComputeWorkgroupSizeY: 0,
  maxComputeWorkgroupSizeZ: 0,
  maxComputeWorkgroupsPerDimension: 0,
};

const ADAPTER_OWN = ["maxTextureDimension1D", "maxTextureDimension2D", "maxTextureDimension3D"];

/**
 * `requiredLimits` for requestDevice. A limit the browser does not know is left out, and none
 * asks for more than the adapter has (either would reject the request); a value under the
 * browser's default is raised to the default by the browser itself.
 */
export function conservativeLimits(adapter: GPUSupportedLimits): Record<string, number> {
  const has = adapter as unknown as Record<string, unknown>;
  const out: Record<string, number> = {};
  for (const [name, value] of Object.entries(CONSERVATIVE)) {
    const own = has[name];
    if (typeof own !== "number") continue;
    // Alignments are better when smaller; every other limit is a maximum.
    out[name] = name.startsWith("min") ? Math.max(value, own) : Math.min(value, own);
  }
  for (const name of ADAPTER_OWN) {
    const own = has[name];
    if (typeof own === "number") out[name] = own;
  }
  return out;
}
