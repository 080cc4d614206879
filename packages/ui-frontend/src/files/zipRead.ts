// A bounded ZIP reader for archives that come from outside (project files from disk, links
// or the cloud). The central directory is read first, so the entry count and the declared
// sizes are refused before anything is inflated; each entry then inflates into a buffer of
// its declared size and fails when the data would run past it.
import { inflateSync } from "fflate";
import { WordedError } from "../i18n/wordedError";

export const MAX_ARCHIVE_ENTRIES = 10_000;
export const MAX_ARCHIVE_UNPACKED = 1024 * 1024 * 1024;

const tooManyEntries = () =>
  new WordedError(
    "app.projectTooManyFiles",
    "Not a Fennorbeck project (the archive holds more than {{limit}} files).",
    { limit: MAX_ARCHIVE_ENTRIES },
  );
const tooLarge = () =>
  new WordedError(
    "app.projectTooLarge",
    "This project unpacks to more than 1 GiB and cannot be opened.",
  );
const notAZip = () =>
  new WordedError(
    "app.projectNotZip",
    "Not a Fennorbeck project (the file is not a readable ZIP archive).",
  );
const damaged = (name: string) =>
  new WordedError(
    "app.projectDamagedEntry",
    'This project is damaged (the entry "{{name}}" cannot be read).',
    { name },
  );

export interface ZipEntry {
  name: string;
  method: number;
  compressedSize: number;
  size: number;
  /** Offset of the entry's local header. */
  offset: number;
}

const u16 = (b: Uint8Array, o: number) => b[o] | (b[o + 1] << 8);
const u32 = (b: Uint8Array, o: number) =>
  (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16)) + b[o + 3] * 0x1000000;

const utf8 = new TextDecoder("utf-8", { fatal: false });

/** Lists the entries of the central directory; throws for anything that is not a sound ZIP. */
export function listZipEntries(bytes: Uint8Array): ZipEntry[] {
  const n = bytes.length;
  if (n < 22) throw notAZip();
  // The end record sits within the last 22 + 65535 bytes (its comment is at most that long).
  let end = -1;
  for (let e = n - 22; e >= 0 && n - e <= 22 + 0xffff; e--) {
    if (u32(bytes, e) === 0x06054b50) {
      end = e;
      break;
    }
  }
  if (end < 0) throw notAZip();
  const count = u16(bytes, end + 10);
  let offset = u32(bytes, end + 16);
  // A ZIP64 archive marks its count or offset with all ones; ours never need it.
  if (count === 0xffff || offset === 0xffffffff) throw tooManyEntries();
  if (count > MAX_ARCHIVE_ENTRIES) throw tooManyEntries();
  const entries: ZipEntry[] = [];
  let total = 0;
  for (let i = 0; i < count; i++) {
    if (offset + 46 > n || u32(bytes, offset) !== 0x02014b50) throw notAZip();
    const method = u16(bytes, offset + 10);
    const compressedSize = u32(bytes, offset + 20);
    const size = u32(bytes, offset + 24);
    const nameLen = u16(bytes, offset + 28);
    const extraLen = u16(bytes, offset + 30);
    const commentLen = u16(bytes, offset + 32);
    const local = u32(bytes, offset + 42);
    if (offset + 46 + nameLen > n) throw notAZip();
    const name = utf8.decode(bytes.subarray(offset + 46, offset + 46 + nameLen));
    total += size;
    if (total > MAX_ARCHIVE_UNPACKED) throw tooLarge();
    entries.push({ name, method, compressedSize, size, offset: local });
    offset += 46 + nameLen + extraLen + commentLen;
  }
  return entries;
}

/** The bytes of one entry, never larger than it declares. */
export function readZipEntry(bytes: Uint8Array, entry: ZipEntry): Uint8Array {
  const o = entry.offset;
  if (o + 30 > bytes.length || u32(bytes, o) !== 0x04034b50) throw damaged(entry.name);
  const start = o + 30 + u16(bytes, o + 26) + u16(bytes, o + 28);
  const stop = start + entry.compressedSize;
  if (stop > bytes.length) throw damaged(entry.name);
  const data = bytes.subarray(start, stop);
  if (entry.method === 0) {
    if (entry.compressedSize !== entry.size) throw damaged(entry.name);
    return data.slice();
  }
  if (entry.method !== 8) throw damaged(entry.name);
  // DEFLATE cannot expand by more than about 1032 times; a larger claim is a lie.
  if (entry.size > entry.compressedSize * 1032 + 64) throw damaged(entry.name);
  // One spare byte shows an entry that inflates past its declared size.
  let out: Uint8Array;
  try {
    out = inflateSync(data, { out: new Uint8Array(entry.size + 1) });
  } catch {
    throw damaged(entry.name);
  }
  if (out.length !== entry.size) throw damaged(entry.name);
  return out;
}
