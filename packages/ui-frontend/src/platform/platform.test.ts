import { afterEach, describe, expect, it, vi } from "vitest";
import { fromSyncedBlock, toEncodableBlock } from "./blocks";
import { createDesktopPlatform, UPDATER_PROGRESS_EVENT, type HostBridgeCalls } from "./desktop";
import { agentSaveFileName, fireAndForget, machineFileExtension } from "./files";
import { detectPlatform } from "./platform";
import type { EngineOperations, Platform } from "./types";
import { createWebPlatform } from "./web";

type Handler = (args: Record<string, unknown>) => unknown;

/** A bridge that answers commands from a table and records every call; unknown commands fail. */
function fakeHost(handlers: Record<string, Handler>) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const host: HostBridgeCalls = {
    async invoke<T>(cmd: string, args: Record<string, unknown> = {}) {
      calls.push({ cmd, args });
      const h = handlers[cmd];
      if (!h) throw new Error(`not supported on Linux: ${cmd}`);
      return (await h(args)) as T;
    },
    listen<T>(event: string, cb: (payload: T) => void) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const f = (p: unknown) => cb(p as T);
      set.add(f);
      return () => set.delete(f);
    },
  };
  const emit = (event: string, payload: unknown) =>
    listeners.get(event)?.forEach((f) => f(payload));
  return { host, calls, emit, listenerCount: (e: string) => listeners.get(e)?.size ?? 0 };
}

const engine = new Proxy({} as EngineOperations, {
  get: (_t, name) => () => Promise.resolve(`engine:${String(name)}`),
});

function desktop(handlers: Record<string, Handler>) {
  const fake = fakeHost(handlers);
  return { ...fake, platform: createDesktopPlatform(fake.host, createWebPlatform(engine)) };
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("file names", () => {
  it.each([
    ["Design.PES", "pes"],
    ["a.10o", "10o"],
    ["x.100", "100"],
    ["dots.in.name.dst", "dst"],
    ["ends.", null],
    ["noext", null],
    ["picture.png", null],
    ["", null],
  ])("machineFileExtension(%j) is %j", (name, ext) => {
    expect(machineFileExtension(name)).toBe(ext);
  });

  it.each([
    ["../../x", ".._.._x"],
    ["my design/é.pes", "my_design__.pes"],
    ["", "design"],
    [".", "design"],
    ["..", "design"],
    ["ok-name_1.vemb", "ok-name_1.vemb"],
    ["a".repeat(300), "a".repeat(120)],
  ])("agent save name %j becomes %j", (name, safe) => {
    expect(agentSaveFileName(name)).toBe(safe);
  });

  it("fireAndForget swallows throws and rejections", async () => {
    expect(() =>
      fireAndForget(() => {
        throw new Error("x");
      }),
    ).not.toThrow();
    const rejected = Promise.reject(new Error("later"));
    fireAndForget(() => rejected);
    await new Promise((r) => setTimeout(r, 0));
  });
});

describe("platform detection and blocks", () => {
  it("is web without the host bridge and desktop with it", () => {
    expect(detectPlatform()).toBe("web");
    vi.stubGlobal("__fennorbeckHost", { invoke: async () => null, listen: () => () => {} });
    expect(detectPlatform()).toBe("desktop");
  });

  it("converts blocks to engine records: own Float64Array vertices, optional fields when set", () => {
    const t = [1, 0, 0, 1, 5, 6];
    const typed = new Float64Array([1, 2, 1]);
    const cases: [string, ArrayLike<number>][] = [
      ["typed", typed],
      ["plain", [1, 2, 1]],
    ];
    for (const [, vertices] of cases) {
      const b = toEncodableBlock({
        id: "a",
        color: "#ff0000",
        vertices,
        transform: t,
        mergedIds: [],
        threadWeight: null,
        leadConnection: null,
      });
      expect(Object.keys(b).sort()).toEqual(["color", "id", "transform", "vertices"]);
      expect(b.vertices).toBeInstanceOf(Float64Array);
      expect(Array.from(b.vertices)).toEqual([1, 2, 1]);
      expect(b.vertices).not.toBe(vertices);
      expect(b.transform).toEqual(t);
      expect(b.transform).not.toBe(t);
    }
    // A copy of its own: detaching it (as a transfer to the worker does) leaves the source whole.
    const own = toEncodableBlock({ id: "a", color: "#f00", vertices: typed, transform: t });
    structuredClone(own.vertices, { transfer: [own.vertices.buffer] });
    expect(own.vertices.length).toBe(0);
    expect(Array.from(typed)).toEqual([1, 2, 1]);
    const full = toEncodableBlock({
      id: "b",
      color: "#000000",
      vertices: [],
      transform: t,
      leadConnection: "jump",
      mergedIds: ["c"],
      threadWeight: 60,
    });
    expect(full).toMatchObject({ leadConnection: "jump", mergedIds: ["c"], threadWeight: 60 });
  });

  it("keeps synced Float64Array vertices without a copy and converts plain ones", () => {
    const v = new Float64Array([0, 0, 1, 1, 1, 1]);
    const synced = fromSyncedBlock({
      id: "a",
      color: "#000",
      vertices: v,
      transform: [1, 0, 0, 1, 0, 0],
    });
    expect(synced.vertices).toBe(v);
    const plain = fromSyncedBlock({ id: "a", color: "#000", vertices: [0, 0, 1], transform: [] });
    expect(plain.vertices).toBeInstanceOf(Float64Array);
  });
});

describe("web platform", () => {
  it("refuses the desktop file openers with their texts and has no host members", async () => {
    const web = createWebPlatform(engine);
    await expect(web.openProjectFromPath("/a.vemb")).rejects.toThrow(
      "openProjectFromPath is only available on the desktop app",
    );
    await expect(web.openFontFromPath("/a.ttf")).rejects.toThrow(
      "openFontFromPath is only available on the desktop app",
    );
    await expect(web.openEmbroideryFromPath("/a.dst")).rejects.toThrow(
      "openEmbroideryFromPath is only available on the desktop app",
    );
    expect(web.writeAgentSave).toBeUndefined();
    expect(web.selfUpdate).toBeUndefined();
    expect(web.ipadApp).toBe(false);
    expect(await web.detectScreenPpi()).toBeNull();
    expect(await web.generateStitches({} as never)).toBe("engine:generateStitches");
  });

  it.each([
    ["https://example.org/help", true],
    ["http://example.org", true],
    ["mailto:help@example.org", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["data:text/html,hi", false],
    ["not a url", false],
  ])("openExternal(%j) opens: %j", async (url, opens) => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await createWebPlatform(engine).openExternal(url);
    expect(open).toHaveBeenCalledTimes(opens ? 1 : 0);
    if (opens) expect(open).toHaveBeenCalledWith(url, "_blank", "noopener,noreferrer");
    else
      expect(String(warn.mock.calls[0][0])).not.toContain(url.slice(url.indexOf(":") + 1) || "@@");
  });
});

describe("desktop platform", () => {
  it("saves through the save dialog with one filter named from the extension", async () => {
    const written: Record<string, unknown>[] = [];
    const d = desktop({
      "plugin:dialog|save": () => "/home/u/sheet.pdf",
      "plugin:fs|write_file": (a) => void written.push(a),
    });
    expect(await d.platform.saveFile("sheet.pdf", "%PDF", "application/pdf")).toBe(true);
    expect(d.calls[0].args).toEqual({
      defaultPath: "sheet.pdf",
      filters: [{ name: "PDF files", extensions: ["pdf"] }],
    });
    expect(written).toEqual([{ path: "/home/u/sheet.pdf", data: [37, 80, 68, 70] }]);
  });

  it("offers no filter without an extension and writes nothing when cancelled", async () => {
    const write = vi.fn();
    const d = desktop({ "plugin:dialog|save": () => null, "plugin:fs|write_file": write });
    expect(await d.platform.saveFile("README", new Uint8Array([1]), "text/plain")).toBe(false);
    expect(d.calls[0].args.filters).toEqual([]);
    expect(write).not.toHaveBeenCalled();
  });

  it("passes host errors of a save on with the host's text", async () => {
    const d = desktop({
      "plugin:dialog|save": () => "/x/a.dst",
      "plugin:fs|write_file": () => {
        throw new Error("forbidden path: /x/a.dst");
      },
    });
    await expect(
      d.platform.saveFile("a.dst", new Uint8Array(), "application/octet-stream"),
    ).rejects.toThrow("forbidden path: /x/a.dst");
  });

  it("writes an agent save under a sanitised name inside agent-saves", async () => {
    const d = desktop({
      "plugin:path|resolve_directory": (a) => `/data/app/${a.path}`,
      "plugin:fs|mkdir": () => null,
      "plugin:path|join": (a) => (a.paths as string[]).join("/"),
      "plugin:fs|write_file": () => null,
    });
    expect(await d.platform.writeAgentSave!("../../x", new Uint8Array([7]))).toBe(
      "/data/app/agent-saves/.._.._x",
    );
    expect(d.calls.find((c) => c.cmd === "plugin:fs|mkdir")!.args).toEqual({
      path: "/data/app/agent-saves",
      options: { recursive: true },
    });
    expect(d.calls.at(-1)!.args).toEqual({ path: "/data/app/agent-saves/.._.._x", data: [7] });
  });

  it.each([
    ["javascript:alert(1)", 0, 0],
    ["file:///etc/passwd", 0, 0],
    ["https://example.org", 1, 0],
  ])(
    "openExternal(%j) asks the host %i times and the browser %i times",
    async (url, hostCalls, browserCalls) => {
      vi.spyOn(console, "warn").mockImplementation(() => {});
      const open = vi.fn();
      vi.stubGlobal("open", open);
      const d = desktop({ "plugin:shell|open": () => null });
      await d.platform.openExternal(url);
      expect(d.calls.length).toBe(hostCalls);
      expect(open).toHaveBeenCalledTimes(browserCalls);
    },
  );

  it("falls back to the browser when the host cannot open a link", async () => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    const d = desktop({});
    await d.platform.openExternal("https://example.org/a");
    expect(open).toHaveBeenCalledWith("https://example.org/a", "_blank", "noopener,noreferrer");
  });

  it("reads never throw: ppi, clipboard text and picture report null", async () => {
    const failing = desktop({});
    expect(await failing.platform.detectScreenPpi()).toBeNull();
    expect(await failing.platform.readClipboardText!()).toBeNull();
    expect(await failing.platform.readClipboardImage!()).toBeNull();
    const ok = desktop({
      detect_screen_ppi: () => 96,
      "plugin:clipboard-manager|read_text": () => "hello",
      "plugin:clipboard-manager|read_image": () => ({ width: 10_000, height: 5_001, rgba: [] }),
    });
    expect(await ok.platform.detectScreenPpi()).toBe(96);
    expect(await ok.platform.readClipboardText!()).toBe("hello");
    expect(await ok.platform.readClipboardImage!()).toBeNull();
    const odd = desktop({
      detect_screen_ppi: () => Number.NaN,
      "plugin:clipboard-manager|read_image": () => ({ width: 0, height: 5, rgba: [] }),
    });
    expect(await odd.platform.detectScreenPpi()).toBeNull();
    expect(await odd.platform.readClipboardImage!()).toBeNull();
  });

  it("opens files by path through the host commands and passes host errors on", async () => {
    const d = desktop({
      open_project_from_path: (a) =>
        a.path === "/d.vemb" ? [80, 75] : Promise.reject(new Error("open project: No such file")),
    });
    expect(await d.platform.openProjectFromPath("/d.vemb")).toEqual(new Uint8Array([80, 75]));
    await expect(d.platform.openProjectFromPath("/gone.vemb")).rejects.toThrow(
      "open project: No such file",
    );
  });

  it("answers http requests as a Response built from the host's reply", async () => {
    const d = desktop({
      "plugin:http|fetch": () => 4,
      "plugin:http|fetch_send": () => ({
        status: 201,
        statusText: "Created",
        url: "https://api.example.org/x",
        headers: [["content-type", "application/json"]],
      }),
      "plugin:http|fetch_read_body": () => Array.from(new TextEncoder().encode('{"ok":true}')),
    });
    const r = await d.platform.httpFetch("https://api.example.org/x", {
      method: "POST",
      body: "hi",
      headers: { "x-a": "1" },
    });
    expect(r.status).toBe(201);
    expect(r.headers.get("content-type")).toBe("application/json");
    expect(await r.json()).toEqual({ ok: true });
    const cfg = d.calls[0].args.clientConfig as {
      method: string;
      data: number[];
      headers: [string, string][];
    };
    expect(cfg.method).toBe("POST");
    expect(cfg.data).toEqual([104, 105]);
    expect(cfg.headers).toContainEqual(["x-a", "1"]);
  });
});

describe("self update and command line", () => {
  it("downloadAndInstall checks first and fails when there is no update", async () => {
    const d = desktop({ "plugin:updater|check": () => null });
    await expect(d.platform.selfUpdate!.downloadAndInstall()).rejects.toThrow(
      "No update available to install.",
    );
    expect(d.calls.map((c) => c.cmd)).toEqual(["plugin:updater|check"]);
  });

  it("check reports available, up-to-date and unavailable", async () => {
    expect(
      await desktop({
        "plugin:updater|check": () => ({ version: "2.0.0", body: "" }),
      }).platform.selfUpdate!.check(),
    ).toEqual({
      status: "available",
      update: { version: "2.0.0" },
    });
    expect(
      await desktop({
        "plugin:updater|check": () => ({ version: "2.0.0", body: "Fixes" }),
      }).platform.selfUpdate!.check(),
    ).toEqual({
      status: "available",
      update: { version: "2.0.0", notes: "Fixes" },
    });
    expect(
      await desktop({ "plugin:updater|check": () => null }).platform.selfUpdate!.check(),
    ).toEqual({ status: "up-to-date" });
    expect(await desktop({}).platform.selfUpdate!.check()).toEqual({ status: "unavailable" });
    expect(await desktop({}).platform.selfUpdate!.isSupported()).toBe(false);
  });

  it("feeds progress from the host's download events and relaunches", async () => {
    const progress: unknown[] = [];
    let emit: (e: string, p: unknown) => void = () => {};
    const d = desktop({
      "plugin:updater|check": () => ({ version: "2.0.0" }),
      "plugin:updater|download_and_install": () => {
        emit(UPDATER_PROGRESS_EVENT, { event: "Started", data: { contentLength: 300 } });
        emit(UPDATER_PROGRESS_EVENT, { event: "Progress", data: { chunkLength: 100 } });
        emit(UPDATER_PROGRESS_EVENT, { event: "Progress", data: { chunkLength: 200 } });
        emit(UPDATER_PROGRESS_EVENT, { event: "Finished" });
        return null;
      },
      "plugin:process|restart": () => null,
    });
    emit = d.emit;
    await d.platform.selfUpdate!.downloadAndInstall((p) => progress.push(p));
    expect(progress).toEqual([
      { downloadedBytes: 0, totalBytes: 300 },
      { downloadedBytes: 100, totalBytes: 300 },
      { downloadedBytes: 300, totalBytes: 300 },
      { downloadedBytes: 300, totalBytes: 300 },
    ]);
    expect(d.calls.at(-1)!.cmd).toBe("plugin:process|restart");
    expect(d.listenerCount(UPDATER_PROGRESS_EVENT)).toBe(0);
  });

  it("command-line status reports errors as a status; install raises the host's text", async () => {
    const d = desktop({
      cli_status: () => {
        throw new Error("cli status: permission denied");
      },
      cli_install: () => {
        throw new Error("install: cancelled by the user");
      },
    });
    expect(await d.platform.commandLine!.status()).toEqual({
      available: false,
      installed: false,
      location: null,
      reason: "cli status: permission denied",
    });
    await expect(d.platform.commandLine!.install()).rejects.toThrow(
      "install: cancelled by the user",
    );
    const ok = desktop({
      cli_status: () => ({
        available: true,
        installed: true,
        location: "/usr/local/bin/fennorbeck",
        reason: null,
      }),
    });
    expect(await ok.platform.commandLine!.status()).toEqual({
      available: true,
      installed: true,
      location: "/usr/local/bin/fennorbeck",
      reason: null,
    });
  });

  it("desktop delegates engine work to the web platform", async () => {
    const web: Platform = createWebPlatform(engine);
    const d = createDesktopPlatform(fakeHost({}).host, web);
    expect(await d.encodePattern([], "dst")).toBe("engine:encodePattern");
    expect(d.kind).toBe("desktop");
    expect(d.nativeMenu).toBe(true);
  });
});
