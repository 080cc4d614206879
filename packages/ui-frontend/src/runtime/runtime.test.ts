import { afterEach, describe, expect, it, vi } from "vitest";
import {
  gpuHealthCounts,
  installGpuDeviceMonitor,
  onGpuDeviceLost,
  resetGpuHealthForTesting,
} from "./gpuMonitor";
import {
  markInput,
  markInteraction,
  recentInteraction,
  resetInteractionsForTesting,
  surfaceOfElement,
  trackInputSurfaces,
} from "./interactions";
import { startStallReporter, type StallReport } from "./stallReporter";
import { applyThemeVariables, relativeLuminance, type ThemeColors } from "./theme";

afterEach(() => {
  resetGpuHealthForTesting();
  resetInteractionsForTesting();
});

/** A reporter on a hand-driven clock: `advance` moves time and runs one tick. */
function harness(opts: { focused?: () => boolean; visible?: () => boolean } = {}) {
  let t = 0;
  let tick: () => void = () => {};
  let visibilityCb: () => void = () => {};
  const sent: StallReport[] = [];
  const logs: string[] = [];
  const stop = startStallReporter({
    scene: () => ({ view: "stitch", gpu: true, objects: 12, stitches: 45_678 }),
    send: (r) => sent.push(r),
    health: () => ({ heapMb: 123.4, gpuLost: 0, gpuOutOfMemory: 2 }),
    now: () => t,
    setInterval: (fn) => ((tick = fn), 1),
    clearInterval: () => {},
    isVisible: opts.visible ?? (() => true),
    hasFocus: opts.focused ?? (() => true),
    log: (m) => logs.push(m),
    onVisibilityChange: (cb) => ((visibilityCb = cb), () => {}),
  });
  return {
    sent,
    logs,
    stop,
    advance(ms: number) {
      t += ms;
      tick();
    },
    setTime: (ms: number) => (t = ms),
    now: () => t,
    visibilityChanged: () => visibilityCb(),
  };
}

describe("stall reporter", () => {
  it("reports a tick 1,400 ms late as 1200 ms with the scene, health and recent input", () => {
    const h = harness();
    // A pointer press on an icon inside the pen tool's button, just before the freeze.
    let onPointer: (e: Event) => void = () => {};
    const stop = trackInputSurfaces({
      addEventListener: (type: string, cb: (e: Event) => void) => {
        if (type === "pointerdown") onPointer = cb;
      },
      removeEventListener: () => {},
    } as never);
    const button = { getAttribute: (a: string) => (a === "data-tool" ? "pen" : null) };
    vi.spyOn(performance, "now").mockReturnValue(0);
    onPointer({ target: { closest: () => button } } as unknown as Event);
    stop();
    h.advance(1400);
    expect(h.sent).toEqual([
      {
        duration_ms: 1200,
        view: "stitch",
        gpu: true,
        activity: "input",
        surface: "tool:pen",
        objects: 12,
        stitches: 46_000,
        heap_mb: 120,
        gpu_lost: 0,
        gpu_oom: 2,
      },
    ]);
    expect(h.logs[0]).toBe(
      "[stall] main thread blocked 1.2 s (input tool:pen, stitch view, GPU on, 12 objects, ~46000 stitches, heap 120 MB, GPU out of memory 2)",
    );
  });

  it("ignores short stalls, and unfocused ones under 3 s", () => {
    let focused = false;
    const h = harness({ focused: () => focused });
    h.advance(250);
    h.advance(1100); // 850 ms: too short
    h.advance(2250); // 2 s unfocused
    expect(h.sent).toEqual([]);
    h.advance(4250);
    expect(h.sent).toHaveLength(1);
    expect(h.sent[0]).toMatchObject({ focused: false, activity: "other", duration_ms: 4000 });
    expect(h.logs[0].endsWith(", window not focused)")).toBe(true);
    focused = true;
  });

  it("gives no report for a gap in which the page was hidden", () => {
    let visible = true;
    const h = harness({ visible: () => visible });
    visible = false;
    h.visibilityChanged();
    visible = true;
    h.advance(5000);
    expect(h.sent).toEqual([]);
    h.advance(2250);
    expect(h.sent).toHaveLength(1);
  });

  it("only counts an interaction from at most 500 ms before the freeze began", () => {
    const h = harness();
    h.advance(250);
    markInteraction("regen", h.now() - 600);
    h.advance(2250);
    expect(h.sent[0].activity).toBe("other");
  });

  it("stops sending after 20 focused reports but keeps logging", () => {
    const h = harness();
    for (let i = 0; i < 22; i++) h.advance(1400);
    expect(h.sent).toHaveLength(20);
    expect(h.logs).toHaveLength(22);
  });
});

describe("interaction marks", () => {
  it("reads a surface from the nearest marked ancestor and drops invalid ones", () => {
    const el = (attrs: Record<string, string>) => ({
      closest: () => ({ getAttribute: (a: string) => attrs[a] ?? null }),
    });
    expect(surfaceOfElement(el({ "data-tool": "satin" }) as never)).toBe("tool:satin");
    expect(surfaceOfElement(el({ "data-action": "save", "data-onboarding": "x" }) as never)).toBe(
      "action:save",
    );
    expect(surfaceOfElement(el({ "data-onboarding": "home" }) as never)).toBe("ui:home");
    expect(surfaceOfElement({ closest: () => null } as never)).toBeNull();
    expect(surfaceOfElement(null)).toBeNull();
    markInput("bad surface!", 10);
    expect(recentInteraction(10)).toEqual({ kind: "input", at: 10, surface: null });
    expect(recentInteraction(511)).toBeNull();
  });
});

describe("GPU device monitor", () => {
  function fakeAdapter() {
    const devices: {
      resolveLost: (i: { reason: string; message: string }) => void;
      error: (e: unknown) => void;
    }[] = [];
    const proto = {
      requestDevice: async () => {
        let resolveLost!: (i: { reason: string; message: string }) => void;
        let onError: (e: { error?: unknown }) => void = () => {};
        const device = {
          lost: new Promise<{ reason: string; message: string }>((r) => (resolveLost = r)),
          addEventListener: (_: string, cb: (e: { error?: unknown }) => void) => (onError = cb),
        };
        devices.push({ resolveLost, error: (e) => onError({ error: e }) });
        return device;
      },
    };
    return { proto, devices };
  }
  class Oom {
    constructor(public message: string) {}
  }

  it("counts and logs losses except destroyed ones, and out-of-memory errors (logging the first 3)", async () => {
    const { proto, devices } = fakeAdapter();
    const original = proto.requestDevice;
    const log = vi.fn();
    const notices: unknown[] = [];
    onGpuDeviceLost(() => {
      throw new Error("bad subscriber");
    });
    onGpuDeviceLost((n) => notices.push(n));
    const uninstall = installGpuDeviceMonitor({
      adapterPrototype: proto,
      log,
      isOutOfMemory: (e) => e instanceof Oom,
    });
    await proto.requestDevice();
    await proto.requestDevice();
    devices[0].resolveLost({ reason: "destroyed", message: "bye" });
    devices[1].resolveLost({ reason: "unknown", message: "x".repeat(300) });
    await new Promise((r) => setTimeout(r, 0));
    expect(gpuHealthCounts().lost).toBe(1);
    expect(notices).toEqual([{ reason: "unknown", message: "x".repeat(200), lostCount: 1 }]);
    expect(log).toHaveBeenCalledWith(`[gpu] device lost (unknown): ${"x".repeat(200)}`);
    for (let i = 0; i < 5; i++) devices[0].error(new Oom(`oom ${i}`));
    devices[0].error(new Error("validation"));
    expect(gpuHealthCounts().outOfMemory).toBe(5);
    expect(
      log.mock.calls.filter(([m]) => String(m).startsWith("[gpu] out of memory")),
    ).toHaveLength(3);
    uninstall();
    expect(proto.requestDevice).toBe(original);
  });

  it("does nothing without an adapter", () => {
    expect(() => installGpuDeviceMonitor({ adapterPrototype: null })()).not.toThrow();
  });
});

describe("theme variables", () => {
  it.each([
    ["#ffffff", 1],
    ["#000", 0],
    [" #FFF ", 1],
    ["white", 0],
    ["#12345", 0],
  ])("relativeLuminance(%j) is %f", (hex, l) => {
    expect(relativeLuminance(hex)).toBeCloseTo(l, 6);
  });

  it("writes the variables with fallbacks and the colour scheme from the panel colour", () => {
    const props = new Map<string, string>();
    const doc = {
      documentElement: { style: { setProperty: (k: string, v: string) => props.set(k, v) } },
    };
    const theme: ThemeColors = {
      panelBg: "#252525",
      panelBorder: "#333333",
      toolbarBg: "#1e1e1e",
      textPrimary: "#eeeeee",
      textSecondary: "#bbbbbb",
      textMuted: "#888888",
      hoverBg: "#2e2e2e",
      accentBg: "#3a7afe",
      scrollTrack: "#1a1a1a",
      scrollThumb: "#444444",
      canvasBg: "#101010",
      warningBg: "#332200",
    };
    applyThemeVariables(theme, doc as unknown as Document);
    expect(props.get("color-scheme")).toBe("dark");
    expect(props.get("--surface-bg")).toBe("#252525");
    expect(props.get("--button-fg")).toBe("#eeeeee");
    expect(props.get("--warning-bg")).toBe("#332200");
    expect(props.get("--warning-fg")).toBe("#5b4500");
    expect(props.size).toBe(24);
    applyThemeVariables({ ...theme, panelBg: "#fafafa" }, doc as unknown as Document);
    expect(props.get("color-scheme")).toBe("light");
  });
});
