import { strToU8, zipSync, type Zippable } from "fflate";
import { describe, expect, it } from "vitest";
import { createEmptyDesign, type DesignState } from "../document/model";
import { DocumentStore } from "../document/store";
import { act, designOf, stitchBlock, vectorAdd, vectorObject } from "../document/testFixtures";
import {
  attachSkippedRecords,
  LegacyConversionDeclinedError,
  migrateV1ToV2,
  NewerFormatError,
  readProjectFile,
  serializeGenesis,
  writeProjectBytes,
  writeStoreProject,
} from "./project";

const UUID = "00000000-0000-4000-8000-000000000001";

function manifest(over: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    formatVersion: "2.2.0",
    appVersion: "1.5.0",
    savedAt: "2026-01-01T00:00:00.000Z",
    genesis: serializeGenesis(createEmptyDesign(UUID)),
    log: [],
    cursor: 0,
    ...over,
  };
}

function archive(doc: unknown, extra: Zippable = {}, name = "document.json"): Uint8Array {
  return zipSync({ [name]: strToU8(JSON.stringify(doc)), ...extra });
}

const noPictures = () => {};

/** Ten valid records with an unknown action type at the given indices. */
function logWithInvalid(invalid: number[]): unknown[] {
  return Array.from({ length: 10 }, (_, i) =>
    invalid.includes(i)
      ? { id: `bad-${i}`, type: "future.thing", schemaVersion: 1, timestamp: 0, payload: {} }
      : act("design.set_title", { title: `t${i}` }),
  );
}

describe("readProjectFile refusals", () => {
  it.each([
    [
      "no manifest",
      zipSync({ "other.txt": strToU8("x") }),
      "Not a Fennorbeck project (manifest not found).",
    ],
    [
      "newer format",
      archive(manifest({ formatVersion: "2.10.0" })),
      "This design was saved by a newer version of Fennorbeck (file format 2.10.0; this build reads up to 2.2.0). Please update Fennorbeck to open it.",
    ],
    [
      "cyclic parents",
      archive(
        manifest({
          genesis: {
            ...serializeGenesis(createEmptyDesign(UUID)),
            sceneTree: {
              folders: {
                a: {
                  id: "a",
                  name: "A",
                  parentId: "b",
                  collapsed: false,
                  visible: true,
                  locked: false,
                },
                b: {
                  id: "b",
                  name: "B",
                  parentId: "a",
                  collapsed: false,
                  visible: true,
                  locked: false,
                },
              },
              children: [["", []]],
            },
          },
        }),
      ),
      "project contains a cyclic scene tree",
    ],
    [
      "cyclic child lists",
      archive(
        manifest({
          genesis: {
            ...serializeGenesis(createEmptyDesign(UUID)),
            sceneTree: {
              folders: {},
              children: [
                ["", ["x"]],
                ["x", ["y"]],
                ["y", ["x"]],
              ],
            },
          },
        }),
      ),
      "project contains a cyclic scene tree",
    ],
    [
      "no tree",
      archive(
        manifest({
          genesis: { ...serializeGenesis(createEmptyDesign(UUID)), sceneTree: undefined },
        }),
      ),
      "deserializeProject: manifest lacks both `sceneTree` and `folderTree`",
    ],
  ])("%s", async (_name, bytes, message) => {
    await expect(readProjectFile(bytes, noPictures)).rejects.toThrow(message);
  });

  it("a newer format is a NewerFormatError with both versions", async () => {
    const err = await readProjectFile(
      archive(manifest({ formatVersion: "2.10.0" })),
      noPictures,
    ).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(NewerFormatError);
    expect(err).toMatchObject({
      name: "NewerFormatError",
      fileVersion: "2.10.0",
      supportedVersion: "2.2.0",
    });
  });

  it("a tree deeper than 1000 folders without a stitch order is refused", async () => {
    const children: [string, string[]][] = [["", ["f0"]]];
    for (let i = 0; i < 1002; i++) children.push([`f${i}`, [`f${i + 1}`]]);
    const g = {
      ...serializeGenesis(createEmptyDesign(UUID)),
      sceneTree: { folders: {}, children },
    };
    delete (g as Record<string, unknown>).stitchOrder;
    await expect(readProjectFile(archive(manifest({ genesis: g })), noPictures)).rejects.toThrow(
      "deriveStitchOrderFromTreeForMigration: tree depth exceeded 1000 (cyclic scene tree?)",
    );
  });

  it("a first-generation file is migrated only when the user agrees", async () => {
    const v1 = { formatVersion: "3.0.0", vectorObjects: [], blocks: [] };
    await expect(
      readProjectFile(archive(v1, {}, "project.json"), { onLegacyConvert: async () => false }),
    ).rejects.toBeInstanceOf(LegacyConversionDeclinedError);
    const ok = await readProjectFile(archive(v1, {}, "project.json"), {
      onLegacyConvert: async () => true,
      registerBitmap: noPictures,
    });
    expect(ok.migratedFromV1).toBe(true);
    expect(ok.log).toEqual([]);
  });

  it("a minor newer version within 2.2 opens", async () => {
    const r = await readProjectFile(archive(manifest({ formatVersion: "2.1.5" })), noPictures);
    expect(r.genesis.designUuid).toBe(UUID);
  });
});

describe("log records this build cannot read", () => {
  it.each([
    // invalid indices, file cursor → log length, cursor, skipped, first redo record's file index
    [[4], 10, 9, 9, 1, null],
    [[3], 5, 9, 4, 1, 5],
    [[0, 9], 10, 8, 8, 2, null],
  ])("invalid %j with cursor %i", async (invalid, cursor, length, expCursor, skipped, redoFrom) => {
    const log = logWithInvalid(invalid);
    const r = await readProjectFile(archive(manifest({ log, cursor })), noPictures);
    expect([r.log.length, r.cursor, r.skippedActions]).toEqual([length, expCursor, skipped]);
    if (redoFrom !== null) expect(r.log[r.cursor].id).toBe((log[redoFrom] as { id: string }).id);
  });

  it("are written back in place, with the cursor counting them", async () => {
    const log = logWithInvalid([3, 7]);
    const first = await readProjectFile(archive(manifest({ log, cursor: 5 })), noPictures);
    const store = new DocumentStore({
      genesis: first.genesis,
      initialLog: first.log,
      initialCursor: first.cursor,
    });
    attachSkippedRecords(store, first.skippedRecords);
    const again = await readProjectFile(await writeStoreProject(store), noPictures);
    expect(again.skippedRecords.map((s) => s.raw)).toEqual([log[3], log[7]]);
    expect(again.log.map((r) => r.id)).toEqual(first.log.map((r) => r.id));
    expect(again.cursor).toBe(4);
    // A new edit cuts the redo tail and the skipped record inside it; the applied one stays.
    store.pushUndo();
    store.dispatch(act("design.set_title", { title: "new" }));
    const cut = await readProjectFile(await writeStoreProject(store), noPictures);
    expect(cut.skippedRecords.map((s) => s.raw)).toEqual([log[3]]);
    expect(cut.log.map((r) => (r.payload as { title: string }).title)).toEqual([
      "t0",
      "t1",
      "t2",
      "t4",
      "new",
    ]);
  });
});

describe("writing and reading back", () => {
  it("keeps the redo tail, the cursor and the view", async () => {
    const store = new DocumentStore({ genesis: createEmptyDesign(UUID) });
    for (const id of ["a", "b", "c"]) {
      store.pushUndo();
      store.dispatch(vectorAdd(id));
    }
    store.undo();
    store.undo();
    const bytes = await writeProjectBytes(
      store.getGenesis(),
      store.getFullLog(),
      store.getCursor(),
      store.getSnapshot(),
      { viewportCenterX: 1, viewportCenterY: 2, viewportZoom: 3 },
    );
    const r = await readProjectFile(bytes, noPictures);
    expect(r.cursor).toBe(1);
    expect(r.log).toEqual(store.getFullLog());
    expect(r.viewport).toEqual({ centerX: 1, centerY: 2, zoom: 3 });
  });

  it("writes a folder's transform and overrides only when they say something", () => {
    const s: DesignState = designOf({
      folders: [
        { id: "scene-a", parentId: null, children: [], groupTransform: [1, 0, 0, 1, 0, 0] },
        {
          id: "scene-b",
          parentId: null,
          children: [],
          groupTransform: [1, 0, 0, 1, 5, 0],
          bulkOverrides: {},
        },
        { id: "scene-c", parentId: null, children: [], bulkOverrides: { fillOpacity: 0.5 } },
      ],
    });
    const folders = (serializeGenesis(s).sceneTree as { folders: Record<string, object> }).folders;
    expect(folders["scene-a"]).not.toHaveProperty("groupTransform");
    expect(folders["scene-b"]).toHaveProperty("groupTransform", [1, 0, 0, 1, 5, 0]);
    expect(folders["scene-b"]).not.toHaveProperty("bulkOverrides");
    expect(folders["scene-c"]).toHaveProperty("bulkOverrides", { fillOpacity: 0.5 });
  });

  it("saves registered pictures and counts the missing ones", async () => {
    const s = createEmptyDesign(UUID);
    const ref = (id: string) => ({
      id,
      name: id,
      assetPath: `assets/${id}.png`,
      baseWidth: 1,
      baseHeight: 1,
      opacity: 1,
      visible: true,
      locked: false,
      transform: [1, 0, 0, 1, 0, 0],
    });
    const snap = { ...s, refImages: [ref("here"), ref("gone")] };
    const bytes = await writeProjectBytes(snap, [], 0, snap, {
      lookupBitmap: (p) =>
        p === "assets/here.png" ? { bytes: new Uint8Array([1, 2, 3]) } : undefined,
    });
    const seen: [string, number[], string][] = [];
    const r = await readProjectFile(bytes, (p, pic) =>
      seen.push([p, Array.from(pic.bytes), pic.mime]),
    );
    expect(seen).toEqual([["assets/here.png", [1, 2, 3], "image/png"]]);
    expect([r.hasAssets, r.missingAssets]).toEqual([true, 1]);
  });

  it("takes pictures from the older images/ folder, the assets/ one winning", async () => {
    const bytes = archive(manifest(), {
      "assets/a.jpg": new Uint8Array([1]),
      "images/a.jpg": new Uint8Array([2]),
      "images/b.webp": new Uint8Array([3]),
    });
    const seen: string[] = [];
    await readProjectFile(bytes, (p, pic) => seen.push(`${p}:${pic.bytes[0]}:${pic.mime}`));
    expect(seen).toEqual(["assets/a.jpg:1:image/jpeg", "assets/b.webp:3:image/webp"]);
  });
});

describe("migrateV1ToV2", () => {
  it("builds contours from the first-generation shapes", () => {
    const m = migrateV1ToV2({
      vectorObjects: [
        { id: 1, shape: { type: "rectangle", x: 0, y: 0, width: 2, height: 1 } },
        { id: 2, shape: { type: "ellipse", cx: 0, cy: 0, rx: 2, ry: 1 } },
        {
          id: 3,
          shape: {
            type: "path",
            points: [{ x: 0, y: 0 }],
            closed: true,
            holes: [[{ x: 1, y: 1 }]],
          },
        },
        {
          id: 4,
          shape: { type: "text", text: "A", fontFamily: "F", fontSize: 5 },
          textOutlineCommands: [
            { type: "M", x: 0, y: 0 },
            { type: "L", x: 1, y: 0 },
            { type: "Z" },
            { type: "M", x: 5, y: 5 },
          ],
        },
        {
          id: 5,
          shape: {
            type: "satin_column",
            leftRail: [{ x: 0, y: 0 }],
            rightRail: [{ x: 0, y: 1 }],
            rungs: [],
          },
        },
        { id: 6 },
      ],
      blocks: [],
      hiddenBlockIds: ["2"],
      layerOrder: ["1", "2"],
      currentColor: "#123456",
    });
    const g = m.genesis as {
      vectorObjects: {
        id: string;
        visible: boolean;
        shape: {
          contours: {
            id: string;
            points: { x: number; y: number; handleOut?: unknown }[];
            closed: boolean;
          }[];
          parametric?: { kind: string; leftRailContourId?: string };
        };
      }[];
      palette: { hex: string }[];
      sceneTree: unknown;
    };
    const [rect, ell, path, text, satin, none] = g.vectorObjects;
    expect(rect.shape.contours[0].points.map((p) => [p.x, p.y])).toEqual([
      [0, 0],
      [2, 0],
      [2, 1],
      [0, 1],
    ]);
    expect(ell.visible).toBe(false);
    expect(ell.shape.contours[0].points[0]).toMatchObject({
      x: 2,
      y: 0,
      handleOut: { x: 2, y: 0.5522847498307936 },
    });
    expect(path.shape.contours.map((c) => c.closed)).toEqual([true, true]);
    expect(text.shape.contours.map((c) => c.points.length)).toEqual([2, 1]);
    expect(text.shape.contours[0].closed).toBe(true);
    expect(satin.shape.parametric?.leftRailContourId).toBe(satin.shape.contours[0].id);
    expect(none.shape.contours).toHaveLength(1);
    expect(g.palette.map((p) => p.hex)).toEqual(["#303231", "#ae1725", "#e8d7b3", "#123456"]);
    expect(g.sceneTree).toEqual({ folders: {}, children: [["", ["1", "2"]]] });
    expect(m).toMatchObject({ formatVersion: "2.1.0", appVersion: "0.0.0", log: [], cursor: 0 });
  });

  it("refuses what is not an object", () => {
    expect(() => migrateV1ToV2([])).toThrow("migrateV1ToV2: manifest must be an object");
  });
});

describe("damaged and hostile archives", () => {
  const good = (() => {
    const store = new DocumentStore({ genesis: createEmptyDesign(UUID) });
    for (const id of ["a", "b"]) {
      store.pushUndo();
      store.dispatch(vectorAdd(id));
    }
    return zipSync({
      "document.json": strToU8(JSON.stringify(manifest({ log: store.getFullLog(), cursor: 2 }))),
      "assets/p.png": new Uint8Array(300).fill(7),
    });
  })();

  function set32(b: Uint8Array, o: number, v: number) {
    new DataView(b.buffer, b.byteOffset).setUint32(o, v, true);
  }
  function endRecord(b: Uint8Array): number {
    for (let e = b.length - 22; e >= 0; e--)
      if (b[e] === 0x50 && b[e + 1] === 0x4b && b[e + 2] === 5 && b[e + 3] === 6) return e;
    throw new Error("no end record");
  }

  it.each([
    [
      "too many entries",
      (b: Uint8Array) => {
        const e = endRecord(b);
        b[e + 10] = 0x11;
        b[e + 11] = 0x27;
      },
      "Not a Fennorbeck project (the archive holds more than 10000 files).",
    ],
    [
      "huge declared size",
      (b: Uint8Array) => {
        const e = endRecord(b);
        set32(b, new DataView(b.buffer).getUint32(e + 16, true) + 24, 0x7fffffff);
        set32(b, new DataView(b.buffer).getUint32(e + 16, true) + 24 + 46 + 13, 0);
      },
      /unpacks to more than 1 GiB|damaged/,
    ],
  ])("%s", async (_n, mutate, message) => {
    const b = good.slice();
    mutate(b);
    await expect(readProjectFile(b, noPictures)).rejects.toThrow(message);
  });

  it("every mutation ends in a message or a result", async () => {
    let seed = 12345;
    const rand = (n: number) => {
      seed = (seed * 1103515245 + 12345) >>> 0;
      return seed % n;
    };
    const rich = designOf({
      vectors: [vectorObject("v")],
      blocks: [stitchBlock("b", [0, 0, 1, 1, 1, 1])],
      folders: [{ id: "scene-f", parentId: null, children: ["v"] }],
    });
    const json = JSON.stringify(
      manifest({ genesis: serializeGenesis(rich), log: logWithInvalid([2]), cursor: 10 }),
    );
    const mutants: Uint8Array[] = [];
    for (let i = 0; i < 400; i++) {
      const b = good.slice();
      switch (i % 5) {
        case 0:
          mutants.push(b.subarray(0, rand(b.length)));
          break;
        case 1:
          for (let k = 0; k < 1 + rand(8); k++) b[rand(b.length)] ^= 1 << rand(8);
          mutants.push(b);
          break;
        case 2: {
          const a = rand(b.length - 8),
            c = rand(b.length - 8);
          const t = b.slice(a, a + 8);
          b.copyWithin(a, c, c + 8);
          b.set(t, c);
          mutants.push(b);
          break;
        }
        case 3:
          set32(b, rand(b.length - 4), 0xfffffff0);
          mutants.push(b);
          break;
        default: {
          const at = rand(json.length);
          const edited =
            json.slice(0, at) +
            ["null", "]", "{", '"x"', "1e999", ""][rand(6)] +
            json.slice(at + rand(5));
          mutants.push(zipSync({ "document.json": strToU8(edited) }));
        }
      }
    }
    for (const m of mutants) {
      const outcome = await readProjectFile(m, noPictures).then(
        (r) => {
          // A file that reads must also open.
          new DocumentStore({ genesis: r.genesis, initialLog: r.log, initialCursor: r.cursor });
          return r.genesis.designUuid;
        },
        (e: unknown) => (e instanceof Error && e.message.length > 0 ? "error" : `bad ${String(e)}`),
      );
      expect(outcome).not.toMatch(/^bad /);
    }
  });
});
