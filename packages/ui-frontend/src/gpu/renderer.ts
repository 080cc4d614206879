/// <reference types="@webgpu/types" />
// `GpuRenderer`: the module's core plans each frame; this backend owns the WebGPU device, the
// canvas context, the labelled pipelines, buffers by handle and textures, and executes the plan.
import { DRAW_FIELDS, DRAW_UNIFORMS, GLOBALS, PIPE, PIPELINES } from "./layout";
import type { FramePlan, GpuCore, GpuModule } from "./module";

type Canvas = HTMLCanvasElement | OffscreenCanvas;

/** Bytes between per-block uniform slots: the dynamic-offset alignment every adapter accepts. */
const UNIFORM_STRIDE = 256;

const BLEND: GPUBlendState = {
  color: { srcFactor: "src-alpha", dstFactor: "one-minus-src-alpha", operation: "add" },
  alpha: { srcFactor: "one", dstFactor: "one-minus-src-alpha", operation: "add" },
};

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

function vertexLayout(attributes: readonly number[], stride: number): GPUVertexBufferLayout[] {
  if (attributes.length === 0) return [];
  let offset = 0;
  const attrs: GPUVertexAttribute[] = attributes.map((n, i) => {
    const format = (n === 1 ? "float32" : `float32x${n}`) as GPUVertexFormat;
    const a = { shaderLocation: i, offset, format };
    offset += 4 * n;
    return a;
  });
  return [{ arrayStride: stride, attributes: attrs }];
}

export class GpuRenderer {
  private readonly buffers = new Map<number, GPUBuffer>();
  private readonly images = new Map<number, { texture: GPUTexture; group: GPUBindGroup }>();
  private readonly params = new Float32Array(33);
  private drawUB!: GPUBuffer;
  private drawBG!: GPUBindGroup;
  private msaaTexture: GPUTexture | null = null;
  private sceneTexture: GPUTexture | null = null;
  private downsampleBG: GPUBindGroup | null = null;
  private surfaceWidth: number;
  private surfaceHeight: number;
  private freed = false;
  /** Error scopes of frames drawn while tracking (off-screen pictures), oldest first. */
  private scopes: Promise<GPUError | null>[] = [];
  trackErrors = false;

  private constructor(
    private readonly canvas: Canvas,
    private readonly context: GPUCanvasContext,
    readonly device: GPUDevice,
    private readonly format: GPUTextureFormat,
    private readonly core: GpuCore,
    private readonly samples: number,
    private readonly ssaa: number,
    private readonly pipelines: GPURenderPipeline[],
    private readonly layouts: {
      draw: GPUBindGroupLayout;
      image: GPUBindGroupLayout;
      downsample: GPUBindGroupLayout;
    },
    private readonly cameraUB: GPUBuffer,
    private readonly cameraBG: GPUBindGroup,
    private readonly shadowBG: GPUBindGroup,
    private readonly threadBG: GPUBindGroup,
    private readonly threadTexturesBG: GPUBindGroup,
    private readonly imageSampler: GPUSampler,
    private readonly downsampleSampler: GPUSampler,
  ) {
    this.surfaceWidth = Math.max(1, canvas.width);
    this.surfaceHeight = Math.max(1, canvas.height);
    this.growUniforms(64);
    this.makeTargets();
  }

  /** Builds a renderer on the canvas; rejects with the creation failure's text. */
  static async create(
    canvas: Canvas,
    msaaSamples: number,
    ssaaScale: number,
    mod: GpuModule,
  ): Promise<GpuRenderer> {
    const width = Math.max(1, canvas.width);
    const height = Math.max(1, canvas.height);
    const samples = msaaSamples > 1 ? 4 : 1;
    const ssaa = ssaaScale > 1 ? 2 : 1;
    let context: GPUCanvasContext | null;
    try {
      context = canvas.getContext("webgpu") as GPUCanvasContext | null;
    } catch (e) {
      throw new Error(`Surface creation failed: ${errorText(e)}`);
    }
    if (!context) throw new Error("Surface creation failed: the canvas has no WebGPU context");
    // A fallback (software) adapter is accepted: a machine without a GPU still gets this view.
    const adapter = await navigator.gpu.requestAdapter({ powerPreference: "high-performance" });
    if (!adapter) throw new Error("No suitable GPU adapter found");
    let device: GPUDevice;
    try {
      device = await adapter.requestDevice({
        label: "Fennorbeck GPU Device",
        requiredLimits: {
          maxTextureDimension1D: adapter.limits.maxTextureDimension1D,
          maxTextureDimension2D: adapter.limits.maxTextureDimension2D,
          maxTextureDimension3D: adapter.limits.maxTextureDimension3D,
        },
      });
    } catch (e) {
      throw new Error(`Failed to request GPU device: ${errorText(e)}`);
    }
    const format = navigator.gpu.getPreferredCanvasFormat();
    context.configure({
      device,
      format,
      usage: GPUTextureUsage.RENDER_ATTACHMENT,
      alphaMode: "premultiplied",
    });

    const textures = mod.thread_textures();
    if (textures.error || !textures.albedo || !textures.normal) {
      device.destroy();
      throw new Error(textures.error ?? "decode threadTexture.jpg");
    }

    const uniformLayout = (label: string, visibility: number, dynamic = false, min = 0) =>
      device.createBindGroupLayout({
        label,
        entries: [
          {
            binding: 0,
            visibility,
            buffer: { type: "uniform", hasDynamicOffset: dynamic, minBindingSize: min },
          },
        ],
      });
    const V = GPUShaderStage.VERTEX;
    const F = GPUShaderStage.FRAGMENT;
    const cameraLayout = uniformLayout("Camera BG Layout", V);
    const drawLayout = uniformLayout("Stitch Draw BG Layout", V | F, true, DRAW_UNIFORMS.size);
    const globalsLayout = uniformLayout("Realistic Globals BG Layout", V | F);
    const textureLayout = (label: string, pairs: number) =>
      device.createBindGroupLayout({
        label,
        entries: Array.from({ length: pairs * 2 }, (_, i) =>
          i % 2 === 0
            ? { binding: i, visibility: F, texture: { sampleType: "float" as const } }
            : { binding: i, visibility: F, sampler: { type: "filtering" as const } },
        ),
      });
    const threadLayout = textureLayout("Thread Texture BG Layout", 2);
    const imageLayout = textureLayout("Image BG Layout", 1);
    const downsampleLayout = textureLayout("Downsample BG Layout", 1);

    const groupsFor: Record<string, GPUBindGroupLayout[]> = {
      grid: [cameraLayout],
      stitch: [cameraLayout, drawLayout],
      stitch_wide: [cameraLayout, drawLayout],
      patch: [cameraLayout, drawLayout],
      stitch_points: [cameraLayout, drawLayout],
      image: [cameraLayout, imageLayout],
      realistic: [cameraLayout, drawLayout, globalsLayout, threadLayout],
      downsample: [downsampleLayout],
    };
    const pipelines = PIPELINES.map((p) => {
      const module = device.createShaderModule({
        label: `${p.program}.wgsl`,
        code: mod.shader_source(p.program),
      });
      const downsample = p.program === "downsample";
      return device.createRenderPipeline({
        label: p.label,
        layout: device.createPipelineLayout({
          label: `${p.label} Layout`,
          bindGroupLayouts: groupsFor[p.program]!,
        }),
        vertex: { module, entryPoint: "vs_main", buffers: vertexLayout(p.attributes, p.stride) },
        fragment: {
          module,
          entryPoint: "fs_main",
          targets: [
            { format, blend: downsample ? undefined : BLEND, writeMask: GPUColorWrite.ALL },
          ],
        },
        primitive: { topology: p.topology },
        multisample: { count: downsample ? 1 : samples },
      });
    });

    const cameraUB = device.createBuffer({
      label: "Camera UB",
      size: 112,
      usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST,
    });
    const cameraBG = device.createBindGroup({
      label: "Camera BG",
      layout: cameraLayout,
      entries: [{ binding: 0, resource: { buffer: cameraUB } }],
    });
    const globals = (label: string, values: number[]) => {
      const buffer = device.createBuffer({
        label,
        size: 16,
        usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST,
      });
      device.queue.writeBuffer(buffer, 0, new Float32Array(values));
      return buffer;
    };
    const shadowUB = globals("Realistic Shadow Globals", [0.08, -0.08, 1, 0]);
    const threadUB = globals("Realistic Thread Globals", [0, 0, 0, 0]);
    const globalsBG = (label: string, buffer: GPUBuffer) =>
      device.createBindGroup({
        label,
        layout: globalsLayout,
        entries: [{ binding: 0, resource: { buffer } }],
      });

    const upload = (
      label: string,
      format: GPUTextureFormat,
      bmp: { width: number; height: number; rgba: Uint8Array<ArrayBuffer> },
    ) => {
      const texture = device.createTexture({
        label,
        size: [bmp.width, bmp.height],
        format,
        usage: GPUTextureUsage.TEXTURE_BINDING | GPUTextureUsage.COPY_DST,
      });
      device.queue.writeTexture({ texture }, bmp.rgba, { bytesPerRow: bmp.width * 4 }, [
        bmp.width,
        bmp.height,
      ]);
      return texture;
    };
    const albedo = upload("Thread Albedo", "rgba8unorm-srgb", textures.albedo);
    const normal = upload("Thread Normal", "rgba8unorm", textures.normal);
    const threadSampler = device.createSampler({
      label: "Thread Sampler",
      addressModeU: "repeat",
      addressModeV: "repeat",
      addressModeW: "repeat",
      magFilter: "linear",
      minFilter: "linear",
    });
    const threadTexturesBG = device.createBindGroup({
      label: "Thread Texture BG",
      layout: threadLayout,
      entries: [
        { binding: 0, resource: albedo.createView() },
        { binding: 1, resource: threadSampler },
        { binding: 2, resource: normal.createView() },
        { binding: 3, resource: threadSampler },
      ],
    });
    const clampSampler = (label: string) =>
      device.createSampler({ label, magFilter: "linear", minFilter: "linear" });

    const core = new mod.GpuCore(width, height, samples, ssaa);
    core.set_limits(device.limits.maxTextureDimension2D, device.limits.maxBufferSize);
    return new GpuRenderer(
      canvas,
      context,
      device,
      format,
      core,
      samples,
      ssaa,
      pipelines,
      { draw: drawLayout, image: imageLayout, downsample: downsampleLayout },
      cameraUB,
      cameraBG,
      globalsBG("Realistic Shadow BG", shadowUB),
      globalsBG("Realistic Thread BG", threadUB),
      threadTexturesBG,
      clampSampler("Image Sampler"),
      clampSampler("Downsample Sampler"),
    );
  }

  /** The supersampled scene's size: the surface times the factor, within the texture limit. */
  private sceneSize(): [number, number] {
    const max = this.device.limits.maxTextureDimension2D;
    return [
      Math.min(this.surfaceWidth * this.ssaa, max),
      Math.min(this.surfaceHeight * this.ssaa, max),
    ];
  }

  private makeTargets(): void {
    this.msaaTexture?.destroy();
    this.sceneTexture?.destroy();
    this.msaaTexture = this.sceneTexture = this.downsampleBG = null;
    const size = this.sceneSize();
    if (this.samples > 1) {
      this.msaaTexture = this.device.createTexture({
        label: "MSAA Color",
        size,
        sampleCount: 4,
        format: this.format,
        usage: GPUTextureUsage.RENDER_ATTACHMENT,
      });
    }
    if (this.ssaa > 1) {
      this.sceneTexture = this.device.createTexture({
        label: "SSAA Scene Color",
        size,
        format: this.format,
        usage: GPUTextureUsage.RENDER_ATTACHMENT | GPUTextureUsage.TEXTURE_BINDING,
      });
      this.downsampleBG = this.device.createBindGroup({
        label: "Downsample BG",
        layout: this.layouts.downsample,
        entries: [
          { binding: 0, resource: this.sceneTexture.createView() },
          { binding: 1, resource: this.downsampleSampler },
        ],
      });
    }
  }

  private growUniforms(blocks: number): void {
    this.drawUB?.destroy();
    this.drawUB = this.device.createBuffer({
      label: "Stitch Draw UB",
      size: blocks * UNIFORM_STRIDE,
      usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST,
    });
    this.drawBG = this.device.createBindGroup({
      label: "Stitch Draw BG",
      layout: this.layouts.draw,
      entries: [{ binding: 0, resource: { buffer: this.drawUB, size: DRAW_UNIFORMS.size } }],
    });
  }

  resize(width: number, height: number): void {
    if (this.freed) return;
    this.surfaceWidth = Math.max(1, Math.floor(width) || 1);
    this.surfaceHeight = Math.max(1, Math.floor(height) || 1);
    if (this.canvas.width !== this.surfaceWidth) this.canvas.width = this.surfaceWidth;
    if (this.canvas.height !== this.surfaceHeight) this.canvas.height = this.surfaceHeight;
    this.core.resize(this.surfaceWidth, this.surfaceHeight);
    this.makeTargets();
  }

  width(): number {
    return this.surfaceWidth;
  }

  height(): number {
    return this.surfaceHeight;
  }

  /** Copies the plan's new buffers and textures to the device and drops released ones. */
  private applyResources(plan: FramePlan): void {
    for (const h of plan.released) {
      this.buffers.get(h)?.destroy();
      this.buffers.delete(h);
    }
    for (const w of plan.written) {
      let buffer = this.buffers.get(w.handle);
      if (!buffer || buffer.size !== w.data.byteLength) {
        buffer?.destroy();
        buffer = this.device.createBuffer({
          label: w.label,
          size: Math.max(4, w.data.byteLength),
          usage: GPUBufferUsage.VERTEX | GPUBufferUsage.COPY_DST,
        });
        this.buffers.set(w.handle, buffer);
      }
      this.device.queue.writeBuffer(buffer, 0, w.data);
    }
    for (const h of plan.texturesReleased) {
      this.images.get(h)?.texture.destroy();
      this.images.delete(h);
    }
    for (const t of plan.textureUploads) {
      const texture = this.device.createTexture({
        label: "Reference Image",
        size: [t.width, t.height],
        format: "rgba8unorm",
        usage: GPUTextureUsage.TEXTURE_BINDING | GPUTextureUsage.COPY_DST,
      });
      this.device.queue.writeTexture({ texture }, t.rgba, { bytesPerRow: t.width * 4 }, [
        t.width,
        t.height,
      ]);
      const group = this.device.createBindGroup({
        label: "Reference Image BG",
        layout: this.layouts.image,
        entries: [
          { binding: 0, resource: texture.createView() },
          { binding: 1, resource: this.imageSampler },
        ],
      });
      this.images.set(t.handle, { texture, group });
    }
  }

  /** Draws and presents one frame: the 33 scalars of the frame parameters, in order. */
  render_frame(...values: (number | boolean)[]): void {
    if (this.freed) return;
    let surface: GPUTexture;
    try {
      surface = this.context.getCurrentTexture();
    } catch (e) {
      throw new Error(`Surface texture error: ${errorText(e)}`);
    }
    for (let i = 0; i < 33; i++) this.params[i] = Number(values[i] ?? 0);
    if (this.trackErrors) {
      this.device.pushErrorScope("out-of-memory");
      this.device.pushErrorScope("validation");
    }
    const plan = this.core.plan_frame(this.params);
    if (!plan) return;
    // The plan's arrays live in module memory: use them before anything else calls the module.
    this.applyResources(plan);
    const { device } = this;
    device.queue.writeBuffer(this.cameraUB, 0, plan.camera);
    const blocks = plan.uniforms.byteLength / DRAW_UNIFORMS.size;
    if (blocks * UNIFORM_STRIDE > this.drawUB.size)
      this.growUniforms(Math.max(blocks, (this.drawUB.size / UNIFORM_STRIDE) * 2));
    if (blocks > 0)
      device.queue.writeBuffer(this.drawUB, 0, plan.uniformsPadded, 0, blocks * UNIFORM_STRIDE);

    const encoder = device.createCommandEncoder({ label: "Frame Encoder" });
    const surfaceView = surface.createView();
    const sceneView = this.sceneTexture ? this.sceneTexture.createView() : surfaceView;
    const [cr, cg, cb] = plan.clear;
    const pass = encoder.beginRenderPass({
      label: "Frame Pass",
      colorAttachments: [
        {
          view: this.msaaTexture ? this.msaaTexture.createView() : sceneView,
          resolveTarget: this.msaaTexture ? sceneView : undefined,
          clearValue: { r: cr!, g: cg!, b: cb!, a: 1 },
          loadOp: "clear",
          storeOp: this.msaaTexture ? "discard" : "store",
        },
      ],
    });
    const d = plan.draws;
    let current = -1;
    for (let i = 0; i < d.length; i += DRAW_FIELDS) {
      const pipe = d[i]!;
      const buffer = this.buffers.get(d[i + 1]!);
      if (!buffer) continue;
      if (pipe !== current) {
        pass.setPipeline(this.pipelines[pipe]!);
        pass.setBindGroup(0, this.cameraBG);
        current = pipe;
      }
      if (pipe === PIPE.image) {
        const image = this.images.get(d[i + 4]!);
        if (!image) continue;
        pass.setBindGroup(1, image.group);
      } else if (pipe !== PIPE.grid) {
        pass.setBindGroup(1, this.drawBG, [d[i + 4]! * UNIFORM_STRIDE]);
        if (pipe === PIPE.realistic) {
          pass.setBindGroup(2, d[i + 5] === GLOBALS.shadow ? this.shadowBG : this.threadBG);
          pass.setBindGroup(3, this.threadTexturesBG);
        }
      }
      pass.setVertexBuffer(0, buffer);
      pass.draw(d[i + 3]!, 1, d[i + 2]!, 0);
    }
    pass.end();
    if (plan.downsample && this.downsampleBG) {
      const down = encoder.beginRenderPass({
        label: "Downsample Pass",
        colorAttachments: [
          {
            view: surfaceView,
            clearValue: { r: 0, g: 0, b: 0, a: 1 },
            loadOp: "clear",
            storeOp: "store",
          },
        ],
      });
      down.setPipeline(this.pipelines[PIPE.downsample]!);
      down.setBindGroup(0, this.downsampleBG);
      down.draw(3);
      down.end();
    }
    device.queue.submit([encoder.finish()]);
    if (this.trackErrors) {
      this.scopes.push(device.popErrorScope(), device.popErrorScope());
    }
  }

  /** Texture creation tracked like frames: the painter checks it before trusting a picture. */
  trackTextureErrors<T>(make: () => T): T {
    this.device.pushErrorScope("out-of-memory");
    this.device.pushErrorScope("validation");
    try {
      return make();
    } finally {
      this.scopes.push(this.device.popErrorScope(), this.device.popErrorScope());
    }
  }

  /** The first device error of the tracked frames and textures since the last call, or null. */
  async takeErrors(): Promise<string | null> {
    const scopes = this.scopes;
    this.scopes = [];
    for (const e of await Promise.all(scopes)) if (e) return e.message || "GPU error";
    return null;
  }

  upload_block(
    id: number,
    vertices: Float32Array,
    r: number,
    g: number,
    b: number,
    a: number,
    minX: number,
    minY: number,
    maxX: number,
    maxY: number,
    rotation: number,
    realistic: boolean,
    halfWidthMm: number,
  ): void {
    if (this.freed) return;
    this.core.upload_block(
      id,
      vertices,
      r,
      g,
      b,
      a,
      minX,
      minY,
      maxX,
      maxY,
      rotation,
      realistic,
      halfWidthMm,
    );
  }
  set_block_patch(
    id: number,
    triangles: Float32Array,
    r: number,
    g: number,
    b: number,
    a: number,
  ): void {
    if (!this.freed) this.core.set_block_patch(id, triangles, r, g, b, a);
  }
  remove_block(id: number): void {
    if (!this.freed) this.core.remove_block(id);
  }
  clear_blocks(): void {
    if (!this.freed) this.core.clear_blocks();
  }
  set_draw_order(ids: Uint32Array): void {
    if (!this.freed) this.core.set_draw_order(ids);
  }
  set_stitch_limit(id: number, limit: number): void {
    if (!this.freed) this.core.set_stitch_limit(id, limit);
  }
  set_preview_transform(
    id: number,
    a: number,
    b: number,
    c: number,
    d: number,
    e: number,
    f: number,
  ): void {
    if (!this.freed) this.core.set_preview_transform(id, a, b, c, d, e, f);
  }
  clear_preview_transform(id: number): void {
    if (!this.freed) this.core.clear_preview_transform(id);
  }
  translate_block(id: number, dx: number, dy: number): void {
    if (!this.freed) this.core.translate_block(id, dx, dy);
  }
  set_block_rotation(id: number, radians: number): void {
    if (!this.freed) this.core.set_block_rotation(id, radians);
  }
  set_block_scale(id: number, sx: number, sy: number): void {
    if (!this.freed) this.core.set_block_scale(id, sx, sy);
  }
  upload_image(id: number, width: number, height: number, rgba: Uint8Array): void {
    if (!this.freed) this.core.upload_image(id, width, height, rgba);
  }
  set_image_quad(id: number, corners: Float32Array, opacity: number): void {
    if (!this.freed) this.core.set_image_quad(id, corners, opacity);
  }
  set_image_layers(ids: Uint32Array, slots: Uint32Array): void {
    if (!this.freed) this.core.set_image_layers(ids, slots);
  }
  remove_image(id: number): void {
    if (!this.freed) this.core.remove_image(id);
  }

  free(): void {
    if (this.freed) return;
    this.freed = true;
    this.core.delete();
    for (const b of this.buffers.values()) b.destroy();
    for (const i of this.images.values()) i.texture.destroy();
    this.buffers.clear();
    this.images.clear();
    this.msaaTexture?.destroy();
    this.sceneTexture?.destroy();
    this.context.unconfigure();
    this.device.destroy();
  }
}
