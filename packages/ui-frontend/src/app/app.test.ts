import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DocumentStore, createAction, replayActions, type ActionRecord } from "../document";
import { vectorAdd } from "../document/testFixtures";
import { readProjectFile, writeStoreProject } from "../files";
import { USER_SETTINGS_KEY, loadUserSettings } from "../settings";
import { AUTH_RESUME_KEY } from "../shell/setup/authResume";
import { installGlobalErrorHandlers } from "./globalErrors";
import { defaultCommands, findCommand } from "../editor/commands";
import {
  buildCommandContext,
  nextRenderMode,
  toolDefaultsStore,
  type CommandContextDeps,
  type ViewToggles,
} from "./commandContext";
import { OpenDesign, windowTitleFor } from "./openDesign";
import { AppRouter, type RouterWindow } from "./router";
import { SettingsState } from "./settingsState";
import {
  DesignSaver,
  chooseSaveRoute,
  saveDialogFileName,
  type SaveRouteInput,
} from "./saveDesign";
import { setFabricEdit, setDesignTitleEdit, setHoopEdit } from "../settings";

class MemoryStorage {
  private m = new Map<string, string>();
  getItem = (k: string) => this.m.get(k) ?? null;
  setItem = (k: string, v: string) => void this.m.set(k, String(v));
  removeItem = (k: string) => void this.m.delete(k);
  clear = () => this.m.clear();
  key = (i: number) => [...this.m.keys()][i] ?? null;
  get length() {
    return this.m.size;
  }
}

class FakeWindow implements RouterWindow {
  location = { pathname: "/" };
  pushes: string[] = [];
  private pop: (() => void) | null = null;
  history = {
    pushState: (_: unknown, __: string, url: string) => {
      this.pushes.push(url);
      this.location.pathname = url;
    },
  };
  addEventListener(_: "popstate", fn: () => void) {
    this.pop = fn;
  }
  removeEventListener() {
    this.pop = null;
  }
  back(path: string) {
    this.location.pathname = path;
    this.pop?.();
  }
}

const UUID4 = "3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b";
const UUID6 = "3f2a1b4c-5d6e-6f70-8a9b-0c1d2e3f4a5b";

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("router", () => {
  it.each([
    ["/", "home"],
    ["/home/", "home"],
    ["/design/new", "sketchpad"],
    ["/designs", "designs"],
    ["/published", "published"],
    [`/design/${UUID4}`, "design"],
    [`/design/cloud/${UUID4}`, "design"],
    [`/share/${UUID4}`, "share"],
    ["/design/abc", "home"],
    [`/share/${UUID6}`, "home"],
    ["/index.html", "home"],
  ])("%s shows %s", (path, kind) => {
    const w = new FakeWindow();
    w.location.pathname = path;
    expect(new AppRouter(w).current().kind).toBe(kind);
  });

  it("random paths never throw and give only the six forms, with UUID ids", () => {
    const alphabet = "/abcdefnghsirw-0123456789ABCDEF.%?#\u00e9 ";
    const pieces = ["design", "share", "cloud", "new", "designs", "home", UUID4, UUID6, "/", "//"];
    let seed = 7;
    const rnd = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2 ** 31), seed % n);
    const kinds = new Set(["home", "designs", "published", "sketchpad", "design", "share"]);
    for (let i = 0; i < 3000; i++) {
      let path = "";
      for (let j = rnd(8); j >= 0; j--)
        path += rnd(2) ? pieces[rnd(pieces.length)] : alphabet[rnd(alphabet.length)];
      const w = new FakeWindow();
      w.location.pathname = path;
      const r = new AppRouter(w).current();
      expect(kinds.has(r.kind)).toBe(true);
      if (r.kind === "design") expect(r.cloudId).toMatch(/^[0-9a-f-]{36}$/i);
      if (r.kind === "share") expect(r.shareLinkId).toMatch(/^[0-9a-f-]{36}$/i);
    }
  });

  it("navigation writes history only when the route changes; popstate re-parses", () => {
    const w = new FakeWindow();
    const router = new AppRouter(w);
    const seen: string[] = [];
    router.subscribe((r) => seen.push(r.kind));
    router.navigateToSketchpad();
    router.navigateToSketchpad();
    router.navigateToDesign(UUID4);
    router.navigateToDesign(UUID4.toUpperCase());
    router.navigateToHome();
    expect(w.pushes).toEqual(["/design/new", `/design/${UUID4}`, "/"]);
    w.back("/design/new");
    expect(router.current().kind).toBe("sketchpad");
    expect(seen).toEqual(["sketchpad", "design", "home", "sketchpad"]);
  });
});

function setUp(o: { path?: string; settings?: Record<string, unknown> } = {}) {
  if (o.settings)
    storage.setItem(USER_SETTINGS_KEY, JSON.stringify({ hasCompletedSetup: true, ...o.settings }));
  const w = new FakeWindow();
  w.location.pathname = o.path ?? "/design/new";
  const router = new AppRouter(w);
  const settings = new SettingsState(loadUserSettings());
  const toasts: [string, string | undefined][] = [];
  const deleted: string[] = [];
  const od = new OpenDesign({
    router,
    settings,
    t: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    toast: (text, level) => toasts.push([text, level]),
    deleteAutosaveCopy: async (key) => void deleted.push(key),
  });
  return { w, router, settings, toasts, deleted, od };
}

function edit(store: DocumentStore) {
  store.pushUndo();
  store.dispatch(createAction("design.set_hoop", { name: "Hoop E" }) as ActionRecord);
}

async function projectBytes(title?: string): Promise<Uint8Array> {
  const store = new DocumentStore();
  if (title) store.dispatch(createAction("design.set_title", { title }) as ActionRecord);
  edit(store);
  return writeStoreProject(store);
}

describe("opening project files", () => {
  it.each([
    ["Garden.vemb", undefined, "Garden"],
    ["  Meadow .VEMB", undefined, "Meadow"],
    ["Garden.vemb", "Roses", "Roses"],
    [".vemb", undefined, "Untitled Design"],
  ])("%s with stored title %s is titled %s", async (name, stored, title) => {
    const { od, toasts } = setUp();
    expect(await od.openProjectFile({ name, bytes: await projectBytes(stored) })).toBe(true);
    expect(od.snapshot().store.getSnapshot().title).toBe(title);
    expect(od.snapshot().store.getSnapshot().activeHoopName).toBe("Hoop E");
    expect(od.isDirty()).toBe(false);
    expect(toasts).toEqual([]);
  });

  it.each([
    ["design.vemb.zip", "app.openWrongExtension"],
    ["notes.txt", "app.openWrongExtension"],
    ["broken.vemb", "app.openParseFailed"],
  ])("%s is refused with %s and the open design stays", async (name, key) => {
    const { od, toasts } = setUp();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const before = od.snapshot().store;
    edit(before);
    expect(await od.openProjectFile({ name, bytes: new TextEncoder().encode("not a zip") })).toBe(
      false,
    );
    expect(od.snapshot().store).toBe(before);
    expect(toasts).toHaveLength(1);
    expect(toasts[0][0].startsWith(key)).toBe(true);
    expect(toasts[0][0]).toContain(name);
    expect(toasts[0][1]).toBe("error");
  });

  it("an open with a path puts it first in the recent files and remembers it", async () => {
    const { od, settings } = setUp({ settings: { recentFiles: ["/b.vemb", "/a.vemb"] } });
    await od.openProjectFile({ name: "a.vemb", bytes: await projectBytes() }, { path: "/a.vemb" });
    expect(settings.get().recentFiles).toEqual(["/a.vemb", "/b.vemb"]);
    expect(od.snapshot().savedFilePath).toBe("/a.vemb");
  });

  it("opening over unsaved changes asks first and opens on confirm", async () => {
    const { od } = setUp();
    edit(od.snapshot().store);
    expect(await od.requestOpenFile({ name: "Garden.vemb", bytes: await projectBytes() })).toBe(
      "confirm",
    );
    expect(od.snapshot().pendingChange?.kind).toBe("openVemb");
    await od.confirmPending();
    expect(od.snapshot().store.getSnapshot().title).toBe("Garden");
  });
});

describe("merging a project file into the open design", () => {
  const ui = () => {
    const calls: string[] = [];
    return {
      calls,
      ui: {
        isReadOnly: false,
        onReadOnlyAttempt: () => calls.push("readOnly"),
        setSelection: (ids: string[]) => calls.push(`select:${ids.length}`),
        setTool: (tool: string) => calls.push(`tool:${tool}`),
      },
    };
  };
  async function withObject(): Promise<Uint8Array> {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("v"));
    return writeStoreProject(store);
  }

  it("adds the content as a selected folder, with the select tool and a count", async () => {
    const { od, toasts } = setUp();
    const store = od.snapshot().store;
    const { calls, ui: u } = ui();
    const folder = await od.mergeProjectFile({ name: "Garden.VEMB", bytes: await withObject() }, u);
    expect(folder).not.toBeNull();
    expect(od.snapshot().store).toBe(store);
    expect(calls).toEqual(["select:1", "tool:select"]);
    expect(toasts).toEqual([['app.mergeDesignDone {"name":"Garden","count":1}', "success"]]);
    // A merge is an edit of the open design, not a new file.
    expect(od.isDirty()).toBe(true);
  });

  it.each([
    ["design.vemb.zip", false, "app.openWrongExtension"],
    ["broken.vemb", false, "app.openParseFailed"],
    ["empty.vemb", false, "app.mergeDesignEmpty"],
    ["any.vemb", true, null],
  ])("%s (read-only %s) changes nothing and says %s", async (name, readOnly, key) => {
    const { od, toasts } = setUp();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const cursor = od.snapshot().store.getCursor();
    const bytes =
      name === "empty.vemb" ? await writeStoreProject(new DocumentStore()) : await withObject();
    const { calls, ui: u } = ui();
    const broken = name === "broken.vemb" ? new TextEncoder().encode("x") : bytes;
    expect(
      await od.mergeProjectFile({ name, bytes: broken }, { ...u, isReadOnly: readOnly }),
    ).toBeNull();
    expect(od.snapshot().store.getCursor()).toBe(cursor);
    if (key) expect(toasts.map((x) => x[0].split(" ")[0])).toEqual([key]);
    else expect(calls).toEqual(["readOnly"]);
  });
});

describe("new design", () => {
  it("an untouched sketchpad does nothing", () => {
    const { od } = setUp();
    const store = od.snapshot().store;
    expect(od.requestNewDesign()).toBe("nothing");
    expect(od.snapshot().store).toBe(store);
  });

  it("unsaved changes ask; cancelling keeps the design, confirming discards its autosave", async () => {
    const { od, deleted } = setUp();
    const store = od.snapshot().store;
    edit(store);
    expect(od.requestNewDesign()).toBe("confirm");
    od.cancelPending();
    expect(od.snapshot().pendingChange).toBeNull();
    expect(od.snapshot().store).toBe(store);
    od.requestNewDesign();
    await od.confirmPending();
    expect(deleted).toEqual([`untitled-${store.getSnapshot().designUuid}`]);
    expect(od.snapshot().store).not.toBe(store);
    expect(od.snapshot().store.getFullLog()).toHaveLength(0);
  });

  it("from home takes the settings' hoop and fabric and opens the sketchpad", () => {
    const { od, router } = setUp({
      path: "/",
      settings: { defaultHoopName: "Hoop 130", fabricPresetId: "denim" },
    });
    expect(od.requestNewDesign()).toBe("created");
    const s = od.snapshot().store.getSnapshot();
    expect([s.activeHoopName, s.fabricPresetId]).toEqual(["Hoop 130", "denim"]);
    expect(router.current().kind).toBe("sketchpad");
    // The choices are the starting state, not undo steps: the design is untouched.
    expect(od.requestNewDesign()).toBe("nothing");
  });

  it("going home asks only with unsaved changes", async () => {
    const { od, router } = setUp();
    edit(od.snapshot().store);
    expect(await od.goHome()).toBe(false);
    expect(router.current().kind).toBe("sketchpad");
    await od.leaveToHome(true);
    expect(router.current().kind).toBe("home");
    expect(od.isDirty()).toBe(false);
  });
});

describe("resume after sign-in", () => {
  const record = (at: number) =>
    JSON.stringify({ designUuid: "d-1", dirty: true, resumeSave: false, at });

  it("reopens a fresh record's draft as unsaved, once", async () => {
    const { od } = setUp();
    const bytes = await projectBytes("Kept");
    storage.setItem(AUTH_RESUME_KEY, record(1_000));
    const read = vi.fn(async (key: string) =>
      key === "untitled-d-1" ? { vembBytes: bytes } : null,
    );
    expect(await od.resumeAfterSignIn(storage, 2_000, read)).not.toBeNull();
    expect(od.snapshot().store.getSnapshot().title).toBe("Kept");
    expect(od.isDirty()).toBe(true);
    expect(storage.getItem(AUTH_RESUME_KEY)).toBeNull();
    expect(await od.resumeAfterSignIn(storage, 2_000, read)).toBeNull();
  });

  it.each([
    ["older than one hour", 0, 3_600_001, "/design/new", false],
    ["another design is open", 1_000, 2_000, "/design/new", true],
    ["not on the sketchpad", 1_000, 2_000, "/", false],
  ])("is ignored when %s", async (_, at, now, path, touched) => {
    const { od } = setUp({ path });
    if (touched) edit(od.snapshot().store);
    const store = od.snapshot().store;
    storage.setItem(AUTH_RESUME_KEY, record(at));
    const read = vi.fn(async () => ({ vembBytes: await projectBytes("Kept") }));
    expect(await od.resumeAfterSignIn(storage, now, read)).toBeNull();
    expect(od.snapshot().store).toBe(store);
    expect(storage.getItem(AUTH_RESUME_KEY)).toBeNull();
  });
});

describe("titles and settings in use", () => {
  it.each([
    ["Garden", "Garden — Fennorbeck"],
    ["", "Fennorbeck"],
    ["Untitled Design", "Fennorbeck"],
  ])("window title for %j is %j", (title, expected) =>
    expect(windowTitleFor(title)).toBe(expected),
  );

  it("renaming to blank or the same text dispatches nothing", () => {
    const { od } = setUp();
    const store = od.snapshot().store;
    expect(od.setTitle("  ")).toBe(false);
    expect(od.setTitle("Garden")).toBe(true);
    expect(od.setTitle(" Garden ")).toBe(false);
    expect(store.getFullLog()).toHaveLength(1);
  });

  it("a failing settings write is reported with its field and the change still applies", () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    const s = new SettingsState(loadUserSettings(), () => {
      throw new Error("quota");
    });
    s.update("snapEnabled", true);
    expect(s.get().snapEnabled).toBe(true);
    expect(err).toHaveBeenCalledWith("Failed to persist snapEnabled:", "quota");
  });

  it("takes up another tab's write, so its own next write keeps that change", () => {
    const mine = new SettingsState(loadUserSettings());
    const theirs = new SettingsState(loadUserSettings());
    const target = new EventTarget();
    mine.follow(target as unknown as Window);
    const seen: boolean[] = [];
    mine.subscribe((s) => seen.push(s.snapEnabled));
    theirs.update("snapEnabled", !mine.get().snapEnabled);
    const changed = theirs.get().snapEnabled;
    target.dispatchEvent(Object.assign(new Event("storage"), { key: "some.other.key" }));
    expect(seen).toEqual([]);
    target.dispatchEvent(Object.assign(new Event("storage"), { key: USER_SETTINGS_KEY }));
    expect(seen).toEqual([changed]);
    mine.update("palettePanelCollapsed", !mine.get().palettePanelCollapsed);
    expect(loadUserSettings().snapEnabled).toBe(changed);
  });
});

describe("design edits for agents and the header", () => {
  it("title: same text is not applied; a change is one undo step", () => {
    const store = new DocumentStore();
    expect(setDesignTitleEdit({ store }, { title: "Untitled Design" }).applied).toBe(false);
    expect(setDesignTitleEdit({ store }, { title: "Garden" }).applied).toBe(true);
    expect(setHoopEdit({ store }, { name: "Hoop A" }).applied).toBe(true);
    store.undo();
    expect(store.getSnapshot().activeHoopName).toBeNull();
    store.undo();
    expect(store.getSnapshot().title).toBe("Untitled Design");
  });

  it("fabric: one undo step updates following objects and lists those with their own fabric", () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a"));
    store.dispatch(vectorAdd("b"));
    store.dispatch(
      createAction("vector.set_fabric_preset", {
        id: "b",
        fabricPresetId: "cotton",
        params: {},
      }) as ActionRecord,
    );
    const before = store.getSnapshot();
    const r = setFabricEdit({ store }, { fabricPresetId: "denim" });
    expect([r.applied, r.updated, r.overridden]).toEqual([true, ["a"], ["b"]]);
    expect(store.getSnapshot().fabricPresetId).toBe("denim");
    expect(store.getSnapshot().vectorObjects[0].fillParams).not.toEqual(
      before.vectorObjects[0].fillParams,
    );
    expect(store.getSnapshot().vectorObjects[1].fillParams).toEqual(
      before.vectorObjects[1].fillParams,
    );
    store.undo();
    expect(store.getSnapshot().fabricPresetId).toBe(before.fabricPresetId);
    expect(store.getSnapshot().vectorObjects[0].fillParams).toEqual(
      before.vectorObjects[0].fillParams,
    );
    expect(setFabricEdit({ store }, { fabricPresetId: before.fabricPresetId }).applied).toBe(false);
  });
});

describe("global error handlers", () => {
  class FakeTarget {
    handlers = new Map<string, (e: unknown) => void>();
    addEventListener(type: string, fn: (e: unknown) => void) {
      this.handlers.set(type, fn);
    }
    removeEventListener(type: string) {
      this.handlers.delete(type);
    }
  }

  it.each([
    [
      "an uncaught error",
      "error",
      { message: "boom", filename: "a.js", lineno: 1, colno: 2, error: new Error("boom") },
      1,
    ],
    [
      "a ResizeObserver loop",
      "error",
      { message: "ResizeObserver loop completed with undelivered notifications." },
      0,
    ],
    ["a cross-origin script error", "error", { message: "Script error." }, 0],
    ["a rejected promise", "unhandledrejection", { reason: new Error("nope") }, 1],
    [
      "an aborted fetch",
      "unhandledrejection",
      { reason: Object.assign(new Error("x"), { name: "AbortError" }) },
      0,
    ],
  ])("%s gives %i toast(s)", (_, type, event, count) => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    const target = new FakeTarget();
    const remove = installGlobalErrorHandlers(target as unknown as Window);
    target.handlers.get(type)!(event);
    // Without a mounted toast provider the text is logged through console.info.
    const toasts = info.mock.calls.filter((c) =>
      String(c[0]).includes("Something went wrong. See the browser console for details."),
    );
    expect(toasts).toHaveLength(count);
    expect(err).toHaveBeenCalledTimes(count);
    if (count)
      expect(String(err.mock.calls[0][0])).toMatch(
        /^\[global\] (uncaught error|unhandled promise rejection):$/,
      );
    remove();
    expect(target.handlers.size).toBe(0);
  });
});

describe("command context", () => {
  function ctxFor(over: Partial<CommandContextDeps> = {}) {
    const store = new DocumentStore();
    const calls: string[] = [];
    let view: ViewToggles = {
      renderMode: "vector",
      showJumps: false,
      showTrims: false,
      showPoints: false,
      showGrid: true,
    };
    let selection: string[] = [];
    const deps: CommandContextDeps = {
      store,
      isReadOnly: false,
      onReadOnlyAttempt: () => calls.push("readOnly"),
      selection,
      setSelection: (ids) => (selection = ids),
      contextTarget: null,
      stitchesGenerating: false,
      toast: (text) => calls.push(`toast:${text}`),
      t: (k) => k,
      editor: () => null,
      dock: () => null,
      setTool: (tool) => calls.push(`tool:${tool}`),
      view,
      setView: (c) => (view = { ...view, ...c }),
      realisticAvailable: false,
      snapEnabled: false,
      setSnapEnabled: (on) => calls.push(`snap:${on}`),
      devicePpi: 96,
      requestNewDesign: () => calls.push("new"),
      openProjectFile: () => calls.push("open"),
      openExport: () => calls.push("export"),
      ...over,
    };
    return { store, calls, deps, view: () => view, selection: () => selection };
  }

  it.each([
    ["without WebGPU", false, ["stitch", "vector", "stitch"]],
    ["with the realistic view", true, ["stitch", "realistic", "vector"]],
  ])("render mode cycles %s", (_, realisticAvailable, expected) => {
    const seen: string[] = [];
    let mode: ViewToggles["renderMode"] = "vector";
    for (let i = 0; i < 3; i++) {
      mode = nextRenderMode(mode, { animating: false, realisticAvailable });
      seen.push(mode);
    }
    expect(seen).toEqual(expected);
    expect(nextRenderMode("vector", { animating: true, realisticAvailable: false })).toBe("stitch");
  });

  it.each([
    // [start, animation open, adapter there, next]
    ["vector", false, false, "stitch"],
    ["stitch", false, false, "vector"],
    ["stitch", false, true, "realistic"],
    ["realistic", false, true, "vector"],
    ["vector", true, true, "realistic"],
    ["stitch", true, false, "stitch"],
    ["realistic", true, true, "stitch"],
  ] as const)(
    "the cycle command goes from %s (animating %s, realistic %s) to %s",
    (start, animating, realisticAvailable, next) => {
      const h = ctxFor({ animating, realisticAvailable });
      h.deps.view = { ...h.deps.view, renderMode: start };
      buildCommandContext(h.deps).cycleRenderMode();
      expect(h.view().renderMode).toBe(next);
    },
  );

  it("wires the members whose features exist and answers the rest with a plain notice", () => {
    const h = ctxFor();
    const ctx = buildCommandContext(h.deps);
    ctx.cycleRenderMode();
    expect(h.view().renderMode).toBe("stitch");
    ctx.toggleSnapEnabled();
    ctx.requestNewDesign();
    ctx.openProjectFile();
    ctx.setExportFormatOpen(true);
    ctx.setCommandPaletteOpen(true);
    expect(h.calls).toEqual([
      "snap:true",
      "new",
      "open",
      "export",
      "toast:This isn't available yet.",
    ]);
    // Members for features this build lacks are absent, not stubs.
    expect(ctx.openConnectAgent).toBeUndefined();
    expect(ctx.installCommandLine).toBeUndefined();
    expect(ctx.toggleEditShape).toBeUndefined();
    expect(ctx.viewport).toBeNull();
  });

  it("Use for new objects stores what differs from the calibrated fabric defaults and says so", () => {
    const settings = new SettingsState(loadUserSettings(), () => {});
    const fabric = new DocumentStore().getSnapshot().fabricPresetId;
    const h = ctxFor({
      selection: ["a"],
      storeToolDefaults: toolDefaultsStore(settings),
      fabricCalibrations: {
        [fabric]: {
          tatamiPullCompensation: 0.33,
          satinPullCompensation: 0.2,
          tatamiPush: 0,
          satinPush: 0,
          measuredOn: "2026-01-02",
        },
      },
    });
    h.store.dispatch(vectorAdd("a"));
    h.store.dispatch(
      createAction("vector.update_fill_params", {
        id: "a",
        params: { rowSpacing: 0.9, pullCompensation: 0.33 },
      }) as ActionRecord,
    );
    findCommand(defaultCommands(), "edit.use_for_new_objects")!.run(buildCommandContext(h.deps));
    // The calibrated pull compensation is the base already, so only the spacing is kept.
    expect(settings.get().toolDefaults.params?.tatami).toEqual({ rowSpacing: 0.9 });
    expect(h.calls).toEqual(["toast:New objects will use these settings."]);
  });

  it("select all takes visible, unlocked objects and blocks; group and ungroup are one undo step each", () => {
    const h = ctxFor();
    h.store.dispatch(vectorAdd("a"));
    h.store.dispatch(vectorAdd("b"));
    h.store.dispatch(createAction("object.set_locked", { id: "b", locked: true }) as ActionRecord);
    buildCommandContext(h.deps).selectAll();
    expect(h.selection()).toEqual(["a"]);
    const ctx = buildCommandContext({ ...h.deps, selection: ["a"] });
    const cursor = h.store.getCursor();
    ctx.groupSelection();
    const folder = Object.keys(h.store.getSnapshot().sceneTree.folders)[0];
    expect(folder).toBeDefined();
    h.store.undo();
    expect(h.store.getCursor()).toBe(cursor);
  });
});

describe("agent design files", () => {
  it("status, pack and open follow the open design; an agent save counts only for agents", async () => {
    const { od } = setUp();
    const files = od.agentDesignFiles();
    expect(files.status()).toEqual({ unsaved: false, file: null, cloud: false });
    od.setTitle("Rose: Garden?");
    expect(files.status().unsaved).toBe(true);
    const packed = await files.pack();
    expect(packed.fileName).toBe("Rose__Garden_.vemb");
    files.markSaved();
    expect(files.status().unsaved).toBe(false);
    expect(od.isDirty()).toBe(true);
    expect(await files.open(packed.bytes, "copy.vemb")).toBe(true);
    expect(od.snapshot().store.getSnapshot().title).toBe("Rose: Garden?");
    expect(od.snapshot().savedFilePath).toBeNull();
  });
});

describe("saving", () => {
  it.each<[Partial<SaveRouteInput>, string]>([
    [{ platform: "desktop", savedFilePath: "/d/a.vemb" }, "overwrite-file"],
    [{ platform: "desktop", savedFilePath: "/d/a.vemb", hasCloudDesign: true }, "overwrite-file"],
    [{ platform: "desktop", hasCloudDesign: true }, "overwrite-cloud"],
    [{ platform: "desktop", hasCloudDesign: true, intent: "local-file" }, "show-save-dialog"],
    [{ platform: "desktop" }, "show-save-dialog"],
    [{ platform: "desktop", localSaveByShare: true, hasCloudDesign: true }, "overwrite-cloud"],
    [{ platform: "desktop", localSaveByShare: true, savedFilePath: "/a.vemb" }, "download-file"],
    [{ platform: "web", intent: "local-file", hasCloudDesign: true }, "download-file"],
    [{ platform: "web", hasCloudDesign: true }, "overwrite-cloud"],
    [{ platform: "web" }, "save-to-cloud"],
  ])("route for %j is %s", (given, kind) => {
    const input: SaveRouteInput = {
      platform: "web",
      savedFilePath: null,
      hasCloudDesign: false,
      intent: "auto",
      ...given,
    };
    expect(chooseSaveRoute(input).kind).toBe(kind);
  });

  it.each([
    ["Garden", "Garden.vemb"],
    ['a/b\\c:d*e?f"g<h>i|j', "a_b_c_d_e_f_g_h_i_j.vemb"],
    ["", "Untitled Design.vemb"],
    ["tab\there", "tab\there.vemb"],
  ])("the save dialog proposes %j as %j", (title, name) => {
    expect(saveDialogFileName(title)).toBe(name);
  });

  async function savedState(bytes: Uint8Array) {
    const r = await readProjectFile(bytes);
    return replayActions(r.log.slice(0, r.cursor), r.genesis).state;
  }

  function saverFor(
    platform: "desktop" | "web",
    o: {
      picks?: (string | null)[];
      write?: (path: string, bytes: Uint8Array) => Promise<void>;
      saveFile?: boolean;
      blocked?: string;
    } = {},
  ) {
    const env = setUp();
    const picked: [string, string][] = [];
    const written = new Map<string, Uint8Array>();
    const downloads: [string, Uint8Array, string][] = [];
    const picks = [...(o.picks ?? [])];
    const saver = new DesignSaver({
      openDesign: env.od,
      platform: {
        kind: platform,
        saveFile: async (name, data, mime) => {
          downloads.push([name, data as Uint8Array, mime]);
          return o.saveFile ?? true;
        },
      },
      files: {
        pickSavePath: async (defaultPath, filter) => {
          picked.push([defaultPath, filter]);
          return picks.shift() ?? null;
        },
        writeFile:
          o.write ??
          (async (path, bytes) => {
            written.set(path, bytes);
          }),
      },
      settings: env.settings,
      t: (key) => key,
      toast: (text, level) => env.toasts.push([text, level]),
      cloudConfigured: false,
      blocked: () => o.blocked ?? null,
    });
    return { ...env, saver, picked, written, downloads };
  }

  it("saves a new desktop design through the dialog, then overwrites that file", async () => {
    const s = saverFor("desktop", { picks: ["/home/me/Garden.vemb"] });
    const store = s.od.snapshot().store;
    store.dispatch(createAction("design.set_title", { title: "Garden" }) as ActionRecord);
    edit(store);
    expect(await s.saver.primarySave()).toEqual({ kind: "success" });
    expect(s.picked).toEqual([["Garden.vemb", "filePicker.fennorbeckProject"]]);
    expect(s.od.snapshot().savedFilePath).toBe("/home/me/Garden.vemb");
    expect(s.od.isDirty()).toBe(false);
    expect(s.settings.get().recentFiles[0]).toBe("/home/me/Garden.vemb");
    expect(s.toasts).toContainEqual(["app.saveSuccessFile", "success"]);
    const read = await savedState(s.written.get("/home/me/Garden.vemb")!);
    expect(read.activeHoopName).toBe("Hoop E");
    expect(read.title).toBe("Garden");

    store.dispatch(createAction("design.set_title", { title: "Garden 2" }) as ActionRecord);
    expect(await s.saver.primarySave()).toEqual({ kind: "success" });
    expect(s.picked).toHaveLength(1);
    expect((await savedState(s.written.get("/home/me/Garden.vemb")!)).title).toBe("Garden 2");
  });

  it("save as asks for a new place even when the design has a file", async () => {
    const s = saverFor("desktop", { picks: ["/a.vemb", "/b.vemb"] });
    edit(s.od.snapshot().store);
    await s.saver.primarySave();
    expect(await s.saver.saveAs()).toEqual({ kind: "success" });
    expect(s.picked.map(([p]) => p)).toEqual(["Untitled Design.vemb", "Untitled Design.vemb"]);
    expect(s.od.snapshot().savedFilePath).toBe("/b.vemb");
    expect(s.settings.get().recentFiles.slice(0, 2)).toEqual(["/b.vemb", "/a.vemb"]);
  });

  it("a file the host may only read is saved through the dialog pre-filled with its path", async () => {
    const writes: string[] = [];
    const s = saverFor("desktop", {
      picks: ["/d/opened.vemb"],
      write: async (path) => {
        writes.push(path);
        if (writes.length === 1) throw new Error(`forbidden path: ${path}`);
      },
    });
    s.od.markSaved("/d/opened.vemb");
    edit(s.od.snapshot().store);
    expect(await s.saver.primarySave()).toEqual({ kind: "success" });
    expect(s.picked[0][0]).toBe("/d/opened.vemb");
    expect(writes).toEqual(["/d/opened.vemb", "/d/opened.vemb"]);
    expect(s.od.isDirty()).toBe(false);
  });

  it.each<[string, Parameters<typeof saverFor>[1], string, [string, string] | null]>([
    ["a cancelled dialog", { picks: [null] }, "cancelled", null],
    [
      "a failed write",
      { picks: ["/x.vemb"], write: async () => Promise.reject(new Error("disk full")) },
      "error",
      ["disk full", "error"],
    ],
    ["a refusal", { picks: ["/x.vemb"], blocked: "read only" }, "cancelled", ["read only", "info"]],
  ])("%s leaves the design unsaved", async (_, o, kind, toast) => {
    const s = saverFor("desktop", o);
    edit(s.od.snapshot().store);
    expect((await s.saver.save("local-file")).kind).toBe(kind);
    expect(s.od.isDirty()).toBe(true);
    expect(s.od.snapshot().savedFilePath).toBeNull();
    expect(s.settings.get().recentFiles).toEqual([]);
    if (toast) expect(s.toasts).toContainEqual(toast);
    if (o?.blocked) expect(s.picked).toEqual([]);
  });

  it("the browser downloads the project; a refused download stays unsaved", async () => {
    const s = saverFor("web");
    const store = s.od.snapshot().store;
    store.dispatch(createAction("design.set_title", { title: "  my:garden " }) as ActionRecord);
    expect(await s.saver.primarySave()).toEqual({ kind: "success" });
    expect(s.downloads.map(([n, , m]) => [n, m])).toEqual([["my_garden.vemb", "application/zip"]]);
    expect((await savedState(s.downloads[0][1])).title).toBe("  my:garden ");
    expect(s.od.isDirty()).toBe(false);
    expect(s.od.snapshot().savedFilePath).toBeNull();

    const refused = saverFor("web", { saveFile: false });
    edit(refused.od.snapshot().store);
    expect(await refused.saver.saveAs()).toEqual({ kind: "cancelled" });
    expect(refused.od.isDirty()).toBe(true);
  });

  it("an edit made while the file is written keeps the design dirty", async () => {
    let release = () => {};
    const s = saverFor("desktop", {
      picks: ["/x.vemb"],
      write: () => new Promise<void>((r) => (release = r)),
    });
    const store = s.od.snapshot().store;
    edit(store);
    const pending = s.saver.primarySave();
    await vi.waitFor(() => expect(s.picked).toHaveLength(1));
    store.dispatch(createAction("design.set_title", { title: "Later" }) as ActionRecord);
    release();
    expect(await pending).toEqual({ kind: "success" });
    expect(s.od.isDirty()).toBe(true);
  });
});
