// One record of editor data shared by every dock panel.
import { createContext, useContext, type ReactNode } from "react";
import type { DocumentStore } from "../../document";
import type { BooleanOp } from "../ScenePanel";

export interface PanelData {
  store: DocumentStore;
  selection: readonly string[];
  setSelection: (ids: string[]) => void;
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  onOptimizeEntryExit?: () => void;
  onLayerContextMenu?: (e: { id: string; anchorX: number; anchorY: number }) => void;
  layersFirstSewnOnTop?: boolean;
  /** Opens the "Add to group" dialog for the selection. */
  onAddToGroup?: () => void;
  focusedSceneGroupId?: string | null;
  onFocusedSceneGroupConsumed?: () => void;
  booleanOpEnabled?: boolean;
  booleanMultiOpEnabled?: boolean;
  onBooleanOp?: (op: BooleanOp) => void;
  /** Bodies of panels built elsewhere (the inspector and the chat). */
  inspector?: ReactNode;
  assistant?: ReactNode;
}

const PanelDataContext = createContext<PanelData | null>(null);
export const ViewportContentContext = createContext<ReactNode>(null);

export function PanelDataProvider({ value, children }: { value: PanelData; children: ReactNode }) {
  return <PanelDataContext.Provider value={value}>{children}</PanelDataContext.Provider>;
}

export function usePanelData(): PanelData {
  const v = useContext(PanelDataContext);
  if (!v) throw new Error("usePanelData must be used inside a <PanelDataProvider>");
  return v;
}
