// The path operations on the real engine module, through the pool as the app calls it.
import { afterAll, beforeAll, expect, test } from "vitest";
import { DocumentStore, type ObjectShape } from "../../document";
import { square, vectorAdd } from "../../document/testFixtures";
import {
  configureStitchPool,
  requestBooleanOp,
  requestBooleanOpMany,
  requestSliceShape,
  requestSliceShapeByPaths,
  shutdownStitchPool,
} from "../../engine/stitchPool";
import { NodeStitchWorker } from "../../engine/testing/nodeWorkerAdapter";
import { shapeArea } from "../nodes/geometry";
import { booleanOpSelection } from "./booleans";
import { errorText, type GeometryPlatform } from "./common";
import { splitObjectsByPaths } from "./cut";

beforeAll(() => configureStitchPool({ Worker: NodeStitchWorker as never, processorCount: 2 }));
afterAll(() => shutdownStitchPool());

const platform: GeometryPlatform = {
  booleanOp: requestBooleanOp,
  booleanOpMany: requestBooleanOpMany,
  sliceShape: requestSliceShape,
  sliceShapeByPaths: requestSliceShapeByPaths as GeometryPlatform["sliceShapeByPaths"],
};

function design(...shapes: [string, ObjectShape][]) {
  const store = new DocumentStore();
  for (const [id, s] of shapes) store.dispatch(vectorAdd(id, "#303231", s));
  return store;
}
const areas = (store: DocumentStore) =>
  store
    .getSnapshot()
    .vectorObjects.map((v) => shapeArea(v.shape))
    .sort((a, b) => a - b);

test.each([
  ["union", 600],
  ["intersection", 200],
] as const)("%s of two offset 20 mm squares", async (op, area) => {
  const store = design(["a", square("a", 0, 0, 20)], ["b", square("b", 10, 0, 20)]);
  expect(await booleanOpSelection({ store, platform }, ["a", "b"], op)).toBe(true);
  const got = areas(store);
  expect(got).toHaveLength(1);
  expect(Math.abs(got[0] - area) / area).toBeLessThan(0.005);
});

test("a knife line across a 20 mm square at x = 5 gives pieces of 100 and 300 mm²", async () => {
  const store = design(["a", square("a", 0, 0, 20)]);
  const ids = await splitObjectsByPaths({ store, platform }, ["a"], {
    points: [
      { x: 5, y: -3 },
      { x: 5, y: 23 },
    ],
    closed: false,
  });
  expect(ids).toHaveLength(2);
  const got = areas(store);
  expect(got[0]).toBeCloseTo(100, 3);
  expect(got[1]).toBeCloseTo(300, 3);
});

test("an engine refusal reaches onError and leaves the design as it was", async () => {
  const store = design(["a", square("a", 0, 0, 20)], ["b", square("b", 10, 0, 20)]);
  const errors: unknown[] = [];
  const cursor = store.getCursor();
  await booleanOpSelection(
    {
      store,
      platform: { ...platform, booleanOpMany: (s, _op, w) => requestBooleanOpMany(s, "Union", w) },
      onError: (_, e) => errors.push(e),
    },
    ["a", "b"],
    "union",
  );
  expect(errorText(errors[0])).toBe("boolean_op_many: unsupported op: Union");
  expect(store.getCursor()).toBe(cursor);
});
