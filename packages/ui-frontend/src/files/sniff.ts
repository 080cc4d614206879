// What a dropped, pasted or opened file is, decided from its first bytes and its name before
// any importer runs. Classification never throws: every problem is a reason for the user.
import { i18n } from "../i18n";
import { MACHINE_FILE_EXTENSIONS } from "../platform/files";

export type DroppedFileKind =
  | { kind: "reject"; file: File; reason: string }
  | { kind: "refImage"; file: File }
  | { kind: "svg"; file: File }
  | { kind: "vemb"; file: File }
  | { kind: "embroidery"; file: File; format: string };

const PICTURE_TYPES = new Set(["image/png", "image/jpeg", "image/webp", "image/gif", "image/bmp"]);
const MACHINE = new Set<string>(MACHINE_FILE_EXTENSIONS);

export function isSvgFile(file: { name: string; type: string }): boolean {
  if (file.type === "image/svg+xml") return true;
  return file.type === "" && file.name.toLowerCase().endsWith(".svg");
}

export function isPictureFile(file: { name: string; type: string }): boolean {
  return PICTURE_TYPES.has(file.type) || isSvgFile(file);
}

/** The lower-case text after the name's last dot; null without a dot or when the dot is last. */
function extensionOf(name: string): string | null {
  const dot = name.lastIndexOf(".");
  if (dot < 0 || dot === name.length - 1) return null;
  return name.slice(dot + 1).toLowerCase();
}

function startsWith(bytes: Uint8Array, prefix: readonly number[], at = 0): boolean {
  if (bytes.length < at + prefix.length) return false;
  return prefix.every((b, i) => bytes[at + i] === b);
}

const ascii = (s: string) => Array.from(s, (c) => c.charCodeAt(0));

function rasterKind(b: Uint8Array): "PNG" | "JPEG" | "WebP" | null {
  if (startsWith(b, [137, 80, 78, 71, 13, 10, 26, 10])) return "PNG";
  if (startsWith(b, [255, 216, 255])) return "JPEG";
  if (startsWith(b, ascii("RIFF")) && startsWith(b, ascii("WEBP"), 8)) return "WebP";
  return null;
}

function looksLikeSvg(b: Uint8Array): boolean {
  let i = startsWith(b, [0xef, 0xbb, 0xbf]) ? 3 : 0;
  while (i < b.length && (b[i] === 0x20 || b[i] === 0x09 || b[i] === 0x0a || b[i] === 0x0d)) i++;
  return startsWith(b, ascii("<?xml"), i) || startsWith(b, ascii("<svg"), i);
}

function isZip(b: Uint8Array): boolean {
  return (
    b.length >= 4 &&
    b[0] === 0x50 &&
    b[1] === 0x4b &&
    [3, 5, 7].includes(b[2]) &&
    [4, 6, 8].includes(b[3])
  );
}

async function head(file: Blob, n: number): Promise<Uint8Array> {
  try {
    return new Uint8Array(await file.slice(0, n).arrayBuffer());
  } catch {
    return new Uint8Array(0);
  }
}

export async function classifyDroppedFile(file: File): Promise<DroppedFileKind> {
  const reject = (key: string, params: Record<string, string> = {}): DroppedFileKind => ({
    kind: "reject",
    file,
    reason: i18n.t(`toast.${key}`, { name: file.name, ...params }),
  });
  if (file.size === 0) return reject("fileEmpty");
  const bytes = await head(file, 64);
  const ext = extensionOf(file.name);

  const raster = rasterKind(bytes);
  if (raster) {
    if (ext !== null && (ext === "vemb" || ext === "svg" || MACHINE.has(ext)))
      return reject("fileRenamedPicture", { kind: raster, ext });
    return { kind: "refImage", file };
  }
  const svgContent = looksLikeSvg(bytes);
  if (ext === "svg" || file.type === "image/svg+xml") {
    if (svgContent) return { kind: "svg", file };
    if (ext === "svg") return reject("fileNotSvg");
  } else if (svgContent) {
    return { kind: "svg", file };
  }
  if (ext === "pdf" || ext === "ai" || startsWith(bytes, ascii("%PDF-")))
    return { kind: "svg", file };
  if (ext === "vemb") {
    if (isZip(bytes)) return { kind: "vemb", file };
    return reject("fileNotZip");
  }
  if (ext !== null && MACHINE.has(ext)) {
    if (ext === "pes" && !startsWith(bytes, ascii("#PES"))) return reject("fileNotPes");
    return { kind: "embroidery", file, format: ext };
  }
  if (file.type.startsWith("image/")) return { kind: "refImage", file };
  if (ext === null) return reject("fileNoType");
  return reject("fileUnknown");
}

interface ClipboardLike {
  items?: ArrayLike<{ kind: string; type: string; getAsFile(): File | null }> | null;
  files?: ArrayLike<File> | null;
}

/** The pasted picture: the first file item of an image type, else the first such file. */
export function pictureFromClipboardEvent(data: ClipboardLike | null | undefined): File | null {
  if (!data) return null;
  const items = data.items ? Array.from(data.items) : [];
  for (const item of items) {
    if (item.kind === "file" && item.type.startsWith("image/")) {
      const f = item.getAsFile();
      if (f) return f;
    }
  }
  const files = data.files ? Array.from(data.files) : [];
  return files.find((f) => f.type.startsWith("image/")) ?? null;
}
export const clipboardPictureFile = pictureFromClipboardEvent;
