// Makes a Node worker thread running the stitch worker look like a browser `Worker`, so the
// pool can drive real engine workers in tests.
import { Worker } from "node:worker_threads";
import type { StitchWorkerLike } from "../stitchPool";
import { engineWrapperUrl } from "./engineLocation";

const script = new URL("./nodeStitchWorker.mjs", import.meta.url);

export class NodeStitchWorker implements StitchWorkerLike {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { message?: string }) => void) | null = null;
  private readonly thread: Worker;

  constructor(
    _url?: unknown,
    _options?: unknown,
    extra: { faultHook?: boolean; wrapperUrl?: string } = {},
  ) {
    this.thread = new Worker(script, {
      workerData: {
        wrapperUrl: extra.wrapperUrl ?? engineWrapperUrl(),
        faultHook: extra.faultHook,
      },
    });
    this.thread.on("message", (data) => this.onmessage?.({ data }));
    this.thread.on("error", (err) => this.onerror?.({ message: err.message }));
  }

  postMessage(message: unknown, transfer?: Transferable[]): void {
    this.thread.postMessage(message, (transfer ?? []) as ArrayBuffer[]);
  }

  terminate(): void {
    void this.thread.terminate();
  }
}
