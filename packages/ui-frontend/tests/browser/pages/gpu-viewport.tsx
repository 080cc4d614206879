// The GPU viewport mounted over a real document store; reachable as `window.gpuViewportTest`.
import { createRoot } from "react-dom/client";

import { designOf, stitchBlock } from "../../../src/document/testFixtures";
import { DocumentStore } from "../../../src/document/store";
import { GpuViewport } from "../../../src/gpu/GpuViewport";

const theme = {
  canvasBg: "#ffffff",
  gridLine: "#dddddd",
  axisX: "#ff0000",
  axisY: "#00ff00",
  textPrimary: "#000000",
};

function mount(
  removeGpu: boolean,
): Promise<{ ready: boolean; message?: string; centre?: number[]; mode?: string }> {
  if (removeGpu) Object.defineProperty(navigator, "gpu", { value: undefined, configurable: true });
  const host = document.createElement("div");
  host.style.cssText = "position:relative;width:200px;height:100px";
  document.body.append(host);
  // A wide blue run through the origin, which the view centres.
  const rows: number[] = [];
  for (let y = -3; y <= 3; y += 0.25) rows.push(-30, y, 1, 30, y, 1);
  const store = new DocumentStore({
    genesis: designOf({
      blocks: [stitchBlock("b", rows, { color: "#0000ff", bounding_box: [-30, -3, 30, 3] })],
    }),
  });
  return new Promise((resolve) => {
    createRoot(host).render(
      <GpuViewport
        mode="stitch"
        theme={theme}
        store={store}
        getViewportState={() => ({ centerX: 0, centerY: 0, zoom: 2 })}
        getActivePreviewTransform={() => null}
        getAnimatorStitchLimits={() => null}
        showJumps={false}
        showTrims={false}
        showGrid
        stitchWidthCssPx={3}
        msaaSamples={4}
        ssaaScale={1}
        onUnavailable={(message) => resolve({ ready: false, message })}
        onReadyChange={(ready) => {
          if (!ready) return;
          const canvas = host.querySelector<HTMLCanvasElement>('[data-testid="gpu-canvas"]')!;
          // Read in the viewport's first frame, after its own callback (registered right after
          // this notice) and in the same task: a WebGPU canvas is empty to readers afterwards.
          const read = () => {
            const copy = new OffscreenCanvas(canvas.width, canvas.height);
            const ctx = copy.getContext("2d")!;
            ctx.drawImage(canvas, 0, 0);
            const centre = Array.from(
              ctx.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data,
            );
            resolve({ ready, centre, mode: canvas.dataset.gpuMode });
          };
          queueMicrotask(() => requestAnimationFrame(read));
        }}
      />,
    );
  });
}

(window as unknown as { gpuViewportTest: { mount: typeof mount } }).gpuViewportTest = { mount };
