// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { DocumentStore } from "../../document/store";
import { designOf, stitchBlock } from "../../document/testFixtures";
import type { EngineAnalysis } from "./report";
import { useDesignAnalysis } from "./useDesignAnalysis";

function engineResult(verdict: "Pass" | "Warn" | "Fail"): EngineAnalysis {
  return {
    report: {
      verdict,
      thresholds: {
        coverage_warn: 4,
        coverage_crit: 6,
        coverage_floor: 0.5,
        penetration_warn: 12,
        penetration_crit: 18,
      },
      hotspots: [],
    } as unknown as EngineAnalysis["report"],
    hotspotObjects: [],
    threads: [],
    format: "dst",
  };
}

/** A platform whose analyses finish when the test says so, in any order. */
function deferredPlatform() {
  const pending: { fabric: string; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] =
    [];
  return {
    pending,
    platform: {
      analyzeDensity: (_b: unknown, o?: Record<string, unknown>) =>
        new Promise((resolve, reject) =>
          pending.push({ fabric: String(o?.fabric), resolve, reject }),
        ),
    },
  };
}

function setup() {
  const store = new DocumentStore({
    genesis: designOf({ blocks: [stitchBlock("b", [0, 0, 1, 1, 1, 1])] }),
  });
  const d = deferredPlatform();
  const hook = renderHook(() =>
    useDesignAnalysis({
      store,
      enabled: true,
      platform: d.platform,
      buildBlocks: async () => [
        {
          id: "b",
          color: "#000000",
          vertices: new Float64Array([0, 0, 1, 1, 1, 1]),
          transform: [1, 0, 0, 1, 0, 0],
        },
      ],
      locate: () => {},
      hoop: null,
    }),
  );
  return { ...d, hook, store };
}

describe("design analysis state", () => {
  it("drops a run superseded by a newer one and caches results by fabric", async () => {
    const { pending, hook } = setup();
    act(() => hook.result.current.run());
    await waitFor(() => expect(pending).toHaveLength(1));
    // A first result exists only after this run; switch fabric while it is still running.
    await act(async () => pending[0]!.resolve(engineResult("Pass")));
    await waitFor(() => expect(hook.result.current.status).toBe("ready"));
    act(() => hook.result.current.setFabric("delicate"));
    await waitFor(() => expect(pending).toHaveLength(2));
    act(() => hook.result.current.setFabric("stable"));
    await waitFor(() => expect(pending).toHaveLength(3));
    // The stable run ends first; the delicate one, superseded, ends later and is dropped.
    await act(async () => pending[2]!.resolve(engineResult("Fail")));
    await act(async () => pending[1]!.resolve(engineResult("Warn")));
    await waitFor(() => expect(hook.result.current.result?.analysis.report.verdict).toBe("Fail"));
    expect(hook.result.current.fabric).toBe("stable");
    // Back to the first fabric: served from the cache without a new engine call.
    act(() => hook.result.current.setFabric("standard"));
    await waitFor(() => expect(hook.result.current.result?.analysis.report.verdict).toBe("Pass"));
    expect(pending).toHaveLength(3);
  });

  it("an engine failure is an error state with its message and is not cached", async () => {
    const { pending, hook } = setup();
    act(() => hook.result.current.run());
    await waitFor(() => expect(pending).toHaveLength(1));
    await act(async () => pending[0]!.reject("grid too large"));
    await waitFor(() => expect(hook.result.current.status).toBe("error"));
    expect(hook.result.current.error).toBe("grid too large");
    act(() => hook.result.current.run());
    await waitFor(() => expect(pending).toHaveLength(2));
  });
});
