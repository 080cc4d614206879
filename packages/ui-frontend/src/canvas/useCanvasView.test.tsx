// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useCanvasView } from "./useCanvasView";
import { DEFAULT_VIEW, viewNotifier, type ViewState } from "./view";

afterEach(cleanup);

/** A canvas stand-in: its view and the notifier the canvas keeps over it. */
function canvasView() {
  let view: ViewState = { ...DEFAULT_VIEW, width: 400, height: 300 };
  const source = viewNotifier(() => view);
  const set = (change: Partial<ViewState>) => {
    const prev = view;
    view = { ...view, ...change };
    source.changed(prev);
  };
  return { source, set };
}

describe("canvas view notification", () => {
  it.each<[string, Partial<ViewState>, number]>([
    ["a pan", { centerX: 3 }, 1],
    ["a zoom", { zoom: 8 }, 1],
    ["a resize", { width: 500 }, 1],
    ["a device pixel ratio change", { dpr: 2 }, 1],
    ["an update that changes nothing", {}, 0],
  ])("%s notifies %i time(s)", (_name, change, calls) => {
    const { source, set } = canvasView();
    const seen = vi.fn();
    const off = source.subscribe(seen);
    set(change);
    expect(seen).toHaveBeenCalledTimes(calls);
    off();
    set({ centerY: 99 });
    expect(seen).toHaveBeenCalledTimes(calls);
  });

  it("renders a following layer once per view change and asks for no animation frames while idle", () => {
    const raf = vi.spyOn(window, "requestAnimationFrame");
    const { source, set } = canvasView();
    const zooms: number[] = [];
    function Layer() {
      zooms.push(useCanvasView(source).zoom);
      return null;
    }
    render(<Layer />);
    act(() => set({ zoom: 6 }));
    act(() => set({ zoom: 6 }));
    act(() => set({ zoom: 2, centerX: 1 }));
    expect(zooms).toEqual([DEFAULT_VIEW.zoom, 6, 2]);
    expect(raf).not.toHaveBeenCalled();
    raf.mockRestore();
  });
});
