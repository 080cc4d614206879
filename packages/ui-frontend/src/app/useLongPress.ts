// A press held still for a while (touch, pen or mouse) counts as a long press. The click that
// ends such a press is reported once, so the control can ignore it.
import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from "react";

export const LONG_PRESS_DEFAULT_MS = 250;
/** Moving farther than this from the press point is a drag, not a long press. */
export const LONG_PRESS_SLOP_PX = 8;

export interface PressPoint {
  x: number;
  y: number;
}

type PointerLike = Pick<PointerEvent, "clientX" | "clientY">;

/** The timer and the "just fired" flag behind `useLongPress`, free of React. */
export class LongPressTracker {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private start: PressPoint | null = null;
  private fired = false;

  constructor(
    private readonly onFire: (at: PressPoint) => void,
    private readonly ms: number = LONG_PRESS_DEFAULT_MS,
  ) {}

  down(e: PointerLike): void {
    this.stop();
    this.fired = false;
    const at = { x: e.clientX, y: e.clientY };
    this.start = at;
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.start = null;
      this.fired = true;
      this.onFire(at);
    }, this.ms);
  }

  move(e: PointerLike): void {
    if (!this.start) return;
    if (Math.hypot(e.clientX - this.start.x, e.clientY - this.start.y) > LONG_PRESS_SLOP_PX)
      this.stop();
  }

  /** Lifting, leaving or a cancelled pointer. */
  stop(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
    this.start = null;
  }

  /** True once after a long press fired: the click that follows should be ignored. */
  consumeJustFired(): boolean {
    const was = this.fired;
    this.fired = false;
    return was;
  }
}

export interface LongPressHandlers {
  onPointerDown: (e: ReactPointerEvent) => void;
  onPointerMove: (e: ReactPointerEvent) => void;
  onPointerUp: () => void;
  onPointerLeave: () => void;
  onPointerCancel: () => void;
}

export function useLongPress(
  callback: (at: PressPoint) => void,
  ms: number = LONG_PRESS_DEFAULT_MS,
): { handlers: LongPressHandlers; consumeJustFired: () => boolean } {
  const latest = useRef(callback);
  latest.current = callback;
  const tracker = useRef<LongPressTracker | null>(null);
  if (!tracker.current) tracker.current = new LongPressTracker((at) => latest.current(at), ms);
  const t = tracker.current;
  useEffect(() => () => t.stop(), [t]);
  const handlers = useRef<LongPressHandlers>({
    onPointerDown: (e) => {
      // Only the primary button of a mouse; any touch or pen contact.
      if (e.pointerType === "mouse" && e.button !== 0) return;
      t.down(e);
    },
    onPointerMove: (e) => t.move(e),
    onPointerUp: () => t.stop(),
    onPointerLeave: () => t.stop(),
    onPointerCancel: () => t.stop(),
  });
  return { handlers: handlers.current, consumeJustFired: () => t.consumeJustFired() };
}
