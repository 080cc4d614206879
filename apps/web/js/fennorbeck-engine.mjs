// The engine's public interface: loads engine.js + engine.wasm and gives every export its
// public name. Arguments are converted here (array-likes to typed arrays, unsigned numbers to
// 32 bits); each raw export answers { ok, value } or { ok: false, error }, and a failure is
// thrown as the plain message string. Internal faults trap inside the module and surface as
// WebAssembly.RuntimeError; the instance must not be used after one.
import createEngineModule from "./engine.js";

// Argument kinds.
const F64 = "f64"; // Float64Array (any array-like accepted)
const U32 = "u32"; // Uint32Array (any array-like accepted)
const U8 = "u8"; // Uint8Array (any array-like accepted)
const UINT = "uint"; // unsigned 32-bit number
const ANY = "any"; // records, strings, numbers, booleans: passed through as they are

// Every public export: its arguments in order. Add one line per new export (docs/engine.md).
export const EXPORTS = {
  init: [],
  version: [],
  snapshot_engine_id: [],
  satin_grid_min_cell_mm: [],
  polygon_from_flat_arrays: [F64, F64, U32],
  decode_picture: [U8],
  parse_svg_bytes: [U8, ANY],
  parse_pdf_bytes: [U8, UINT, ANY],
  pdf_page_count: [U8],
  autodigitize_redwork_paths: [ANY, ANY],
  autodigitize_stitch_types: [ANY, ANY],
  grow_shape_into: [ANY, ANY, ANY, ANY, ANY],
  encode_pattern: [ANY, ANY, ANY],
  encode_color_sidecar: [ANY, ANY],
  encode_snapshot: [ANY],
  read_embroidery_file: [U8, ANY],
  read_embroidery_file_with_sidecar: [U8, ANY, U8, ANY],
  analyze_density: [ANY, ANY],
  generate_running_stitch: [F64, ANY],
  generate_satin: [F64, F64, ANY],
  generate_tatami_fill: [F64, F64, U32, ANY],
  generate_tatami_blend: [F64, F64, U32, ANY],
  satin_from_centerline_with_method: [F64, F64, F64, ANY, ANY, ANY, ANY],
  satin_from_centerline: [F64, F64, F64, ANY, ANY, ANY],
  boolean_op: [ANY, ANY, ANY],
  boolean_op_many: [ANY, ANY, ANY],
  simplify_shape_even_odd: [ANY],
  offset_polyline_with_corners: [F64, ANY, ANY, ANY],
  offset_bezier_path_with_corners: [F64, F64, F64, ANY, ANY, ANY],
  generate_fill_stitch: [F64, F64, U32, ANY],
  applique_cut_shape: [F64, F64, U32, ANY],
  cross_stitch_from_grid: [U32, UINT, UINT, U8, ANY],
  satin_grid: [U32, UINT, UINT, U8, ANY],
  cross_stitch_from_image: [U8, ANY],
  lettering_layout: [U8, UINT, ANY, ANY, ANY, ANY, ANY],
  lettering_face_index: [U8, UINT],
  lettering_digitize_glyph: [U8, UINT, UINT, ANY, ANY],
  shape_satin_columns: [F64, F64, F64, U32, F64, F64, ANY, F64, ANY],
  slice_shape_even_odd: [ANY, ANY],
  slice_shape_by_paths_even_odd: [ANY, ANY, ANY],
  triangulate_region: [F64, F64, U32],
  sync_all_vertices: [ANY, ANY, ANY, ANY],
  autodigitize_trace_image_to_svg: [U8, UINT, UINT, ANY],
  autodigitize_trace_mask: [U8, UINT, UINT, ANY],
  autodigitize_photostitch_plan: [U8, UINT, UINT, ANY],
  autodigitize_photostitch_reconnect: [ANY, ANY],
};

// Exports that never fail: arguments that cannot even be converted give this empty answer.
const EMPTY_ON_BAD_ARGUMENTS = {
  triangulate_region: () => new Float64Array(0),
};

const TYPED = { [F64]: Float64Array, [U32]: Uint32Array, [U8]: Uint8Array };

function convert(kind, value) {
  const Typed = TYPED[kind];
  if (Typed) {
    if (value instanceof Typed) return value;
    // A bare buffer has no length, so `from` would read it as empty and the bytes of a file
    // read with arrayBuffer() would be lost; read the buffer's contents instead.
    if (value instanceof ArrayBuffer) return new Typed(value.slice(0));
    // Array-likes (plain arrays, other typed arrays, objects with a length) are copied.
    return Typed.from(value ?? []);
  }
  if (kind === UINT) return Number(value) >>> 0;
  return value;
}

// Wraps raw export `name` of module `raw`: converts the arguments, calls it, and returns the
// value or throws the failure text. Tests bind the module's test hooks the same way.
export function bindExport(raw, name, kinds) {
  const fn = raw[name];
  return (...args) => {
    let converted;
    try {
      converted = kinds.map((kind, i) => convert(kind, args[i]));
    } catch (err) {
      // An argument that cannot become its typed array (e.g. an absurd length) is bad input.
      const empty = EMPTY_ON_BAD_ARGUMENTS[name];
      if (empty) return empty();
      throw String(err);
    }
    let reply;
    try {
      reply = fn(...converted);
    } catch (err) {
      if (err instanceof WebAssembly.RuntimeError) {
        console.error(`[engine] trap in ${name}: ${err.message}`);
        throw err;
      }
      // The glue refuses an argument of the wrong type before the engine runs.
      if (raw.BindingError && err instanceof raw.BindingError)
        throw String(err);
      // Anything else left the module mid-call (a script stack overflow, a throwing getter):
      // report it and surface it as a trap, since the instance can no longer be trusted.
      console.error(
        `[engine] internal fault in ${name}: ${err}\n${err?.stack ?? ""}`,
      );
      throw new WebAssembly.RuntimeError(`${name}: ${err}`);
    }
    if (!reply.ok) throw String(reply.error);
    return reply.value;
  };
}

async function nodeWasmBinary() {
  const isNode =
    typeof process === "object" &&
    process.versions != null &&
    process.versions.node;
  if (!isNode) return undefined;
  const fs = await import(/* @vite-ignore */ "node:fs");
  return fs.readFileSync(new URL("./engine.wasm", import.meta.url));
}

// Instantiates the raw module. Tests use it for hooks that the public interface leaves out.
export async function instantiateEngineModule(options = {}) {
  const moduleOptions = { ...options };
  if (!moduleOptions.wasmBinary && !moduleOptions.locateFile) {
    const binary = await nodeWasmBinary();
    if (binary) moduleOptions.wasmBinary = binary;
  }
  return createEngineModule(moduleOptions);
}

// Loads one engine instance (one per worker) and returns its public exports.
export async function createEngine(options = {}) {
  const raw = await instantiateEngineModule(options);
  const engine = {};
  for (const [name, kinds] of Object.entries(EXPORTS))
    engine[name] = bindExport(raw, name, kinds);
  engine.init();
  return Object.freeze(engine);
}
