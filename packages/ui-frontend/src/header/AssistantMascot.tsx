// The assistant's mascot: a small cat drawing whose state classes drive its animation.
import { useEffect, useRef, useState } from "react";

export type MascotState = "idle" | "thinking" | "done";
export const MASCOT_DONE_MS = 2600;

/** busy → "thinking"; when busy ends with celebrate set, "done" for a moment; else "idle". */
export function useMascotState(busy: boolean, celebrate: boolean): MascotState {
  const [done, setDone] = useState(false);
  const wasBusy = useRef(busy);
  useEffect(() => {
    const ended = wasBusy.current && !busy;
    wasBusy.current = busy;
    if (!ended || !celebrate) return;
    setDone(true);
    const timer = setTimeout(() => setDone(false), MASCOT_DONE_MS);
    return () => clearTimeout(timer);
  }, [busy, celebrate]);
  if (busy) return "thinking";
  return done ? "done" : "idle";
}

export function AssistantMascot({
  state = "idle",
  size = 20,
  still = false,
}: {
  state?: MascotState;
  size?: number;
  still?: boolean;
}) {
  return (
    <svg
      className={`fkm fkm-${state}${still ? " fkm-still" : ""}`}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.6}
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      <path className="fkm-ear" d="M5 9 L6 3 L10 7" />
      <path d="M19 9 L18 3 L14 7" />
      <path d="M4 13c0-4 3.6-6.5 8-6.5s8 2.5 8 6.5-3.6 7-8 7-8-3-8-7z" />
      {state === "done" ? (
        <>
          <path d="M8 12.5q1.2-1.2 2.4 0" />
          <path d="M13.6 12.5q1.2-1.2 2.4 0" />
        </>
      ) : (
        <>
          <circle
            className="fkm-eye"
            cx={9.2}
            cy={state === "thinking" ? 11.5 : 12.5}
            r={0.9}
            fill="currentColor"
          />
          <circle
            className="fkm-eye"
            cx={14.8}
            cy={state === "thinking" ? 11.5 : 12.5}
            r={0.9}
            fill="currentColor"
          />
        </>
      )}
      <path d="M11 15.5h2l-1 1z" />
    </svg>
  );
}
