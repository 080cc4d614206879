import type { MouseEvent } from "react";

/**
 * Props that make a disabled control of a read-only design report a press
 * instead of ignoring it. Without `onReadOnlyAttempt` a disabled control is
 * simply disabled (inert).
 */
export function readOnlyGuardProps(
  disabled: boolean | undefined,
  onReadOnlyAttempt: (() => void) | undefined,
) {
  if (!disabled) return { disabled: false as const };
  if (!onReadOnlyAttempt) return { disabled: true as const };
  // A disabled element receives no mouse events, so it stays enabled but read-only.
  return {
    disabled: false as const,
    readOnly: true,
    "aria-disabled": true,
    onMouseDown: (e: MouseEvent) => {
      e.preventDefault();
      onReadOnlyAttempt();
    },
  };
}
