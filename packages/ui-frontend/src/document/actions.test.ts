import { describe, expect, it } from "vitest";
import { ACTION_TYPES, createAction, validateActionRecord } from "./actions";
import { square } from "./testFixtures";

const record = (type: string, payload: unknown, extra: Record<string, unknown> = {}) => ({
  id: "r1",
  type,
  schemaVersion: 1,
  timestamp: 12,
  payload,
  ...extra,
});

describe("action records", () => {
  it("knows the 67 types", () => {
    expect(ACTION_TYPES).toHaveLength(67);
  });

  it("createAction fills id, version and timestamp unless given", () => {
    const a = createAction("design.set_title", { title: "T" });
    expect(a.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(a.schemaVersion).toBe(1);
    expect(typeof a.timestamp).toBe("number");
    const b = createAction(
      "design.set_title",
      { title: "T" },
      { id: "x", schemaVersion: 2, timestamp: 5 },
    );
    expect(b).toEqual({
      id: "x",
      type: "design.set_title",
      schemaVersion: 2,
      timestamp: 5,
      payload: { title: "T" },
    });
  });

  it.each([
    ["a non-object", 42, "action must be an object"],
    ["null", null, "action must be an object"],
    ["an array", [], "action must be an object"],
    ["an unknown type", record("vector.explode", {}), "unknown action kind: vector.explode"],
    ["a missing type", { id: "x", payload: {} }, "unknown action kind: undefined"],
    [
      "a non-text id",
      record("design.set_title", { title: "x" }, { id: 7 }),
      "action id must be a string",
    ],
    [
      "a text timestamp",
      record("design.set_title", { title: "x" }, { timestamp: "now" }),
      "action timestamp must be a number",
    ],
    ["a wrong payload field", record("design.set_title", { title: 3 }), "title"],
    ["a missing payload", record("guide.delete", undefined), "Required"],
    [
      "an out-of-range vertex type",
      record("block.update_vertex_type", { id: "k", index: 0, type: 3 }),
      "type",
    ],
    [
      "an unknown enumeration",
      record("connection.set_override", { key: "a|b", type: "glue" }),
      "type",
    ],
    [
      "an unknown parametric kind",
      record("vector.update_shape", {
        id: "a",
        shape: { contours: [], parametric: { kind: "blob" } },
      }),
      "kind",
    ],
    [
      "result lists of different lengths",
      record("vector.boolean_op", {
        ids: ["a", "b"],
        operation: "union",
        resultPaths: [square("p")],
        resultIds: ["p", "q"],
        resultColors: ["#000000"],
        resultColorNames: ["x"],
        resultFillParamsArray: [{ fillType: "tatami" }],
      }),
      "resultIds / resultColors / resultColorNames / resultFillParamsArray must all match resultPaths length",
    ],
    [
      "custom names of a different length",
      record("vector.split", {
        id: "a",
        resultPaths: [square("p")],
        resultIds: ["p"],
        resultColors: ["#000000"],
        resultColorNames: ["x"],
        resultFillParamsArray: [{ fillType: "tatami" }],
        resultCustomNames: [],
      }),
      "resultIds / resultColors / resultColorNames / resultFillParamsArray (and resultCustomNames when present) must all match resultPaths length",
    ],
  ])("refuses %s", (_, raw, message) => {
    expect(() => validateActionRecord(raw)).toThrow(message);
  });

  it("maps renamed folder types and drops unknown payload fields but keeps nested ones", () => {
    const a = validateActionRecord(
      record("folder.rename", { id: "scene-1", name: "N", extra: true }),
    );
    expect(a.type).toBe("scene.rename");
    expect(a.payload).toEqual({ id: "scene-1", name: "N" });
    const shape = {
      contours: [{ id: "c", closed: false, points: [{ x: 0, y: 0, future: 1 }] }],
      parametric: { kind: "heart", cx: 0, cy: 0, size: 3, tilt: 2 },
    };
    const v = validateActionRecord(record("vector.update_shape", { id: "a", shape }));
    expect(v.payload).toEqual({ id: "a", shape });
  });

  it.each([
    [{ kind: "agent", surface: "chat", conversationId: "c1", turnId: "t1" }, true],
    [{ kind: "agent", surface: "chat", conversationId: "c1", turnId: "t1", extra: 1 }, false],
    [{ kind: "agent", surface: "x".repeat(17), conversationId: "c1", turnId: "t1" }, false],
    [{ kind: "human", surface: "chat", conversationId: "c1", turnId: "t1" }, false],
    ["agent", false],
  ])("keeps an author only when it matches exactly: %o", (author, kept) => {
    const a = validateActionRecord(record("design.set_title", { title: "x" }, { author }));
    expect(a.author !== undefined).toBe(kept);
  });
});
