import { agentSaveFileName, fileExtension, openableUrl } from "./files";
import { WordedError } from "../i18n/wordedError";
import type { HostArgs, Unlisten } from "./host";
import type {
  CliStatus,
  CommandLineInstaller,
  Platform,
  SelfUpdater,
  UpdateCheckResult,
  UpdateInfo,
  UpdateProgress,
} from "./types";
import { engineMembers, openInBrowser } from "./web";

/** The two calls of the host bridge the desktop platform needs (see `host.ts`). */
export interface HostBridgeCalls {
  invoke<T = unknown>(cmd: string, args?: HostArgs): Promise<T>;
  listen<T = unknown>(event: string, cb: (payload: T) => void): Unlisten;
}

/** The host's updater sends its download steps under this event. */
export const UPDATER_PROGRESS_EVENT = "updater://download-progress";

/** A clipboard picture larger than this is refused rather than decoded. */
export const MAX_CLIPBOARD_PIXELS = 50_000_000;

const errorText = (err: unknown): string => (err instanceof Error ? err.message : String(err));

function toBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  throw new WordedError("app.hostNotBytes", "the host answered with something that is not bytes");
}

function byteArgs(data: Uint8Array | string): number[] {
  return Array.from(typeof data === "string" ? new TextEncoder().encode(data) : data);
}

interface HostUpdate {
  version?: unknown;
  body?: unknown;
}

interface UpdaterEvent {
  event?: unknown;
  data?: { contentLength?: unknown; chunkLength?: unknown } | null;
}

function createSelfUpdater(host: HostBridgeCalls): SelfUpdater {
  let remembered: UpdateInfo | null = null;
  const check = async (): Promise<UpdateCheckResult> => {
    try {
      const found = await host.invoke<HostUpdate | null>("plugin:updater|check", {});
      if (!found || typeof found.version !== "string") return { status: "up-to-date" };
      const update: UpdateInfo = { version: found.version };
      if (typeof found.body === "string" && found.body !== "") update.notes = found.body;
      remembered = update;
      return { status: "available", update };
    } catch {
      return { status: "unavailable" };
    }
  };
  return {
    isSupported: async () => {
      try {
        return (await host.invoke<boolean>("self_update_supported", {})) === true;
      } catch {
        return false;
      }
    },
    check,
    downloadAndInstall: async (onProgress) => {
      if (!remembered) await check();
      if (!remembered)
        throw new WordedError("app.noUpdateToInstall", "No update available to install.");
      const progress: UpdateProgress = { downloadedBytes: 0 };
      const stop = host.listen<UpdaterEvent>(UPDATER_PROGRESS_EVENT, (e) => {
        if (!e || typeof e !== "object") return;
        if (e.event === "Started") {
          const total = Number(e.data?.contentLength);
          progress.downloadedBytes = 0;
          if (Number.isFinite(total) && total >= 0) progress.totalBytes = total;
          else delete progress.totalBytes;
        } else if (e.event === "Progress") {
          const chunk = Number(e.data?.chunkLength);
          if (Number.isFinite(chunk) && chunk > 0) progress.downloadedBytes += chunk;
        } else if (e.event !== "Finished") {
          return;
        }
        onProgress?.({ ...progress });
      });
      try {
        await host.invoke("plugin:updater|download_and_install", {});
      } finally {
        stop();
      }
      await host.invoke("plugin:process|restart", {});
    },
  };
}

function cliStatusOf(value: unknown): CliStatus {
  const v = (value ?? {}) as Partial<CliStatus>;
  return {
    available: v.available === true,
    installed: v.installed === true,
    location: typeof v.location === "string" ? v.location : null,
    reason: typeof v.reason === "string" ? v.reason : null,
  };
}

function createCommandLineInstaller(host: HostBridgeCalls): CommandLineInstaller {
  return {
    status: async () => {
      try {
        return cliStatusOf(await host.invoke("cli_status", {}));
      } catch (err) {
        return { available: false, installed: false, location: null, reason: errorText(err) };
      }
    },
    // A failure carries the host's text as the error's message.
    install: async () => cliStatusOf(await host.invoke("cli_install", {})),
  };
}

/** Draws RGBA pixels on a canvas and encodes them as PNG; null when anything is off. */
export async function rgbaToPng(
  width: number,
  height: number,
  rgba: Uint8Array,
): Promise<Blob | null> {
  if (!Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0)
    return null;
  if (width * height > MAX_CLIPBOARD_PIXELS || rgba.length !== width * height * 4) return null;
  if (typeof document === "undefined") return null;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  const data = new Uint8ClampedArray(rgba.buffer as ArrayBuffer, rgba.byteOffset, rgba.length);
  ctx.putImageData(new ImageData(data, width, height), 0, 0);
  return new Promise((resolve) => canvas.toBlob((b) => resolve(b), "image/png"));
}

interface HttpHead {
  status: number;
  statusText?: string;
  url?: string;
  headers?: [string, string][];
}

/** A request through the host's HTTP client, answered as a standard `Response`. */
async function hostFetch(
  host: HostBridgeCalls,
  url: string,
  init?: RequestInit,
): Promise<Response> {
  const request = new Request(url, init);
  const headers: [string, string][] = [];
  request.headers.forEach((value, key) => headers.push([key, value]));
  const body =
    request.method === "GET" || request.method === "HEAD"
      ? null
      : Array.from(new Uint8Array(await request.arrayBuffer()));
  const rid = await host.invoke<number>("plugin:http|fetch", {
    clientConfig: { method: request.method, url: request.url, headers, data: body },
  });
  const head = await host.invoke<HttpHead>("plugin:http|fetch_send", { rid });
  const bytes = toBytes(await host.invoke("plugin:http|fetch_read_body", { rid }));
  const nullBody = head.status === 204 || head.status === 205 || head.status === 304;
  const response = new Response(nullBody ? null : (bytes as BlobPart), {
    status: head.status,
    statusText: head.statusText ?? "",
    headers: head.headers ?? [],
  });
  if (head.url) Object.defineProperty(response, "url", { value: head.url });
  return response;
}

/** The desktop implementation: host services through the bridge, engine work through the web platform's. */
export function createDesktopPlatform(host: HostBridgeCalls, web: Platform): Platform {
  const readBytes = (command: string) => async (path: string) =>
    toBytes(await host.invoke(command, { path }));
  return {
    ...engineMembers(web),
    kind: "desktop",
    ipadApp: false,
    intro: true,
    welcomeUntilSignedIn: true,
    nativeMenu: true,
    window: web.window,
    detectScreenPpi: async () => {
      try {
        const ppi = await host.invoke<unknown>("detect_screen_ppi", {});
        return typeof ppi === "number" && Number.isFinite(ppi) ? ppi : null;
      } catch {
        return null;
      }
    },
    openExternal: async (url) => {
      if (openableUrl(url) === null) return;
      try {
        await host.invoke("plugin:shell|open", { path: url });
      } catch {
        openInBrowser(url);
      }
    },
    httpFetch: (url, init) => hostFetch(host, url, init),
    saveFile: async (name, data, _mimeType) => {
      const ext = fileExtension(name);
      const filters = ext ? [{ name: `${ext.toUpperCase()} files`, extensions: [ext] }] : [];
      const path = await host.invoke<string | null>("plugin:dialog|save", {
        defaultPath: name,
        filters,
      });
      if (typeof path !== "string" || path === "") return false;
      await host.invoke("plugin:fs|write_file", { path, data: byteArgs(data) });
      return true;
    },
    writeAgentSave: async (name, bytes) => {
      const folder = await host.invoke<string>("plugin:path|resolve_directory", {
        directory: "AppLocalData",
        path: "agent-saves",
      });
      await host.invoke("plugin:fs|mkdir", { path: folder, options: { recursive: true } });
      const path = await host.invoke<string>("plugin:path|join", {
        paths: [folder, agentSaveFileName(name)],
      });
      await host.invoke("plugin:fs|write_file", { path, data: byteArgs(bytes) });
      return path;
    },
    readClipboardImage: async () => {
      try {
        const img = await host.invoke<{ width: number; height: number; rgba: unknown }>(
          "plugin:clipboard-manager|read_image",
          {},
        );
        if (!img || typeof img !== "object") return null;
        const { width, height } = img;
        // Checked before the pixels are copied: a huge picture is refused, not allocated.
        if (!(width > 0 && height > 0 && width * height <= MAX_CLIPBOARD_PIXELS)) return null;
        return await rgbaToPng(width, height, toBytes(img.rgba));
      } catch {
        return null;
      }
    },
    readClipboardText: async () => {
      try {
        const text = await host.invoke<unknown>("plugin:clipboard-manager|read_text", {});
        return typeof text === "string" && text !== "" ? text : null;
      } catch {
        return null;
      }
    },
    selfUpdate: createSelfUpdater(host),
    commandLine: createCommandLineInstaller(host),
    openProjectFromPath: readBytes("open_project_from_path"),
    openFontFromPath: readBytes("open_font_from_path"),
    openEmbroideryFromPath: readBytes("open_embroidery_from_path"),
  };
}
