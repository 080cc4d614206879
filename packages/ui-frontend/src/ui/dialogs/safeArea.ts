import type { CSSProperties } from "react";

/** Keeps content clear of notches and rounded corners on devices that report safe-area insets. */
export const SAFE_AREA_PADDING_STYLE: Readonly<CSSProperties> = Object.freeze({
  boxSizing: "border-box",
  paddingTop: "env(safe-area-inset-top, 0px)",
  paddingBottom: "env(safe-area-inset-bottom, 0px)",
  paddingLeft: "env(safe-area-inset-left, 0px)",
  paddingRight: "env(safe-area-inset-right, 0px)",
});
