// Overlays above the canvas (node and stitch editing) follow its pans and zooms through the view's
// change notification, so nothing runs between changes.
import { useSyncExternalStore } from "react";
import type { ViewSource, ViewState } from "./view";

/** The canvas view; the component renders again whenever the view changes. */
export function useCanvasView(source: ViewSource): ViewState {
  return useSyncExternalStore(source.subscribe, source.get);
}
