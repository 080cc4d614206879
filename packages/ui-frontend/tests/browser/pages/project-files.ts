// Project files, automatic saving in real IndexedDB and file sniffing, driven from
// tests/browser/projectFiles.test.ts.
import { createAction } from "../../../src/document/actions";
import { createEmptyDesign, newUuid } from "../../../src/document/model";
import { DocumentStore } from "../../../src/document/store";
import {
  autosaveKeyFor,
  createAutosaver,
  getAutosave,
  listAutosaves,
  type Autosaver,
} from "../../../src/files/autosave";
import { readProjectFile } from "../../../src/files/project";
import { loadReferencePicture, registerPictureBytes } from "../../../src/files/pictures";
import { getPictureBitmap } from "../../../src/files/registry";
import { classifyDroppedFile } from "../../../src/files/sniff";

const open = new Map<string, { store: DocumentStore; saver: Autosaver; saves: number }>();

function describeStore(store: DocumentStore) {
  return {
    log: store.getFullLog().map((a) => a.id),
    cursor: store.getCursor(),
    snapshot: JSON.stringify({
      ...store.getSnapshot(),
      connectionOverrides: [],
      catalogMappings: [],
    }),
  };
}

const api = {
  /** Opens a new design with an autosaver and makes a few edits (two of them undone). */
  async startDesign(): Promise<string> {
    const store = new DocumentStore({ genesis: createEmptyDesign(newUuid()) });
    const key = autosaveKeyFor(store.getSnapshot().designUuid);
    const entry = { store, saver: null as unknown as Autosaver, saves: 0 };
    entry.saver = createAutosaver(store, {
      onStatusChange: (s) => {
        if (!s.inFlight && s.error === null && s.lastSaveAt !== null) entry.saves++;
      },
    });
    open.set(key, entry);
    for (const title of ["one", "two", "three"]) {
      store.pushUndo();
      store.dispatch(createAction("design.set_title", { title }));
    }
    store.pushUndo();
    store.dispatch(
      createAction("vector.add", {
        id: "v1",
        shape: {
          contours: [
            {
              id: "c",
              closed: true,
              points: [
                { x: 0, y: 0 },
                { x: 5, y: 0 },
                { x: 0, y: 5 },
              ],
            },
          ],
        },
        color: "#303231",
        color_name: "Charcoal",
        fillParams: { fillType: "tatami" },
        transform: [1, 0, 0, 1, 0, 0],
        bounding_box: [0, 0, 5, 5],
        visible: true,
        locked: false,
      }),
    );
    store.undo();
    store.undo();
    return key;
  },
  saves(key: string): number {
    return open.get(key)?.saves ?? -1;
  },
  current(key: string) {
    return describeStore(open.get(key)!.store);
  },
  close(key: string): void {
    open.get(key)?.saver.disable();
    open.delete(key);
  },
  async keys(): Promise<string[]> {
    return (await listAutosaves()).map((m) => m.key).sort();
  },
  async reopen(key: string) {
    const record = await getAutosave(key);
    if (!record) return null;
    const r = await readProjectFile(record.vembBytes, () => {});
    return describeStore(
      new DocumentStore({ genesis: r.genesis, initialLog: r.log, initialCursor: r.cursor }),
    );
  },
  /** A picture drawn here, loaded as a reference picture: sizes and what is kept. */
  async raster(width: number, height: number, type: string) {
    const canvas = new OffscreenCanvas(width, height);
    const ctx = canvas.getContext("2d")!;
    ctx.fillStyle = "#c03030";
    ctx.fillRect(0, 0, width, height);
    ctx.fillStyle = "#3030c0";
    ctx.fillRect(0, 0, width / 2, height / 2);
    const blob = await canvas.convertToBlob({ type });
    const p = await loadReferencePicture(new File([blob], "drawn", { type }));
    return {
      bitmap: [p.bitmap?.width, p.bitmap?.height],
      source: [p.sourceWidthPx, p.sourceHeightPx],
      mm: [p.naturalWidthMm, p.naturalHeightMm],
      mime: p.mime,
      assetPath: p.assetPath,
      smaller: p.bytes.length <= blob.size,
    };
  },
  async svg(text: string) {
    const p = await loadReferencePicture(new File([text], "art.svg", { type: "image/svg+xml" }));
    return {
      bitmap: [p.bitmap?.width, p.bitmap?.height],
      mm: [p.naturalWidthMm, p.naturalHeightMm],
      mime: p.mime,
      isVector: p.isVector,
      png: p.bytes[0] === 137 && p.bytes[1] === 80,
    };
  },
  async registered(bytes: number[], mime: string) {
    await registerPictureBytes("assets/check", new Uint8Array(bytes), mime);
    const e = getPictureBitmap("assets/check");
    return e ? { bitmap: e.bitmap !== null, mime: e.mime, length: e.bytes.length } : null;
  },
  async classify(bytes: number[], name: string, type: string) {
    const r = await classifyDroppedFile(new File([new Uint8Array(bytes)], name, { type }));
    return r.kind === "reject" ? { kind: r.kind, reason: r.reason } : { kind: r.kind };
  },
};

(window as unknown as { projectTest: typeof api }).projectTest = api;
