import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { DeviceLossRetries, throttleTrailing } from "./viewportTiming";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => vi.useRealTimers());

describe("pixel resize throttle", () => {
  // Each case: request times (ms from the start); expected times at which the resize applied.
  it.each([
    { name: "a lone resize applies at once", requests: [0], applied: [0] },
    {
      name: "a burst collapses into one trailing resize",
      requests: [0, 10, 30, 50],
      applied: [0, 80],
    },
    {
      name: "resizes 80 ms apart each apply at once",
      requests: [0, 80, 160],
      applied: [0, 80, 160],
    },
    {
      name: "a drag keeps a steady 80 ms pace",
      requests: [0, 30, 60, 90, 120, 150, 180],
      applied: [0, 80, 160, 240],
    },
    {
      name: "after a quiet spell the next resize is immediate",
      requests: [0, 20, 500],
      applied: [0, 80, 500],
    },
  ])("$name", ({ requests, applied }) => {
    const start = Date.now();
    const at: number[] = [];
    // The apply stands in for the renderer's resize: record when it ran.
    const t = throttleTrailing(
      () => at.push(Date.now() - start),
      80,
      () => Date.now(),
    );
    let elapsed = 0;
    for (const r of requests) {
      vi.advanceTimersByTime(r - elapsed); // fires any trailing resize due meanwhile
      elapsed = r;
      t.request();
    }
    vi.advanceTimersByTime(1000);
    expect(at).toEqual(applied);
  });

  it("cancel drops the pending trailing resize", () => {
    const apply = vi.fn();
    const t = throttleTrailing(apply, 80, () => Date.now());
    t.request();
    vi.advanceTimersByTime(10);
    t.request();
    t.cancel();
    vi.advanceTimersByTime(1000);
    expect(apply).toHaveBeenCalledTimes(1);
  });
});

describe("device-loss retries", () => {
  it("restarts after a delay, ignores losses while one waits and gives up after three", () => {
    const r = new DeviceLossRetries(3, 1000);
    const restart = vi.fn();
    const outcomes: string[] = [];
    for (let i = 0; i < 3; i++) {
      outcomes.push(r.lost(restart));
      outcomes.push(r.lost(restart)); // a second report of the same loss
      vi.advanceTimersByTime(999);
      expect(restart).toHaveBeenCalledTimes(i);
      vi.advanceTimersByTime(1);
      expect(restart).toHaveBeenCalledTimes(i + 1);
    }
    // The count survives the restarted sessions: the fourth loss is final.
    outcomes.push(r.lost(restart));
    vi.advanceTimersByTime(5000);
    expect(outcomes).toEqual([
      "retrying",
      "waiting",
      "retrying",
      "waiting",
      "retrying",
      "waiting",
      "give-up",
    ]);
    expect(restart).toHaveBeenCalledTimes(3);
  });

  it("a session ended while a restart waits does not deafen later losses", () => {
    const r = new DeviceLossRetries(3, 1000);
    const restart = vi.fn();
    expect(r.lost(restart)).toBe("retrying");
    r.cancel();
    vi.advanceTimersByTime(2000);
    expect(restart).not.toHaveBeenCalled();
    expect(r.lost(restart)).toBe("retrying");
    vi.advanceTimersByTime(1000);
    expect(restart).toHaveBeenCalledTimes(1);
  });
});
