// The PDF benchmarks of bench/pdf_import.cpp through the WebAssembly engine under Node: page
// count of a 50-page vector document, its page of 2,000 filled paths, and an AES-256
// (revision 6) encrypted copy. The documents are written here the same way the native
// benchmark's test writer does.
// Usage: ENGINE_DIR=build/wasm/apps/web node bench/pdf_import.mjs
import crypto from "node:crypto";
import path from "node:path";
import { pathToFileURL } from "node:url";
import zlib from "node:zlib";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(
  pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();

const f2 = (v) => v.toFixed(2);
function blobs(count, seed) {
  let ops = "";
  for (let i = 0; i < count; i++) {
    const cx = 10 + (i % 50) * 11.5;
    const cy = 10 + Math.floor(i / 50) * 18.5;
    const r = 4 + ((i * 7 + seed) % 4);
    const k = r * 0.5523;
    ops += `${((i % 7) / 7).toFixed(3)} ${((i % 11) / 11).toFixed(3)} ${((i % 13) / 13).toFixed(3)} rg `;
    ops += `${f2(cx + r)} ${f2(cy)} m `;
    const c = (...v) => v.map(f2).join(" ") + " c ";
    ops += c(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    ops += c(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    ops += c(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    ops += c(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    ops += "h f\n";
  }
  return ops;
}

// ---- revision 6 encryption (empty user password, owner password "owner")
const sha = (alg, ...parts) => crypto.createHash(alg).update(Buffer.concat(parts)).digest();
function r6Hash(pw, salt, udata) {
  let k = sha("sha256", pw, salt, udata);
  for (let round = 0; ; round++) {
    const k1 = Buffer.concat(Array(64).fill(Buffer.concat([pw, k, udata])));
    const c = crypto.createCipheriv("aes-128-cbc", k.subarray(0, 16), k.subarray(16, 32));
    c.setAutoPadding(false);
    const e = Buffer.concat([c.update(k1), c.final()]);
    let sum = 0;
    for (let i = 0; i < 16; i++) sum += e[i];
    k = sha(["sha256", "sha384", "sha512"][sum % 3], e);
    if (round >= 63 && e[e.length - 1] <= round - 31) break;
  }
  return k.subarray(0, 32);
}
function aesNoPad(alg, key, data) {
  const c = crypto.createCipheriv(alg, key, alg.endsWith("ecb") ? null : Buffer.alloc(16));
  c.setAutoPadding(false);
  return Buffer.concat([c.update(data), c.final()]);
}
function r6Security() {
  const fileKey = Buffer.from(Array.from({ length: 32 }, (_, i) => (17 * i + 5) & 255));
  const empty = Buffer.alloc(0);
  const uvs = Buffer.from([1, 2, 3, 4, 5, 6, 7, 8]);
  const uks = Buffer.from([9, 10, 11, 12, 13, 14, 15, 16]);
  const u = Buffer.concat([r6Hash(empty, uvs, empty), uvs, uks]);
  const ue = aesNoPad("aes-256-cbc", r6Hash(empty, uks, empty), fileKey);
  const owner = Buffer.from("owner");
  const ovs = Buffer.from([21, 22, 23, 24, 25, 26, 27, 28]);
  const oks = Buffer.from([31, 32, 33, 34, 35, 36, 37, 38]);
  const o = Buffer.concat([r6Hash(owner, ovs, u), ovs, oks]);
  const oe = aesNoPad("aes-256-cbc", r6Hash(owner, oks, u), fileKey);
  const p = -3904;
  const perms = Buffer.alloc(16);
  perms.writeInt32LE(p, 0);
  perms.fill(0xff, 4, 8);
  perms.write("Tadb", 8, "latin1");
  const hex = (b) => `<${b.toString("hex")}>`;
  const dict =
    `<< /Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /CFM /AESV3 /Length 32 >> >> ` +
    `/StmF /StdCF /StrF /StdCF /O ${hex(o)} /U ${hex(u)} /OE ${hex(oe)} /UE ${hex(ue)} ` +
    `/P ${p} /Perms ${hex(aesNoPad("aes-256-ecb", fileKey, perms))} >>`;
  const encrypt = (data, num) => {
    const iv = Buffer.from(Array.from({ length: 16 }, (_, i) => (num * 31 + i * 7) & 255));
    const c = crypto.createCipheriv("aes-256-cbc", fileKey, iv);
    return Buffer.concat([iv, c.update(data), c.final()]);
  };
  return { dict, encrypt };
}

function documentBytes(encrypted) {
  const sec = encrypted ? r6Security() : null;
  const objects = []; // [dictText, streamBuffer | null]
  const add = (body, stream = null) => objects.push([body, stream]) && objects.length;
  const pagesNum = add("");
  const kids = [];
  for (let p = 0; p < 50; p++) {
    const content = add("/Filter /FlateDecode", zlib.deflateSync(blobs(p === 0 ? 2000 : 100, p)));
    kids.push(add(`<< /Type /Page /Parent ${pagesNum} 0 R /MediaBox [0 0 612 792] /Contents ${content} 0 R >>`));
  }
  objects[pagesNum - 1][0] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] /Count 50 >>`;
  const root = add(`<< /Type /Catalog /Pages ${pagesNum} 0 R >>`);
  const encryptNum = sec ? add(sec.dict) : 0;
  const parts = [Buffer.from("%PDF-1.7\n")];
  let size = parts[0].length;
  const push = (b) => {
    const buf = typeof b === "string" ? Buffer.from(b, "latin1") : b;
    parts.push(buf);
    size += buf.length;
  };
  const offsets = [];
  objects.forEach(([body, stream], i) => {
    offsets.push(size);
    if (stream) {
      const data = sec ? sec.encrypt(stream, i + 1) : stream;
      push(`${i + 1} 0 obj\n<< ${body} /Length ${data.length} >>\nstream\n`);
      push(data);
      push("\nendstream\nendobj\n");
    } else {
      push(`${i + 1} 0 obj\n${body}\nendobj\n`);
    }
  });
  const xref = size;
  push(`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`);
  for (const off of offsets) push(`${String(off).padStart(10, "0")} 00000 n \n`);
  const id = "<30313233343536373839616263646566>";
  push(
    `trailer\n<< /Size ${objects.length + 1} /Root ${root} 0 R /ID [${id} ${id}]` +
      (sec ? ` /Encrypt ${encryptNum} 0 R` : "") +
      ` >>\nstartxref\n${xref}\n%%EOF\n`,
  );
  return new Uint8Array(Buffer.concat(parts));
}

function time(name, fn, minMs = 1000) {
  fn(); // warm up
  let runs = 0;
  const start = performance.now();
  let elapsed = 0;
  do {
    fn();
    runs++;
    elapsed = performance.now() - start;
  } while (elapsed < minMs);
  const ms = elapsed / runs;
  console.log(`${name.padEnd(40)} ${ms.toFixed(3)} ms  (${runs} runs)`);
  return ms;
}

const plain = documentBytes(false);
const aes = documentBytes(true);
if (engine.pdf_page_count(plain) !== 50 || engine.pdf_page_count(aes) !== 50) throw new Error("bad input");
if (engine.parse_pdf_bytes(aes, 0, false).paths.length !== 2000) throw new Error("bad encrypted input");
time("wasm pdf_page_count 50 pages", () => engine.pdf_page_count(plain));
time("wasm parse_pdf_bytes 2000 paths", () => engine.parse_pdf_bytes(plain, 0, false));
time("wasm parse_pdf_bytes 2000 paths AES-256", () => engine.parse_pdf_bytes(aes, 0, false));
// The two alternately, so the ratio is measured under the same machine load.
let plainMs = 0;
let aesMs = 0;
for (let i = 0; i < 60; i++) {
  const t0 = performance.now();
  engine.parse_pdf_bytes(plain, 0, false);
  const t1 = performance.now();
  engine.parse_pdf_bytes(aes, 0, false);
  plainMs += t1 - t0;
  aesMs += performance.now() - t1;
}
console.log(`AES-256 copy / plain, alternating: ${(aesMs / plainMs).toFixed(2)}`);
