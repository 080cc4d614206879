import { describe, expect, it } from "vitest";

import { conservativeLimits } from "./limits";

// A strong adapter: everything above the WebGL2-class floor.
const strong: Record<string, number> = {
  maxTextureDimension1D: 16384,
  maxTextureDimension2D: 16384,
  maxTextureDimension3D: 2048,
  maxTextureArrayLayers: 2048,
  maxBindGroups: 8,
  maxBindingsPerBindGroup: 1000,
  maxDynamicUniformBuffersPerPipelineLayout: 10,
  maxDynamicStorageBuffersPerPipelineLayout: 8,
  maxSampledTexturesPerShaderStage: 48,
  maxSamplersPerShaderStage: 48,
  maxStorageBuffersPerShaderStage: 16,
  maxStorageTexturesPerShaderStage: 8,
  maxUniformBuffersPerShaderStage: 24,
  maxUniformBufferBindingSize: 65536,
  maxStorageBufferBindingSize: 2 ** 31,
  maxVertexBuffers: 16,
  maxVertexAttributes: 32,
  maxVertexBufferArrayStride: 2048,
  maxBufferSize: 2 ** 32,
  minUniformBufferOffsetAlignment: 64,
  maxColorAttachments: 8,
  maxColorAttachmentBytesPerSample: 64,
  maxComputeWorkgroupStorageSize: 32768,
  maxComputeInvocationsPerWorkgroup: 1024,
  maxComputeWorkgroupSizeX: 1024,
  maxComputeWorkgroupSizeY: 1024,
  maxComputeWorkgroupSizeZ: 64,
  maxComputeWorkgroupsPerDimension: 65535,
};
const limits = (l: Record<string, number>) =>
  conservativeLimits(l as unknown as GPUSupportedLimits);

describe("conservativeLimits", () => {
  it.each([
    ["maxTextureDimension2D", 16384], // the adapter's own
    ["maxTextureDimension3D", 2048],
    ["maxBindGroups", 4],
    ["maxUniformBuffersPerShaderStage", 11],
    ["maxUniformBufferBindingSize", 16384],
    ["maxVertexBufferArrayStride", 255],
    ["maxBufferSize", 256 * 1024 * 1024],
    ["minUniformBufferOffsetAlignment", 256],
    ["maxColorAttachmentBytesPerSample", 32],
    ["maxStorageBuffersPerShaderStage", 0],
    ["maxComputeInvocationsPerWorkgroup", 0],
  ])("a strong adapter is held to %s = %d", (name, value) => {
    expect(limits(strong)[name]).toBe(value);
  });

  it("never asks for more than a weak adapter has, nor for limits the browser lacks", () => {
    const weak: Record<string, number> = {
      ...strong,
      maxColorAttachments: 4,
      maxTextureDimension2D: 4096,
    };
    delete weak.maxColorAttachmentBytesPerSample;
    const l = limits(weak);
    expect(l.maxColorAttachments).toBe(4);
    expect(l.maxTextureDimension2D).toBe(4096);
    expect("maxColorAttachmentBytesPerSample" in l).toBe(false);
    for (const [name, value] of Object.entries(l)) {
      if (name.startsWith("min")) expect(value, name).toBeGreaterThanOrEqual(weak[name]!);
      else expect(value, name).toBeLessThanOrEqual(weak[name]!);
    }
  });
});
