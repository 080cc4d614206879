// Test page: the GPU device monitor on the browser's real WebGPU adapter; `window.gpuMonitorTest`.
import {
  gpuHealthCounts,
  installGpuDeviceMonitor,
  onGpuDeviceLost,
} from "../../../src/runtime/gpuMonitor";

const api = {
  /** Installs the monitor, makes a device and destroys it: what the monitor saw. */
  async destroyOneDevice() {
    const gpu = (navigator as unknown as { gpu?: { requestAdapter(): Promise<unknown> } }).gpu;
    const adapter = (await gpu?.requestAdapter()) as
      { requestDevice(): Promise<unknown> } | null | undefined;
    if (!adapter) return { adapter: false };
    const logs: string[] = [];
    const notices: unknown[] = [];
    const stop = onGpuDeviceLost((n) => notices.push(n));
    const proto = Object.getPrototypeOf(adapter) as { requestDevice: unknown };
    const original = proto.requestDevice;
    const uninstall = installGpuDeviceMonitor({ log: (m) => logs.push(m) });
    const wrapped = proto.requestDevice !== original;
    const device = (await adapter.requestDevice()) as {
      destroy(): void;
      lost: Promise<{ reason: string }>;
    };
    device.destroy();
    const info = await device.lost;
    await new Promise((r) => setTimeout(r, 0));
    uninstall();
    stop();
    return {
      adapter: true,
      wrapped,
      restored: proto.requestDevice === original,
      reason: info.reason,
      counts: gpuHealthCounts(),
      logs,
      notices,
    };
  },
};

(window as unknown as { gpuMonitorTest: typeof api }).gpuMonitorTest = api;
