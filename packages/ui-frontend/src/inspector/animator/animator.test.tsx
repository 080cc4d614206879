// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../i18n";
import {
  initialPlayerState,
  type PlayerState,
  type TimelineMarker,
  type TimelineTracks,
} from "../../sewing";
import { normalizeSpeed, rulerTicks, scrubIndex, trackMarkers } from "./animatorModel";
import { StitchAnimator } from "./StitchAnimator";

afterEach(() => document.body.replaceChildren());

const mk = (kind: TimelineMarker["kind"], atFraction: number, segmentId = "a"): TimelineMarker => ({
  kind,
  atFraction,
  segmentId,
  source: "in_buffer",
});

const TIMELINE: TimelineTracks = {
  totalStitches: 100,
  segments: [
    {
      id: "a",
      color: "#ff0000",
      colorName: "Red",
      startIndex: 0,
      stitchCount: 60,
      offset: 0,
      width: 0.6,
    },
    {
      id: "b",
      color: "#0000ff",
      colorName: "Blue",
      startIndex: 60,
      stitchCount: 40,
      offset: 0.6,
      width: 0.4,
    },
  ],
  markers: [mk("trim", 0.3), mk("trim", 0.305), mk("stop", 0.4)],
  stops: [{ at: 40, messageKey: "applique.stopGeneric", itemId: "a" }],
};
const EMPTY: TimelineTracks = { totalStitches: 0, segments: [], markers: [], stops: [] };

function mount(
  state: PlayerState,
  timeline = TIMELINE,
  extra: { onExportVideo?: () => void } = {},
) {
  const onChange = vi.fn<(s: PlayerState) => void>();
  const onClose = vi.fn();
  const view = render(
    <StitchAnimator
      state={state}
      timeline={timeline}
      onChange={onChange}
      onClose={onClose}
      showNeedle
      onToggleNeedle={() => {}}
      {...extra}
    />,
  );
  const last = () => onChange.mock.calls.at(-1)?.[0];
  return { onChange, onClose, last, view };
}

const at = (index: number, more: Partial<PlayerState> = {}): PlayerState => ({
  ...initialPlayerState(100),
  currentStitchIndex: index,
  ...more,
});

describe("head row", () => {
  it.each([
    ["Step back", at(5.4, { isPlaying: true }), 5, false],
    ["Step back", at(5), 4, false],
    ["Step back", at(0.2), 0, false],
    ["Step forward", at(5.6, { isPlaying: true }), 6, false],
    ["Step forward", at(100), 100, false],
    ["Stop", at(42, { isPlaying: true }), 0, false],
    ["Play", at(100), 0, true],
    ["Play", at(37.5), 37.5, true],
    ["Pause", at(37.5, { isPlaying: true }), 37.5, false],
  ])("%s from %o goes to %d (playing %s)", (label, state, index, playing) => {
    const { last } = mount(state);
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(last()).toMatchObject({ currentStitchIndex: index, isPlaying: playing });
  });

  it("shows the floor of the index over the total and the machine stop when paused on it", () => {
    mount(at(40));
    expect(screen.getByText("40 / 100")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe(
      "Machine stop. The machine stops here. Then press play.",
    );
    document.body.replaceChildren();
    mount(at(40.7));
    expect(screen.getByText("40 / 100")).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
  });

  it.each([
    ["0", 1],
    ["12.6", 13],
    ["-5", 1],
    ["750", 750],
  ])("a typed speed %s is stored as %d", (text, speed) => {
    const { last } = mount(at(3));
    const input = screen
      .getAllByLabelText("Speed (stitches per second)")
      .find((e) => e.tagName === "INPUT")!;
    fireEvent.input(input, { target: { value: text } });
    fireEvent.change(input, { target: { value: text } });
    fireEvent.blur(input);
    expect(last()?.speed).toBe(speed);
  });

  it("offers the presets and labels a custom speed", () => {
    mount(at(0, { speed: 750 }));
    const select = screen
      .getAllByLabelText("Speed (stitches per second)")
      .find((e) => e.tagName === "SELECT")!;
    expect([...select.querySelectorAll("option")].map((o) => o.textContent)).toEqual([
      "10/s",
      "50/s",
      "200/s",
      "1000/s",
      "5000/s",
      "Custom",
    ]);
  });

  it("shows video export only when given", () => {
    mount(at(0));
    expect(screen.queryByRole("button", { name: "Export video…" })).toBeNull();
    document.body.replaceChildren();
    const onExportVideo = vi.fn();
    mount(at(0), TIMELINE, { onExportVideo });
    fireEvent.click(screen.getByRole("button", { name: "Export video…" }));
    expect(onExportVideo).toHaveBeenCalled();
  });

  it("without stitches disables everything but close, and the empty text shows", () => {
    const { onChange, onClose } = mount(initialPlayerState(0), EMPTY);
    const buttons = screen.getAllByRole("button");
    expect(
      buttons
        .filter((b) => !(b as HTMLButtonElement).disabled)
        .map((b) => b.getAttribute("aria-label")),
    ).toEqual(["Close"]);
    expect(screen.getByText("Add stitches to see the stitch-out timeline")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalled();
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe("timeline", () => {
  it("keeps the ruler at quarter steps, bars at least 0.6 % wide, and merges near markers", () => {
    expect(rulerTicks(1001).map((t) => t.label)).toEqual([0, 250, 501, 751, 1001]);
    const thin: TimelineTracks = {
      ...TIMELINE,
      segments: [{ ...TIMELINE.segments[0], width: 0.001 }],
    };
    const { view } = mount(at(0), thin);
    const bar = view.container.querySelector<HTMLElement>(".stitch-animator__bar")!;
    expect(bar.style.width).toBe("0.6%");
    expect(bar.title).toBe("Red · 60");
    expect(view.container.querySelectorAll(".stitch-animator__marker--trim")).toHaveLength(1);
  });

  it("a new timeline redraws the markers of a lane in place: kinds, titles and places follow", () => {
    const { view } = mount(at(0));
    const drawn = () =>
      [...view.container.querySelectorAll<HTMLElement>(".stitch-animator__marker")].map(
        (m) => `${m.className.split("--")[1]} ${m.title} ${m.style.left}`,
      );
    expect(drawn()).toEqual(["trim Trim 30%", "stop Machine stop 40%"]);
    const again = (markers: TimelineMarker[]) =>
      view.rerender(
        <StitchAnimator
          state={at(0)}
          timeline={{ ...TIMELINE, markers }}
          onChange={() => {}}
          onClose={() => {}}
          showNeedle
          onToggleNeedle={() => {}}
        />,
      );
    again([mk("jump", 0.1)]);
    expect(drawn()).toEqual(["jump Jump 10%"]);
    again([mk("stop", 0.2), mk("trim", 0.5), mk("jump", 0.25, "b")]);
    expect(drawn()).toEqual(["stop Machine stop 20%", "trim Trim 50%", "jump Jump 25%"]);
  });

  it.each<[string, TimelineMarker[], number[]]>([
    ["two trims 0.5 % apart", [mk("trim", 0.5), mk("trim", 0.505)], [0.5]],
    [
      "a chain each within reach of the last kept",
      [mk("jump", 0.1), mk("jump", 0.11), mk("jump", 0.12), mk("jump", 0.125)],
      [0.1, 0.12],
    ],
    ["different kinds", [mk("trim", 0.5), mk("jump", 0.505)], [0.5, 0.505]],
    ["different segments", [mk("trim", 0.5, "a"), mk("trim", 0.505, "b")], [0.5, 0.505]],
    ["unsorted input", [mk("stop", 0.9), mk("stop", 0.2), mk("stop", 0.205)], [0.2, 0.9]],
  ])("deduplicates %s", (_, markers, kept) => {
    const bySegment = trackMarkers(markers);
    expect([...bySegment.values()].flat().map((m) => m.atFraction)).toEqual(kept);
  });

  it.each([
    // left 100, width 620: lane starts at 208 and spans 500 px
    [100, 0],
    [208, 0],
    [458, 50],
    [708, 100],
    [900, 100],
  ])("a pointer at x=%d seeks to %d of 100", (x, index) => {
    expect(scrubIndex(x, 100, 620, 100)).toBeCloseTo(index);
  });

  it("a press on a lane seeks there and pauses; one on the label column does nothing", () => {
    const { onChange, last, view } = mount(at(10, { isPlaying: true }));
    const tracks = screen.getByRole("slider");
    tracks.getBoundingClientRect = () => ({
      left: 100,
      width: 620,
      top: 0,
      height: 40,
      right: 720,
      bottom: 40,
      x: 100,
      y: 0,
      toJSON() {},
    });
    fireEvent.pointerDown(tracks, { clientX: 150, button: 0, buttons: 1, pointerId: 1 });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.pointerDown(tracks, { clientX: 458, button: 0, buttons: 1, pointerId: 1 });
    expect(last()).toMatchObject({ currentStitchIndex: 50, isPlaying: false });
    fireEvent.pointerMove(tracks, { clientX: 583, buttons: 1, pointerId: 1 });
    expect(last()?.currentStitchIndex).toBe(75);
    view.unmount();
  });

  it.each([
    ["ArrowLeft", 10],
    ["ArrowRight", 11],
    ["Home", 0],
    ["End", 100],
  ])("the key %s seeks to %d and pauses", (key, index) => {
    const { last } = mount(at(10.5, { isPlaying: true }));
    fireEvent.keyDown(screen.getByRole("slider"), { key });
    expect(last()).toMatchObject({ currentStitchIndex: index, isPlaying: false });
  });

  it("the scrub formula holds nothing but zero without stitches", () => {
    expect(scrubIndex(500, 0, 620, 0)).toBe(0);
    expect(scrubIndex(500, 0, 100, 50)).toBe(0);
    expect(normalizeSpeed(Number.NaN)).toBe(1);
  });
});
