// Whether this browser can draw with WebGPU at all: the API alone is not enough.

/** True only when the browser hands out a WebGPU adapter (headless Chromium has the API but none). */
export async function webGpuAvailable(
  nav: { gpu?: { requestAdapter(): Promise<unknown> } } = globalThis.navigator as never,
): Promise<boolean> {
  try {
    return !!nav?.gpu && (await nav.gpu.requestAdapter()) != null;
  } catch {
    return false;
  }
}
