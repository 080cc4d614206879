// Watches the GPU devices the page creates: losses and out-of-memory errors are counted and logged.

export interface GpuDeviceLostNotice {
  reason: string;
  message: string;
  lostCount: number;
}

interface DeviceLike {
  lost?: Promise<{ reason?: string; message?: string }>;
  addEventListener?: (type: "uncapturederror", cb: (e: { error?: unknown }) => void) => void;
}

interface AdapterPrototype {
  requestDevice?: (...args: unknown[]) => Promise<unknown>;
}

export interface GpuMonitorOptions {
  adapterPrototype?: AdapterPrototype | null;
  log?: (message: string) => void;
  isOutOfMemory?: (error: unknown) => boolean;
}

const TEXT_MAX = 200;
const OOM_LOG_LIMIT = 3;
const cut = (s: unknown) => String(s ?? "").slice(0, TEXT_MAX);

const counts = { lost: 0, outOfMemory: 0 };
const lostSubscribers = new Set<(n: GpuDeviceLostNotice) => void>();

export function gpuHealthCounts(): { lost: number; outOfMemory: number } {
  return { ...counts };
}

export function onGpuDeviceLost(cb: (n: GpuDeviceLostNotice) => void): () => void {
  lostSubscribers.add(cb);
  return () => lostSubscribers.delete(cb);
}

/** The same subscription under the name the canvas code uses. */
export const subscribeGpuLoss = onGpuDeviceLost;

/** Clears the page-lifetime counters (tests only). */
export function resetGpuHealthForTesting(): void {
  counts.lost = 0;
  counts.outOfMemory = 0;
  lostSubscribers.clear();
}

function defaultAdapterPrototype(): AdapterPrototype | null {
  const ctor = (globalThis as { GPUAdapter?: { prototype: AdapterPrototype } }).GPUAdapter;
  return ctor?.prototype ?? null;
}

function defaultIsOutOfMemory(error: unknown): boolean {
  const ctor = (globalThis as unknown as { GPUOutOfMemoryError?: new () => unknown }).GPUOutOfMemoryError;
  return typeof ctor === "function" && error instanceof ctor;
}

/** Wraps the adapter's device request so every device it yields is watched; returns the uninstaller. */
export function installGpuDeviceMonitor(options: GpuMonitorOptions = {}): () => void {
  const proto =
    options.adapterPrototype === undefined ? defaultAdapterPrototype() : options.adapterPrototype;
  if (!proto || typeof proto.requestDevice !== "function") return () => {};
  const log = options.log ?? ((m: string) => console.warn(m));
  const isOom = options.isOutOfMemory ?? defaultIsOutOfMemory;
  const original = proto.requestDevice;
  let oomLogged = 0;

  const watch = (device: DeviceLike) => {
    try {
      device.lost?.then(
        (info) => {
          if (info?.reason === "destroyed") return;
          counts.lost += 1;
          const reason = cut(info?.reason);
          const message = cut(info?.message);
          log(`[gpu] device lost (${reason}): ${message}`);
          const notice = { reason, message, lostCount: counts.lost };
          for (const cb of [...lostSubscribers]) {
            try {
              cb(notice);
            } catch {
              // A failing subscriber must not keep the others from hearing about the loss.
            }
          }
        },
        () => {},
      );
      device.addEventListener?.("uncapturederror", (e) => {
        if (!isOom(e?.error)) return;
        counts.outOfMemory += 1;
        if (oomLogged < OOM_LOG_LIMIT) {
          oomLogged += 1;
          log(`[gpu] out of memory: ${cut((e.error as { message?: string })?.message)}`);
        }
      });
    } catch {
      // Watching is best effort: a device that cannot be watched still works.
    }
  };

  const wrapped = async function (this: unknown, ...args: unknown[]) {
    const device = await original.apply(this, args);
    if (device && typeof device === "object") watch(device as DeviceLike);
    return device;
  };
  proto.requestDevice = wrapped;
  return () => {
    if (proto.requestDevice === wrapped) proto.requestDevice = original;
  };
}
