// The face index of DejaVu Sans and the tatami records of A-Z, a-z, 0-9 through the WebAssembly
// engine under Node, the module side of bench/lettering_satin.cpp.
// Target: at most 3 times the native figure (native target 15 ms for the face index).
// Usage: ENGINE_DIR=build/wasm/apps/web node bench/lettering_satin.mjs
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { time } from "./timing.mjs";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(
  pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();
const font = fs.readFileSync(
  new URL("../fennorbeck-lettering/fuzz/corpus/font_layout/dejavu-sans.ttf", import.meta.url),
);

time("wasm lettering_face_index DejaVu Sans", () => engine.lettering_face_index(font, 0));

const index = JSON.parse(engine.lettering_face_index(font, 0));
const wanted = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const gids = [...wanted].map((ch) => index.glyphs.find((g) => g.chars?.includes(ch)).gid);
time("wasm lettering_digitize_glyph tatami x62", () => {
  for (const gid of gids) engine.lettering_digitize_glyph(font, 0, gid, "tatami", 0.75);
});
