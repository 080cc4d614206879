// @vitest-environment jsdom
import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { REALISTIC_NOTICE_MS, RealisticNotice, useRealisticNotice } from "./RealisticNotice";

afterEach(() => vi.useRealTimers());

describe("realistic view failure notice", () => {
  it("shows the reason, toasts it, falls back, and a later failure restarts the 4 s", () => {
    vi.useFakeTimers();
    const toasts: string[] = [];
    const fallBack = vi.fn();
    let report: (reason: string) => void = () => {};
    function Host() {
      const n = useRealisticNotice({ toast: (t) => toasts.push(t), fallBack });
      report = n.report;
      return <RealisticNotice text={n.text} />;
    }
    render(<Host />);
    expect(screen.queryByRole("status")).toBeNull();
    act(() => report("no GPU adapter"));
    expect(screen.getByRole("status").textContent).toBe(
      "Realistic render mode unavailable: no GPU adapter",
    );
    expect(toasts).toEqual(["Realistic render mode unavailable: no GPU adapter"]);
    expect(fallBack).toHaveBeenCalledTimes(1);
    act(() => void vi.advanceTimersByTime(REALISTIC_NOTICE_MS - 1000));
    act(() => report("device lost"));
    act(() => void vi.advanceTimersByTime(REALISTIC_NOTICE_MS - 1));
    expect(screen.getByRole("status").textContent).toContain("device lost");
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();
  });
});
