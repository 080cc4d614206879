// The sew-out player's control panel: head row of transport controls and a
// timeline with one lane per colour segment that doubles as a scrub slider.
import {
  memo,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  type KeyboardEvent,
  type PointerEvent,
} from "react";
import {
  PLAYER_SPEED_STEPS,
  playerPause,
  playerPlay,
  playerReset,
  playerSeek,
  playerSetSpeed,
  playerStepBack,
  playerStepForward,
  playerTick,
  stopAtCursor,
  type PlayerState,
  type TimelineMarker,
  type TimelineSegment,
  type TimelineTracks,
} from "../../sewing";
import { Icon, PresetNumberSelect, useAppTranslation } from "../../ui/kit";
import {
  barWidth,
  normalizeSpeed,
  rulerTicks,
  scrubIndex,
  trackMarkers,
  TRACK_LABEL_PX,
  TRACK_PAD_PX,
} from "./animatorModel";

export interface StitchAnimatorProps {
  state: PlayerState;
  timeline: TimelineTracks;
  onChange: (next: PlayerState) => void;
  onClose: () => void;
  onExportVideo?: () => void;
  showNeedle: boolean;
  onToggleNeedle: () => void;
}

const MARKER_ICON: Record<TimelineMarker["kind"], string> = {
  jump: "jump",
  stop: "pause",
  trim: "cut",
};

function HeadButton(p: {
  icon: string;
  label: string;
  onClick: () => void;
  disabled?: boolean;
  pressed?: boolean;
}) {
  return (
    <button
      type="button"
      className="stitch-animator__button"
      aria-label={p.label}
      title={p.label}
      aria-pressed={p.pressed}
      disabled={p.disabled}
      onClick={p.onClick}
    >
      <Icon name={p.icon} size={16} />
    </button>
  );
}

/**
 * The translate function with its answers remembered while the language stays: the panel
 * renders again on every playhead move, with the same dozen texts.
 */
function useTexts(): (key: string, params?: Record<string, string | number>) => string {
  const { t } = useAppTranslation();
  return useMemo(() => {
    const known = new Map<string, string>();
    return (key, params) => {
      const id = params ? `${key} ${JSON.stringify(params)}` : key;
      let text = known.get(id);
      if (text === undefined) known.set(id, (text = t(key, params)));
      return text;
    };
  }, [t]);
}

export function StitchAnimator(p: StitchAnimatorProps) {
  const t = useTexts();
  const { state, timeline } = p;
  const total = state.totalStitches;
  const empty = !(total > 0);
  const stop = stopAtCursor(timeline.stops, state);
  const change = p.onChange;

  return (
    <div className="stitch-animator" role="region" aria-label={t("viewport.stitchAnimator")}>
      <div className="stitch-animator__head">
        <HeadButton
          icon="step-backward"
          label={t("viewport.stitchAnimatorStepBack")}
          disabled={empty}
          onClick={() => change(playerStepBack(state))}
        />
        {state.isPlaying ? (
          <HeadButton
            icon="pause"
            label={t("viewport.stitchAnimatorPause")}
            disabled={empty}
            onClick={() => change(playerPause(state))}
          />
        ) : (
          <HeadButton
            icon="play"
            label={t("viewport.stitchAnimatorPlay")}
            disabled={empty}
            onClick={() => change(playerPlay(state))}
          />
        )}
        <HeadButton
          icon="step-forward"
          label={t("viewport.stitchAnimatorStepForward")}
          disabled={empty}
          onClick={() => change(playerStepForward(state))}
        />
        <HeadButton
          icon="stop"
          label={t("viewport.stitchAnimatorStop")}
          disabled={empty}
          onClick={() => change(playerReset(state))}
        />
        <span className="stitch-animator__count" aria-live="off">
          {Math.floor(state.currentStitchIndex)} / {total}
        </span>
        {stop && !empty && (
          <span className="stitch-animator__machine-stop" role="status">
            <Icon name="pause" size={14} />
            {t("applique.stopNow", { message: t(stop.messageKey) })}
          </span>
        )}
        <span className="stitch-animator__speed">
          <PresetNumberSelect
            value={state.speed}
            presets={PLAYER_SPEED_STEPS}
            optionLabel={(speed) => t("viewport.stitchAnimatorSpeedOption", { speed })}
            customLabel={t("common.custom")}
            min={1}
            step={10}
            decimals={0}
            numberWidth="4.5rem"
            ariaLabel={t("viewport.stitchAnimatorSpeed")}
            disabled={empty}
            onChange={(v) => change(playerSetSpeed(state, normalizeSpeed(v)))}
          />
        </span>
        <HeadButton
          icon="needle"
          label={t(
            p.showNeedle
              ? "viewport.stitchAnimatorNeedleHide"
              : "viewport.stitchAnimatorNeedleShow",
          )}
          pressed={p.showNeedle}
          disabled={empty}
          onClick={p.onToggleNeedle}
        />
        {p.onExportVideo && (
          <HeadButton
            icon="camera"
            label={t("videoExport.openButton")}
            disabled={empty}
            onClick={p.onExportVideo}
          />
        )}
        <span className="stitch-animator__spacer" />
        <HeadButton icon="x-close" label={t("common.close")} onClick={p.onClose} />
      </div>
      <StitchTimeline state={state} timeline={timeline} onChange={change} />
    </div>
  );
}

interface TimelineProps {
  state: PlayerState;
  timeline: TimelineTracks;
  onChange: (next: PlayerState) => void;
}

function StitchTimeline({ state, timeline, onChange }: TimelineProps) {
  const t = useTexts();
  const total = state.totalStitches;
  const empty = !(total > 0);
  // The tracks' box while a drag lasts: measured at the press, so a move does not make the
  // browser lay the page out again before it can seek.
  const drag = useRef<{ left: number; width: number } | null>(null);
  // Handlers read the latest state without re-subscribing on every frame.
  const latest = useRef(state);
  latest.current = state;

  const seekAt = (clientX: number, box: { left: number; width: number }) => {
    const s = latest.current;
    onChange(playerSeek(s, scrubIndex(clientX, box.left, box.width, s.totalStitches)));
  };

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (empty || e.button !== 0) return;
    const r = e.currentTarget.getBoundingClientRect();
    if (e.clientX - r.left < TRACK_PAD_PX + TRACK_LABEL_PX) return;
    drag.current = { left: r.left, width: r.width };
    e.currentTarget.setPointerCapture?.(e.pointerId);
    seekAt(e.clientX, drag.current);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (!drag.current || empty) return;
    if ((e.buttons & 1) === 0) {
      drag.current = null;
      return;
    }
    seekAt(e.clientX, drag.current);
  };
  const endDrag = () => {
    drag.current = null;
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (empty) return;
    const s = latest.current;
    let next: PlayerState | null = null;
    if (e.key === "ArrowLeft") next = playerStepBack(s);
    else if (e.key === "ArrowRight") next = playerStepForward(s);
    else if (e.key === "Home") next = playerSeek(s, 0);
    else if (e.key === "End") next = playerSeek(s, s.totalStitches);
    if (!next) return;
    e.preventDefault();
    onChange(next);
  };

  const fraction = empty ? 0 : Math.min(1, Math.max(0, state.currentStitchIndex / total));
  return (
    <div className="stitch-animator__timeline">
      {timeline.segments.length > 0 && (
        <div className="stitch-animator__ruler" aria-hidden>
          {rulerTicks(total).map((tick) => (
            <span
              key={tick.fraction}
              className="stitch-animator__tick"
              style={{ left: `${tick.fraction * 100}%` }}
            >
              {tick.label}
            </span>
          ))}
        </div>
      )}
      {timeline.segments.length === 0 ? (
        <div className="stitch-animator__empty">{t("viewport.stitchTimelineEmpty")}</div>
      ) : (
        <div
          className="stitch-animator__tracks"
          role="slider"
          tabIndex={empty ? -1 : 0}
          aria-label={t("viewport.stitchTimeline")}
          aria-valuemin={0}
          aria-valuemax={total}
          aria-valuenow={Math.floor(state.currentStitchIndex)}
          aria-disabled={empty || undefined}
          style={{ padding: `0 ${TRACK_PAD_PX}px` }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
          onLostPointerCapture={endDrag}
          onKeyDown={onKeyDown}
        >
          <Tracks segments={timeline.segments} markers={timeline.markers} />
          <div
            className="stitch-animator__playhead-lane"
            style={{ left: TRACK_PAD_PX + TRACK_LABEL_PX, right: TRACK_PAD_PX }}
          >
            <div className="stitch-animator__playhead" style={{ left: `${fraction * 100}%` }} />
          </div>
        </div>
      )}
    </div>
  );
}

// The tracks only change with the timeline, never with the playhead, so a
// playing animation re-renders nothing but the count and the playhead.
const Tracks = memo(function Tracks(p: {
  segments: readonly TimelineSegment[];
  markers: readonly TimelineMarker[];
}) {
  const { t } = useAppTranslation();
  const bySegment = useMemo(() => trackMarkers(p.markers), [p.markers]);
  const iconIds = useId();
  const titles = useMemo(
    () => ({
      jump: t("viewport.stitchTimelineJump"),
      stop: t("viewport.stitchTimelineStop"),
      trim: t("viewport.stitchTimelineTrim"),
    }),
    [t],
  );
  return (
    <>
      <MarkerIcons idPrefix={iconIds} />
      {p.segments.map((s) => (
        <Track
          key={s.id}
          segment={s}
          markers={bySegment.get(s.id) ?? NO_MARKERS}
          titles={titles}
          iconIds={iconIds}
        />
      ))}
    </>
  );
});

const NO_MARKERS: readonly TimelineMarker[] = [];
type MarkerTitles = Record<TimelineMarker["kind"], string>;

/**
 * The three marker drawings, once per timeline: each marker refers to one of them instead of
 * carrying its own copy, so hundreds of markers stay three elements each.
 */
const MarkerIcons = memo(function MarkerIcons({ idPrefix }: { idPrefix: string }) {
  return (
    <svg className="stitch-animator__marker-icons" aria-hidden>
      {MARKER_KINDS.map((kind) => (
        <symbol key={kind} id={`${idPrefix}-${kind}`} viewBox="0 0 12 12">
          <Icon name={MARKER_ICON[kind]} size={12} />
        </symbol>
      ))}
    </svg>
  );
});

const MARKER_KINDS = Object.keys(MARKER_ICON) as TimelineMarker["kind"][];

/** One lane per segment; its label and bar, and its markers, redraw only when they change. */
function Track(p: {
  segment: TimelineSegment;
  markers: readonly TimelineMarker[];
  titles: MarkerTitles;
  iconIds: string;
}) {
  return (
    <div className="stitch-animator__track">
      <TrackLabel segment={p.segment} />
      <span className="stitch-animator__lane">
        <TrackBar segment={p.segment} />
        <TrackMarkers markers={p.markers} titles={p.titles} iconIds={p.iconIds} />
      </span>
    </div>
  );
}

/** Timelines are rebuilt whole on every design change; equal fields draw the same. */
function sameSegment(a: { segment: TimelineSegment }, b: { segment: TimelineSegment }) {
  const s = a.segment,
    u = b.segment;
  return (
    s === u ||
    (s.id === u.id &&
      s.color === u.color &&
      s.colorName === u.colorName &&
      s.stitchCount === u.stitchCount &&
      s.offset === u.offset &&
      s.width === u.width)
  );
}

const TrackLabel = memo(function TrackLabel({ segment: s }: { segment: TimelineSegment }) {
  return (
    <span className="stitch-animator__label" style={{ width: TRACK_LABEL_PX }}>
      <span className="stitch-animator__swatch" style={{ background: s.color }} />
      <span className="stitch-animator__name">{s.colorName}</span>
    </span>
  );
}, sameSegment);

const TrackBar = memo(function TrackBar({ segment: s }: { segment: TimelineSegment }) {
  return (
    <span
      className="stitch-animator__bar"
      title={`${s.colorName} · ${s.stitchCount}`}
      style={{ left: `${s.offset * 100}%`, width: `${barWidth(s) * 100}%`, background: s.color }}
    />
  );
}, sameSegment);

interface MarkersProps {
  markers: readonly TimelineMarker[];
  titles: MarkerTitles;
  iconIds: string;
}

function sameMarkers(a: MarkersProps, b: MarkersProps): boolean {
  if (a.titles !== b.titles || a.iconIds !== b.iconIds) return false;
  if (a.markers === b.markers) return true;
  return (
    a.markers.length === b.markers.length &&
    a.markers.every(
      (m, i) => m.kind === b.markers[i].kind && m.atFraction === b.markers[i].atFraction,
    )
  );
}

// Markers are plain elements in one layer per lane, kept in line with the list by hand: a
// timeline of hundreds of markers would otherwise cost React three components each.
const TrackMarkers = memo(function TrackMarkers({ markers, titles, iconIds }: MarkersProps) {
  const layer = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    if (layer.current) drawMarkers(layer.current, markers, titles, iconIds);
  }, [markers, titles, iconIds]);
  return <span ref={layer} className="stitch-animator__markers" />;
}, sameMarkers);

const SVG_NS = "http://www.w3.org/2000/svg";

/** Brings the layer's marker elements in line with `markers`, reusing the ones it has. */
function drawMarkers(
  layer: HTMLElement,
  markers: readonly TimelineMarker[],
  titles: MarkerTitles,
  iconIds: string,
): void {
  while (layer.childElementCount > markers.length) layer.lastElementChild!.remove();
  markers.forEach((m, i) => {
    let el = layer.children[i] as HTMLElement | undefined;
    if (!el) {
      el = document.createElement("span");
      const svg = document.createElementNS(SVG_NS, "svg");
      svg.setAttribute("width", "12");
      svg.setAttribute("height", "12");
      svg.setAttribute("aria-hidden", "true");
      svg.appendChild(document.createElementNS(SVG_NS, "use"));
      el.appendChild(svg);
      layer.appendChild(el);
    }
    const className = `stitch-animator__marker stitch-animator__marker--${m.kind}`;
    if (el.className !== className) el.className = className;
    if (el.title !== titles[m.kind]) el.title = titles[m.kind];
    const left = `${m.atFraction * 100}%`;
    if (el.style.left !== left) el.style.left = left;
    const use = el.firstElementChild!.firstElementChild!;
    const href = `#${iconIds}-${m.kind}`;
    if (use.getAttribute("href") !== href) use.setAttribute("href", href);
  });
}

/**
 * Advances a playing state with the display's frames. The owner keeps the
 * state; this only calls onChange with each tick's result.
 */
export function usePlayerClock(
  state: PlayerState,
  stops: readonly number[],
  onChange: (next: PlayerState) => void,
): void {
  const latest = useRef({ state, stops, onChange });
  latest.current = { state, stops, onChange };
  useEffect(() => {
    if (!state.isPlaying) return;
    let last = performance.now();
    let frame = requestAnimationFrame(function tick(now) {
      const dt = Math.max(0, (now - last) / 1000);
      last = now;
      const cur = latest.current;
      const next = playerTick(cur.state, dt, cur.stops);
      if (next !== cur.state) cur.onChange(next);
      if (next.isPlaying) frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [state.isPlaying]);
}
