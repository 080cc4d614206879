import { describe, expect, it } from "vitest";
import { SelectionHub } from "./selectionHub";

describe("SelectionHub", () => {
  it("notifies readers only when the ids or their order change", () => {
    const hub = new SelectionHub();
    let calls = 0;
    hub.subscribe(() => calls++);
    const steps: [string[], number][] = [
      [["a", "b"], 1],
      [["a", "b"], 1], // same ids: the array readers hold stays
      [["b", "a"], 2],
      [[], 3],
      [[], 3],
    ];
    for (const [ids, expected] of steps) {
      const before = hub.get();
      hub.set(ids);
      expect(calls).toBe(expected);
      if (calls === expected && before.join() === ids.join()) expect(hub.get()).toBe(before);
    }
  });
});
