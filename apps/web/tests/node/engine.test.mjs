// The engine module as script sees it: names, thrown strings, record decoding over real script
// values, result objects and buffers, faults, and loading in a worker thread.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Worker } from "node:worker_threads";
import {
  engine,
  raw,
  bindExport,
  EXPORTS,
  thrownBy,
  hook,
  instantiateEngineModule,
} from "./preamble.mjs";
import { PNG_1X1 } from "./fixtures.mjs";


test("housekeeping exports answer their constants", () => {
  assert.equal(engine.version(), "0.0.0");
  assert.equal(engine.snapshot_engine_id(), "fennorbeck-stitch-engine 0.1.0");
  assert.equal(engine.satin_grid_min_cell_mm(), 1.0);
  assert.equal(engine.init(), undefined);
  // Test hooks are not part of the public interface.
  assert.deepEqual(Object.keys(engine).sort(), Object.keys(EXPORTS).sort());
  assert.ok(Object.keys(engine).every((name) => !name.startsWith("__")));
});

test("failures are thrown as plain strings with the exact texts", () => {
  const cases = [
    [
      () => engine.polygon_from_flat_arrays([0, 0, 1, 0, 1], [], []),
      "exterior must have even length (x, y pairs)",
    ],
    [
      () => engine.polygon_from_flat_arrays([0, 0, 1, 0], [], []),
      "polygon needs at least 3 points",
    ],
    [
      () => engine.polygon_from_flat_arrays([0, 0, 1, 0, 1, 1], [0, 0, 1], []),
      "holes_flat must have even length (x, y pairs)",
    ],
    [
      () =>
        engine.polygon_from_flat_arrays(
          [0, 0, 1, 0, 1, 1],
          new Array(8).fill(0),
          [3],
        ),
      "hole_lengths sum (6) does not match holes_flat length (8)",
    ],
    [
      () => engine.decode_picture(Buffer.from("GIF89a")),
      "invalid input: not a PNG or JPEG picture",
    ],
    [
      () => engine.decode_picture(new Uint8Array(26 * 1024 * 1024)),
      "invalid input: picture is 27262976 bytes, over the 25 MB limit",
    ],
    [
      () => hook("__decode_record", "running", { stitchLengthMm: 2 }, ""),
      "Error: missing field `beanRepeats`",
    ],
    [
      () =>
        hook(
          "__decode_record",
          "shape",
          { contours: [{ id: "c", points: [] }] },
          "shape A",
        ),
      "shape A: Error: missing field `closed`",
    ],
    [
      () =>
        hook(
          "__decode_record",
          "tatami",
          { angleDeg: 0, rowSpacingMm: 1, entryPoint: new Float64Array(3) },
          "",
        ),
      "Error: invalid length 3, expected a point [x, y]",
    ],
    [
      () =>
        hook(
          "__decode_record",
          "blocks",
          [
            {
              color: "#000000",
              vertices: [],
              transform: [1, 0, 0, 1, 0],
              id: "x",
            },
          ],
          "blocks",
        ),
      "blocks: Error: invalid length 5, expected an array of 6 numbers",
    ],
    [
      () =>
        hook(
          "__decode_record",
          "blocks",
          [
            {
              color: "#000000",
              vertices: [0, "1", 2],
              transform: [1, 0, 0, 1, 0, 0],
            },
          ],
          "",
        ),
      'Error: invalid type: string "1", expected a number',
    ],
    [
      () =>
        hook(
          "__decode_record",
          "blocks",
          [
            {
              color: "#000000",
              vertices: new Array(2 ** 28),
              transform: [1, 0, 0, 1, 0, 0],
            },
          ],
          "",
        ),
      "Error: invalid length 268435456, expected at most 134217728 elements",
    ],
    [
      () => hook("__decode_record", "running", [], ""),
      "Error: invalid type: array, expected struct WireRunningConfig",
    ],
    [
      () => hook("__decode_record", "running", () => 1, ""),
      "Error: invalid type: unsupported value, expected struct WireRunningConfig",
    ],
    [
      () => hook("__read_seed", 2n ** 64n),
      "Error: invalid value: BigInt `18446744073709551616`, expected a seed within the 64-bit range",
    ],
    [
      () => hook("__read_seed", -(2n ** 63n) - 1n),
      "Error: invalid value: BigInt `-9223372036854775809`, expected a seed within the 64-bit range",
    ],
    [
      () => hook("__read_seed", -1n),
      "Error: invalid value: BigInt `-1`, expected a non-negative integer seed (safe integer or BigInt)",
    ],
    [
      () => hook("__read_seed", 2 ** 53),
      "Error: invalid value: number `9007199254740992`, expected a non-negative integer seed (safe integer or BigInt)",
    ],
  ];
  for (const [fn, message] of cases) {
    const err = thrownBy(fn);
    assert.equal(typeof err, "string", message);
    assert.equal(err, message);
  }
});

test("records decode from script values: undefined, null and typed arrays", () => {
  hook(
    "__decode_record",
    "running",
    {
      stitchLengthMm: 2,
      beanRepeats: 2,
      motif: undefined,
      sculpture: null,
      debug: {},
    },
    "",
  );
  hook(
    "__decode_record",
    "tatami",
    {
      angleDeg: 0,
      rowSpacingMm: 1,
      entryPoint: null,
      staggerOffsets: new Float32Array([0.5, 0.25]),
    },
    "",
  );
  hook(
    "__decode_record",
    "blocks",
    [
      {
        color: "#000000",
        vertices: new Float64Array([0, 0, 1]),
        transform: [1, 0, 0, 1, 0, 0],
      },
    ],
    "",
  );
  assert.equal(hook("__read_seed", 2n ** 64n - 1n), "18446744073709551615");
  assert.equal(hook("__read_seed", 12345), "12345");
  // A Map reads like an object whose keys are its keys' text.
  hook(
    "__decode_record",
    "running",
    new Map([
      ["stitchLengthMm", 2],
      ["beanRepeats", 0],
      [7, "ignored"],
    ]),
    "",
  );
  assert.equal(
    thrownBy(() =>
      hook("__decode_record", "running", new Map([["stitchLengthMm", 2]]), ""),
    ),
    "Error: missing field `beanRepeats`",
  );
});

test("shape results leave absent optional fields out", () => {
  const shapes = [
    {
      contours: [
        {
          id: "c1",
          points: [
            { x: 0, y: 0 },
            { x: 10, y: 0, handleIn: { x: 8, y: -1 }, nodeType: "smooth" },
            { x: 10, y: 5, handleOut: { x: 9, y: 7 }, handleIn: null },
          ],
          closed: true,
        },
      ],
      parametric: { kind: "rectangle", x: 0, y: 0, width: 10, height: 5 },
    },
    { contours: [], parametric: undefined },
  ];
  const out = hook("__roundtrip_shapes", shapes);
  const [p0, p1, p2] = out[0].contours[0].points;
  assert.equal("handleIn" in p0, false);
  assert.equal("handleOut" in p0, false);
  assert.equal("nodeType" in p0, false);
  assert.deepEqual(p1, {
    x: 10,
    y: 0,
    handleIn: { x: 8, y: -1 },
    nodeType: "smooth",
  });
  assert.deepEqual(p2, { x: 10, y: 5, handleOut: { x: 9, y: 7 } });
  assert.deepEqual(out[0].parametric, shapes[0].parametric);
  assert.equal("parametric" in out[1], false);
});

test("array-likes are accepted and result buffers are transferable copies", () => {
  const region = engine.polygon_from_flat_arrays(
    { length: 6, 0: 0, 1: 0, 2: 1, 3: 0, 4: 1, 5: 1 },
    [],
    new Uint8Array(0),
  );
  assert.deepEqual(Array.from(region.exterior), [0, 0, 1, 0, 1, 1]);

  const picture = engine.decode_picture(Array.from(PNG_1X1));
  assert.equal(picture.width, 1);
  assert.equal(picture.height, 1);
  assert.ok(picture.rgba instanceof Uint8Array);
  assert.deepEqual(Array.from(picture.rgba), [255, 128, 0, 64]);
  // A bare ArrayBuffer (what a file's arrayBuffer() gives) is read as its bytes, not as empty.
  assert.deepEqual(
    Array.from(engine.decode_picture(PNG_1X1.slice().buffer).rgba),
    [255, 128, 0, 64],
  );
  assert.equal(
    thrownBy(() =>
      engine.polygon_from_flat_arrays(new ArrayBuffer(12), [], []),
    ),
    "RangeError: byte length of Float64Array should be a multiple of 8",
  );
  // The result owns its buffer: not a view of the module's memory.
  assert.equal(picture.rgba.byteOffset, 0);
  assert.equal(picture.rgba.buffer.byteLength, 4);
  assert.notEqual(picture.rgba.buffer, raw.HEAPU8.buffer);
  const moved = structuredClone(picture.rgba, {
    transfer: [picture.rgba.buffer],
  });
  assert.deepEqual(Array.from(moved), [255, 128, 0, 64]);
  assert.equal(picture.rgba.byteLength, 0);
});

test("an internal fault traps as a WebAssembly.RuntimeError after logging", async () => {
  const faulty = await instantiateEngineModule();
  const logged = [];
  const original = console.error;
  console.error = (...args) => logged.push(args.join(" "));
  try {
    assert.throws(
      () => faulty.__force_internal_fault(),
      WebAssembly.RuntimeError,
    );
  } finally {
    console.error = original;
  }
  assert.match(
    logged.join("\n"),
    /\[engine\] internal fault: forced internal fault/,
  );
});

test("arguments the glue cannot take are plain-string failures; escapes mid-call are faults", async () => {
  const bad = [
    [
      () => engine.polygon_from_flat_arrays({ length: 1e12 }, [], []),
      /^RangeError: /,
    ],
    [() => hook("__decode_record", 5, {}, ""), /^BindingError: /],
  ];
  for (const [fn, pattern] of bad) {
    const err = thrownBy(fn);
    assert.equal(typeof err, "string");
    assert.match(err, pattern);
  }

  const faulty = await instantiateEngineModule();
  const throwing = {
    beanRepeats: 1,
    get stitchLengthMm() {
      throw new TypeError("getter failed");
    },
  };
  const original = console.error;
  const logged = [];
  console.error = (...args) => logged.push(args.join(" "));
  try {
    assert.throws(
      () =>
        bindExport(faulty, "__decode_record", ["any", "any", "any"])(
          "running",
          throwing,
          "",
        ),
      WebAssembly.RuntimeError,
    );
  } finally {
    console.error = original;
  }
  assert.match(
    logged.join("\n"),
    /internal fault in __decode_record: TypeError: getter failed/,
  );
});

test("overflowing the module's stack traps instead of escaping as a RangeError", async () => {
  const faulty = await instantiateEngineModule();
  const recurse = bindExport(faulty, "__force_stack_overflow", ["any"]);
  const original = console.error;
  console.error = () => {};
  try {
    assert.equal(recurse(10), recurse(10));
    assert.throws(() => recurse(100000), WebAssembly.RuntimeError);
  } finally {
    console.error = original;
  }
});

test("the module loads and answers in a worker thread", async () => {
  const worker = new Worker(new URL("./engine-worker.mjs", import.meta.url));
  const reply = await new Promise((resolve, reject) => {
    worker.once("message", resolve);
    worker.once("error", reject);
  });
  await worker.terminate();
  assert.equal(reply.version, "0.0.0");
  assert.equal(reply.failure, "polygon needs at least 3 points");
  assert.deepEqual(Array.from(reply.picture.rgba), [255, 128, 0, 64]);
});
