// Machine embroidery files into the design: decoding on the main thread with the engine,
// stitch blocks and their colours added to the palette in one undo step.
import { createAction, type ActionRecord } from "../document/actions";
import { staticAssetUrl } from "../engine/assetBase";
import {
  canonicalHex,
  newUuid,
  sameHex,
  SCENE_ID_PREFIX,
  type PaletteEntry,
  type StitchVertices,
  type VectorObject,
} from "../document/model";
import type { DocumentStore } from "../document/store";
import { hasGradientBlend } from "../stitch-settings/gradient";
import { i18n } from "../i18n";
import { invoke, isDesktopHost } from "../platform/host";

export interface DecodedBlock {
  color: string;
  vertices: StitchVertices;
  bbox: number[];
  stitch_count: number;
}

type EngineModule = Record<string, unknown>;
let enginePromise: Promise<EngineModule> | null = null;

/** The stitch engine on the main thread, loaded once per page from beside the page. */
export function loadEngineModule(url?: string): Promise<EngineModule> {
  if (!enginePromise) {
    const base =
      typeof document !== "undefined" ? document.baseURI : (globalThis.location?.href ?? "");
    const at = url ?? staticAssetUrl("engine/fennorbeck-engine.mjs", base);
    enginePromise = (async () => {
      const wrapper = (await import(/* @vite-ignore */ at)) as {
        createEngine: () => Promise<EngineModule>;
      };
      return wrapper.createEngine();
    })();
    // A failed load may be retried by a later call.
    enginePromise.catch(() => {
      enginePromise = null;
    });
  }
  return enginePromise;
}

/** For tests: an engine stand-in, or null to load the real one again. */
export function setEngineModuleForTesting(engine: EngineModule | null): void {
  enginePromise = engine ? Promise.resolve(engine) : null;
}

function engineMessage(err: unknown): Error {
  if (err instanceof Error) return err;
  return new Error(typeof err === "string" ? err : String(err));
}

export async function decodeEmbroideryFile(
  file: Blob,
  extension: string,
  sidecar?: { bytes: Uint8Array; ext: string } | null,
): Promise<DecodedBlock[]> {
  const engine = await loadEngineModule();
  const bytes = new Uint8Array(await file.arrayBuffer());
  const ext = extension.toLowerCase();
  try {
    const out = sidecar
      ? (engine.read_embroidery_file_with_sidecar as (...a: unknown[]) => unknown)(
          bytes,
          ext,
          sidecar.bytes,
          sidecar.ext,
        )
      : (engine.read_embroidery_file as (...a: unknown[]) => unknown)(bytes, ext);
    return Array.isArray(out) ? (out as DecodedBlock[]) : [];
  } catch (err) {
    throw engineMessage(err);
  }
}

export function summarizeDecodedBlocks(blocks: readonly DecodedBlock[]) {
  const sewn = blocks.filter((b) => b.stitch_count > 0);
  const colors: string[] = [];
  for (const b of sewn)
    if (!colors.some((c) => c.toLowerCase() === b.color.toLowerCase())) colors.push(b.color);
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  for (const b of sewn) {
    minX = Math.min(minX, b.bbox[0]);
    minY = Math.min(minY, b.bbox[1]);
    maxX = Math.max(maxX, b.bbox[2]);
    maxY = Math.max(maxY, b.bbox[3]);
  }
  return {
    stitchCount: sewn.reduce((n, b) => n + b.stitch_count, 0),
    blockCount: sewn.length,
    colors,
    isMonochrome: colors.length <= 1,
    widthMm: sewn.length > 0 ? maxX - minX : 0,
    heightMm: sewn.length > 0 ? maxY - minY : 0,
  };
}

const HEX6 = /^#[0-9a-fA-F]{6}$/;

/** Palette entries for the colours the palette lacks; returns how many were added. */
export function addMissingPaletteColors(
  store: DocumentStore,
  colors: readonly { hex: string; name?: string }[],
): number {
  const seen = store.getSnapshot().palette.map((p) => canonicalHex(p.hex));
  let added = 0;
  for (const c of colors) {
    if (!HEX6.test(c.hex)) continue;
    const hex = canonicalHex(c.hex);
    if (seen.includes(hex)) continue;
    seen.push(hex);
    const name = c.name?.trim() || hex.toUpperCase();
    store.dispatch(
      createAction("palette.add", { color: { id: "import-" + newUuid(), hex, name } }),
    );
    added++;
  }
  return added;
}

/** The colours an object sews, each once. */
export function objectColors(obj: VectorObject, palette: readonly PaletteEntry[]): string[] {
  const out: string[] = [];
  const add = (hex: string) => {
    if (!out.some((c) => sameHex(c, hex))) out.push(hex);
  };
  const p = obj.shape.parametric;
  if (p && p.kind === "line_art" && p.layers && p.layers.length > 0) {
    for (const layer of p.layers) {
      const entry = layer.colorId ? palette.find((e) => e.id === layer.colorId) : undefined;
      add(entry ? entry.hex : obj.color);
    }
    return out;
  }
  add(obj.color);
  if (obj.fillParams.fillType === "tatami" && hasGradientBlend(obj.fillParams))
    add(obj.fillParams.tatamiBlendColor as string);
  return out;
}

/** Removes palette entries no object uses (keeping the first when none is used). */
export function pruneUnusedPaletteColors(store: DocumentStore): number {
  const s = store.getSnapshot();
  const used = new Set<string>();
  for (const b of s.blocks) used.add(canonicalHex(b.color));
  for (const v of s.vectorObjects)
    for (const c of objectColors(v, s.palette)) used.add(canonicalHex(c));
  const unused = s.palette.filter((p) => !used.has(canonicalHex(p.hex)));
  const remove = unused.length === s.palette.length ? unused.slice(1) : unused;
  for (const p of remove) store.dispatch(createAction("palette.remove", { colorId: p.id }));
  return remove.length;
}

/** Blend colours follow a palette colour change. */
export function gradientBlendRecolorActions(
  objects: readonly VectorObject[],
  oldHex: string,
  color: { hex: string; name?: string },
): ActionRecord[] {
  const out: ActionRecord[] = [];
  for (const o of objects) {
    const blend = o.fillParams.tatamiBlendColor;
    if (typeof blend !== "string" || !sameHex(blend, oldHex)) continue;
    const params: Record<string, string> = { tatamiBlendColor: color.hex };
    if (color.name !== undefined) params.tatamiBlendColorName = color.name;
    out.push(createAction("vector.update_fill_params", { id: o.id, params }));
  }
  return out;
}

export interface AddStitchBlocksResult {
  blockIds: string[];
  colorCount: number;
  totalStitches: number;
  groupFolderId: string | null;
}

export function addStitchBlocks(
  store: DocumentStore,
  blocks: readonly DecodedBlock[],
  options: { groupFolderName?: string; discardUnusedColors?: boolean } = {},
): AddStitchBlocksResult {
  const kept = blocks.filter((b) => b.stitch_count > 0);
  if (kept.length === 0)
    return { blockIds: [], colorCount: 0, totalStitches: 0, groupFolderId: null };
  store.pushUndo();
  const blockIds: string[] = [];
  let totalStitches = 0;
  kept.forEach((b, i) => {
    const id = newUuid();
    blockIds.push(id);
    totalStitches += b.stitch_count;
    store.dispatch(
      createAction("block.add", {
        id,
        color: HEX6.test(b.color) ? canonicalHex(b.color) : "#000000",
        color_name: b.color,
        vertices: Array.from(b.vertices),
        transform: [1, 0, 0, 1, 0, 0],
        bounding_box: Array.from(b.bbox),
        stitch_count: b.stitch_count,
        visible: true,
        locked: false,
        patternIndex: i,
      }),
    );
  });
  let groupFolderId: string | null = null;
  const name = options.groupFolderName?.trim();
  if (name) {
    groupFolderId = SCENE_ID_PREFIX + newUuid();
    store.dispatch(
      createAction("scene.create", { id: groupFolderId, name, parentId: null, insertIndex: 0 }),
    );
    store.dispatch(
      createAction("scene.reparent", { ids: blockIds, newParentId: groupFolderId, newIndex: 0 }),
    );
  }
  addMissingPaletteColors(
    store,
    kept.map((b) => ({
      hex: HEX6.test(b.color) ? canonicalHex(b.color) : "#000000",
      name: b.color,
    })),
  );
  if (options.discardUnusedColors) pruneUnusedPaletteColors(store);
  return { blockIds, colorCount: kept.length, totalStitches, groupFolderId };
}

const DISTINCT = [
  "#e53935",
  "#1e88e5",
  "#43a047",
  "#fdd835",
  "#8e24aa",
  "#fb8c00",
  "#00acc1",
  "#ec407a",
  "#3f51b5",
  "#6d4c41",
];

export function importDecodedPattern(
  store: DocumentStore,
  blocks: readonly DecodedBlock[],
  options: {
    distinctColors?: boolean;
    centerInHoop?: boolean;
    discardUnusedColors?: boolean;
    groupFolderName?: string;
  } = {},
): AddStitchBlocksResult {
  let out: DecodedBlock[] = blocks.slice();
  if (options.distinctColors) {
    let k = 0;
    out = out.map((b) =>
      b.stitch_count > 0 ? { ...b, color: DISTINCT[k++ % DISTINCT.length] } : b,
    );
  }
  if (options.centerInHoop) {
    const sewn = out.filter((b) => b.stitch_count > 0);
    if (sewn.length > 0) {
      const minX = Math.min(...sewn.map((b) => b.bbox[0]));
      const minY = Math.min(...sewn.map((b) => b.bbox[1]));
      const maxX = Math.max(...sewn.map((b) => b.bbox[2]));
      const maxY = Math.max(...sewn.map((b) => b.bbox[3]));
      const cx = (minX + maxX) / 2,
        cy = (minY + maxY) / 2;
      if (Math.abs(cx) > 1e-9 || Math.abs(cy) > 1e-9) {
        out = out.map((b) => {
          const v = Float64Array.from(b.vertices);
          for (let i = 0; i + 2 < v.length; i += 3) {
            v[i] -= cx;
            v[i + 1] -= cy;
          }
          const [x0, y0, x1, y1] = b.bbox;
          return { ...b, vertices: v, bbox: [x0 - cx, y0 - cy, x1 - cx, y1 - cy] };
        });
      }
    }
  }
  return addStitchBlocks(store, out, options);
}

// ---------------------------------------------------------------------------------------------
// Picking files

const PICK_MIME: Record<string, string> = {
  svg: "image/svg+xml",
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  webp: "image/webp",
  gif: "image/gif",
  bmp: "image/bmp",
};

/** The dialog extensions of an accept text: the entries that start with a dot. */
export function acceptExtensions(accept: string): string[] {
  const out: string[] = [];
  for (const part of accept.split(",")) {
    const t = part.trim();
    if (!t.startsWith(".") || t.length < 2) continue;
    const ext = t.slice(1).toLowerCase();
    if (!out.includes(ext)) out.push(ext);
  }
  return out;
}

async function pickOnDesktop(
  accept: string,
  filterName: string,
): Promise<{ file: File; path: string } | null> {
  try {
    const extensions = acceptExtensions(accept);
    const path = await invoke<unknown>("plugin:dialog|open", {
      options: {
        multiple: false,
        directory: false,
        filters: extensions.length > 0 ? [{ name: filterName, extensions }] : [],
      },
    });
    if (typeof path !== "string" || path === "") return null;
    const raw = await invoke<unknown>("plugin:fs|read_file", { path });
    const bytes =
      raw instanceof Uint8Array
        ? raw
        : Array.isArray(raw)
          ? Uint8Array.from(raw as number[])
          : null;
    if (!bytes) return null;
    const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
    const ext = name.slice(name.lastIndexOf(".") + 1).toLowerCase();
    const file = new File([bytes as BlobPart], name, {
      type: PICK_MIME[ext] ?? "application/octet-stream",
    });
    return { file, path };
  } catch {
    return null;
  }
}

function pickOnWeb(accept: string): Promise<File | null> {
  if (typeof document === "undefined") return Promise.resolve(null);
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept;
    input.style.display = "none";
    const done = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener("change", () => done(input.files?.[0] ?? null), { once: true });
    input.addEventListener("cancel", () => done(null), { once: true });
    document.body.appendChild(input);
    input.click();
  });
}

const filterLabel = () => i18n.t("filePicker.supportedFiles");

export async function pickFiles(accept: string): Promise<File | null> {
  if (isDesktopHost()) return (await pickOnDesktop(accept, filterLabel()))?.file ?? null;
  return pickOnWeb(accept);
}

export async function readEmbroiderySidecar(
  path: string,
): Promise<{ bytes: Uint8Array; ext: string } | null> {
  try {
    const r = await invoke<{ bytes?: unknown; ext?: unknown } | null>("read_embroidery_sidecar", {
      path,
    });
    if (!r || typeof r.ext !== "string" || !Array.isArray(r.bytes)) return null;
    return { bytes: Uint8Array.from(r.bytes as number[]), ext: r.ext };
  } catch {
    return null;
  }
}

export async function pickEmbroideryFile(
  accept: string,
): Promise<{ file: File; sidecar: { bytes: Uint8Array; ext: string } | null } | null> {
  if (isDesktopHost()) {
    const picked = await pickOnDesktop(accept, filterLabel());
    if (!picked) return null;
    return { file: picked.file, sidecar: await readEmbroiderySidecar(picked.path) };
  }
  const file = await pickOnWeb(accept);
  return file ? { file, sidecar: null } : null;
}
