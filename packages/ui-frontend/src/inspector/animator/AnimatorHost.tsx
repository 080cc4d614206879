// Owns the sew-out player for the editor: an "Animate" toggle over the canvas
// and, while open, the animator panel along the viewport's bottom edge.
import { useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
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
   * The canvas plays the sew-out: it hears every change of the player (null once closed) and
   * drives the clock, handing its ticks back through `tickRef`.
   */
  onPlayerChange?: (player: { state: PlayerState; showNeedle: boolean } | null) => void;
  tickRef?: MutableRefObject<((state: PlayerState) => void) | null>;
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
  const canvasDrives = !!p.onPlayerChange;
  usePlayerClock(canvasDrives ? { ...current, isPlaying: false } : current, stopIndices, setPlayer);
  const { onPlayerChange, tickRef } = p;
  // The canvas's own ticks are not sent back to it: the editor around it re-renders only when
  // the person changes the player (or the needle).
  const fromCanvas = useRef<PlayerState | null>(null);
  const sentNeedle = useRef<boolean | null>(null);
  useEffect(() => {
    if (!tickRef) return;
    tickRef.current = (next) => {
      fromCanvas.current = next;
      setPlayer(next);
    };
    return () => {
      tickRef.current = null;
    };
  }, [tickRef]);
  useEffect(() => {
    if (current === fromCanvas.current && sentNeedle.current === showNeedle) return;
    sentNeedle.current = showNeedle;
    onPlayerChange?.({ state: current, showNeedle });
  }, [onPlayerChange, current, showNeedle]);
  useEffect(() => () => onPlayerChange?.(null), [onPlayerChange]);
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
