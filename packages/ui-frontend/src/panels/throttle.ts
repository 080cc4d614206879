// Store refreshes for panels: at most one listener run per interval, changes in between folded.
export const STORE_REFRESH_MS = 100;

export type Subscribe = (listener: () => void) => () => void;

export function throttleSubscription(subscribe: Subscribe, interval: number): Subscribe {
  return (listener) => {
    let last = -Infinity;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const run = () => {
      timer = null;
      last = Date.now();
      listener();
    };
    const unsubscribe = subscribe(() => {
      if (timer) return;
      const wait = last + interval - Date.now();
      if (wait <= 0) run();
      else timer = setTimeout(run, wait);
    });
    return () => {
      if (timer) clearTimeout(timer);
      timer = null;
      unsubscribe();
    };
  };
}
