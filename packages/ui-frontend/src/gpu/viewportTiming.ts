// Timing rules of the GPU viewport, kept apart from the component so they run under fake timers.

/**
 * Runs `apply` at most once per `intervalMs`: a request after a quiet interval applies at once,
 * later ones collapse into one trailing call at the end of the interval.
 */
export function throttleTrailing(
  apply: () => void,
  intervalMs: number,
  now = () => performance.now(),
) {
  let last = -Infinity;
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    request() {
      const t = now();
      clearTimeout(timer);
      timer = undefined;
      if (t - last >= intervalMs) {
        last = t;
        apply();
        return;
      }
      timer = setTimeout(
        () => {
          timer = undefined;
          last = now();
          apply();
        },
        intervalMs - (t - last),
      );
    },
    cancel() {
      clearTimeout(timer);
      timer = undefined;
    },
  };
}

/**
 * Restarts after GPU device losses. It lives across sessions: the count is never reset, so a
 * device that keeps getting lost ends in a failure instead of a restart loop.
 */
export class DeviceLossRetries {
  private count = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly maxRetries: number,
    private readonly delayMs: number,
  ) {}

  /**
   * A device was lost. "waiting" while a restart is already scheduled, "give-up" once the
   * retries are spent; otherwise `restart` runs after the delay.
   */
  lost(restart: () => void): "waiting" | "retrying" | "give-up" {
    if (this.timer !== undefined) return "waiting";
    if (this.count >= this.maxRetries) return "give-up";
    this.count++;
    this.timer = setTimeout(() => {
      this.timer = undefined;
      restart();
    }, this.delayMs);
    return "retrying";
  }

  /** Drops a scheduled restart (the session ended another way), so later losses are heard. */
  cancel(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
  }
}
