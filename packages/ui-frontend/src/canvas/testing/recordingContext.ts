// A 2D context stand-in that records every call and property write, for painter tests.
export interface Recorded {
  op: string;
  args: unknown[];
  /** Property values at the time of the call. */
  style: Record<string, unknown>;
}

export function recordingContext(): { ctx: CanvasRenderingContext2D; calls: Recorded[] } {
  const calls: Recorded[] = [];
  const props: Record<string, unknown> = { globalAlpha: 1, lineWidth: 1, strokeStyle: "#000", fillStyle: "#000" };
  const stack: Record<string, unknown>[] = [];
  const target: Record<string, unknown> = {};
  const ctx = new Proxy(target, {
    get(_, key: string) {
      if (key in props) return props[key];
      if (key === "measureText") return (s: string) => ({ width: s.length * 6 });
      return (...args: unknown[]) => {
        if (key === "save") stack.push({ ...props });
        if (key === "restore") Object.assign(props, stack.pop() ?? {});
        if (key === "setLineDash") props.lineDash = args[0];
        calls.push({ op: key, args, style: { ...props } });
      };
    },
    set(_, key: string, value) {
      props[key] = value;
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
  return { ctx, calls };
}
