// Owns the sew-out player for the editor: an "Animate" toggle over the canvas
// and, while open, the animator panel along the viewport's bottom edge.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { SewOutLink } from "../../canvas/sewOut";
import type { DocumentStore } from "../../document";
import { useStoreSnapshot } from "../../panels/useStoreSnapshot";
import { resolveSceneVisibility } from "../../scene/resolve";
import {
  buildSewOutTimeline,
  buildTimelineTracks,
  inferConnections,
  initialPlayerState,
  playerAfterRebuild,
  timelineKey,
  type ConnectionThresholds,
  type PlayerState,
} from "../../sewing";
import { Icon, useAppTranslation } from "../../ui/kit";
import { StitchAnimator, usePlayerClock } from "./StitchAnimator";

export interface AnimatorHostProps {
  store: DocumentStore;
  thresholds: ConnectionThresholds;
  onExportVideo?: () => void;
  /**
   * The canvas plays the sew-out: it hears every change of the player through the link (null
   * once closed) and drives the clock, handing its ticks back the same way.
   */
  link?: SewOutLink;
}

export function AnimatorHost(p: AnimatorHostProps) {
  const { t } = useAppTranslation();
  const [open, setOpen] = useState(false);
  return (
    <>
      {!open && (
        <button
          type="button"
          className="stitch-animator-toggle"
          onClick={() => setOpen(true)}
          title={t("viewport.stitchAnimatorOpen")}
        >
          <Icon name="film" size={14} />
          {t("viewport.stitchAnimatorOpen")}
        </button>
      )}
      {open && <OpenAnimator {...p} onClose={() => setOpen(false)} />}
    </>
  );
}

function OpenAnimator(p: AnimatorHostProps & { onClose: () => void }) {
  const state = useStoreSnapshot(p.store);
  const { connectMm, trimMm } = p.thresholds;
  const tracks = useMemo(() => {
    const thresholds = { connectMm, trimMm };
    const timeline = buildSewOutTimeline(state, state.stitchOrder, { thresholds });
    const hidden = resolveSceneVisibility(state).hiddenIds;
    const connections = inferConnections(state, state.stitchOrder, hidden, thresholds);
    return {
      key: timelineKey(timeline),
      timeline,
      tracks: buildTimelineTracks(timeline, connections),
    };
  }, [state, connectMm, trimMm]);
  const [player, setPlayer] = useState<PlayerState>(() =>
    initialPlayerState(tracks.timeline.totalStitches),
  );
  const [showNeedle, setShowNeedle] = useState(true);
  // Follow design edits: a different sequence restarts, a changed count clamps.
  const seenKey = useRef(tracks.key);
  let current = player;
  if (seenKey.current !== tracks.key || player.totalStitches !== tracks.timeline.totalStitches) {
    current = playerAfterRebuild(player, seenKey.current, tracks.timeline);
    seenKey.current = tracks.key;
    if (current !== player) setPlayer(current);
  }
  const stopIndices = useMemo(() => tracks.timeline.stops.map((s) => s.at), [tracks]);
  const { link } = p;
  usePlayerClock(link ? { ...current, isPlaying: false } : current, stopIndices, setPlayer);
  // The canvas's own ticks are not sent back to it. Sent before the browser paints, so the
  // canvas draws a seek in the same frame as the playhead.
  const fromCanvas = useRef<PlayerState | null>(null);
  const sentNeedle = useRef<boolean | null>(null);
  useEffect(
    () =>
      link?.onTick((next) => {
        fromCanvas.current = next;
        setPlayer(next);
      }),
    [link],
  );
  useLayoutEffect(() => {
    if (current === fromCanvas.current && sentNeedle.current === showNeedle) return;
    sentNeedle.current = showNeedle;
    link?.set({ state: current, showNeedle });
  }, [link, current, showNeedle]);
  useEffect(() => () => link?.set(null), [link]);
  return (
    <div className="stitch-animator-dock">
      <StitchAnimator
        state={current}
        timeline={tracks.tracks}
        onChange={setPlayer}
        onClose={p.onClose}
        onExportVideo={p.onExportVideo}
        showNeedle={showNeedle}
        onToggleNeedle={() => setShowNeedle((v) => !v)}
      />
    </div>
  );
}
