// Entry of the Node worker thread: lets it import TypeScript, then starts the stitch worker.
import { register } from "tsx/esm/api";

register();
await import("./nodeStitchWorkerMain.ts");
