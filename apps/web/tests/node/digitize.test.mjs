// Picture tracing and photo stitch on the real module: results, message texts, determinism,
// and agreement with the native engine's texts.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { wrapperUrl } from "./engine-location.mjs";

const { createEngine } = await import(wrapperUrl);
const engine = await createEngine();

function thrownBy(fn) {
  try {
    fn();
  } catch (err) {
    return err;
  }
  assert.fail("did not throw");
}

// A 24 x 16 picture: red disc on white, a blue bar; the same picture the native check draws.
function smallPicture(channels) {
  const w = 24,
    h = 16;
  const out = new Uint8Array(w * h * channels);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      let c = [255, 255, 255];
      if (Math.hypot(x + 0.5 - 7, y + 0.5 - 8) < 5) c = [220, 30, 30];
      else if (x >= 15 && x < 21 && y >= 3 && y < 13) c = [30, 60, 200];
      out.set(channels === 4 ? [...c, 255] : c, (y * w + x) * channels);
    }
  return { w, h, bytes: out };
}

const TRACE_DATA = new URL("../../../../fennorbeck-digitize/tests/trace/data/", import.meta.url);
const PHOTO_DATA = new URL("../../../../fennorbeck-digitize/tests/photostitch/data/", import.meta.url);
const SMALL_TRACE_PARAMS = '{"target_size_mm": 24}';
const SMALL_PLAN_PARAMS = '{"colors": 3, "size_mm": 24, "budget": {"Density": 2}}';

test("autodigitize_trace_image_to_svg traces regions and reports bad input", () => {
  const { w, h, bytes } = smallPicture(4);
  const svg = engine.autodigitize_trace_image_to_svg(bytes, w, h, "{}");
  assert.match(svg, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 \d+ \d+" width="100\.00mm" height="66\.70mm">/);
  assert.equal(svg.match(/<path /g).length, 2);
  assert.equal(engine.autodigitize_trace_image_to_svg(bytes, w, h, "{}"), svg);
  for (const [args, message] of [
    [[bytes, w, h, '{"n_colors": 0}'], "auto-trace parameter error: n_colors must be at least 1"],
    [[bytes, w, h, '{"seed": 1, "seed": 2}'], "invalid trace params: duplicate field `seed`"],
    [[bytes.subarray(0, 15), 2, 2, "{}"], "auto-trace input error: rgba buffer is 15 bytes, expected 16"],
    [[bytes, 0, 5, "{}"], "auto-trace input error: zero-sized image"],
  ])
    assert.equal(thrownBy(() => engine.autodigitize_trace_image_to_svg(...args)), message);
  assert.equal(thrownBy(() => engine.autodigitize_trace_image_to_svg(bytes, w, h, 5)), "paramsJson must be a string");
});

test("autodigitize_trace_mask answers rings in mask pixels", () => {
  const mask = new Uint8Array(10 * 8).fill(1);
  const regions = engine.autodigitize_trace_mask(mask, 10, 8, '{"min_px_per_mm": 0}');
  assert.equal(regions.length, 1);
  const xs = regions[0].rings[0].map((p) => p[0]);
  const ys = regions[0].rings[0].map((p) => p[1]);
  assert.deepEqual([Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)], [0, 0, 10, 8]);
  assert.deepEqual(engine.autodigitize_trace_mask(new Uint8Array(80), 10, 8, "{}"), []);
  assert.equal(thrownBy(() => engine.autodigitize_trace_mask(mask, 3, 3, "{}")), "auto-trace input error: mask is 80 bytes, expected 9");
});

test("photostitch plan and reconnect agree and fail plainly", () => {
  const { w, h, bytes } = smallPicture(3);
  const params = JSON.stringify({ colors: 3, size_mm: 24, budget: { Density: 2 } });
  const plan = engine.autodigitize_photostitch_plan(bytes, w, h, params);
  const parsed = JSON.parse(plan.plan_json);
  assert.deepEqual(Object.keys(parsed), ["tours", "palette", "points", "predicted"]);
  assert.ok(plan.blocks.length >= 1);
  for (const block of plan.blocks) {
    assert.match(block.color, /^#[0-9a-f]{6}$/);
    assert.equal(block.vertices.length % 3, 0);
    assert.equal(block.bbox.length, 4);
  }
  const again = engine.autodigitize_photostitch_reconnect(plan.plan_json, "{}");
  assert.deepEqual(
    again.map((b) => Array.from(b.vertices)),
    plan.blocks.map((b) => Array.from(b.vertices)),
  );
  for (const [fn, message] of [
    [() => engine.autodigitize_photostitch_plan(bytes, w, h, '{"budget": "Density"}'),
      'invalid photostitch params: invalid type: string "Density", expected enum Budget'],
    [() => engine.autodigitize_photostitch_plan(bytes, w, h + 1, "{}"),
      `photostitch failed: rgb buffer is ${w * h * 3} bytes, expected ${w * (h + 1) * 3} (w*h*3)`],
    [() => engine.autodigitize_photostitch_reconnect("{}", "{}"), "invalid photostitch plan: missing field `tours`"],
    [() => engine.autodigitize_photostitch_reconnect(plan.plan_json, '{"connector": 1}'),
      "invalid reconnect params: invalid type: number `1`, expected a string"],
  ])
    assert.equal(thrownBy(fn), message);
});

test("the module's texts equal the native engine's", () => {
  // The native tests check the same calls against the same files.
  const { w, h, bytes } = smallPicture(4);
  const svg = engine.autodigitize_trace_image_to_svg(bytes, w, h, SMALL_TRACE_PARAMS);
  assert.equal(svg, readFileSync(new URL("small_trace.svg", TRACE_DATA), "utf8"));
  const layers = engine.autodigitize_trace_image_to_svg(
    bytes, w, h, '{"target_size_mm": 24, "shared_borders": false}');
  assert.equal(layers, readFileSync(new URL("small_layers.svg", TRACE_DATA), "utf8"));
  const rgb = smallPicture(3);
  const plan = engine.autodigitize_photostitch_plan(rgb.bytes, rgb.w, rgb.h, SMALL_PLAN_PARAMS);
  assert.equal(plan.plan_json, readFileSync(new URL("small_plan.json", PHOTO_DATA), "utf8"));
});
