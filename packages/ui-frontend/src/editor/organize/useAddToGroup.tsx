// The "Add to group" flow shared by the command and the Layers panel: one dialog, one undo step.
import { useState, type ReactElement } from "react";
import type { DocumentStore } from "../../document";
import { AddToGroupDialog } from "../../ui/dialogs/AddToGroupDialog";
import { addToGroup, addToGroupCandidates, groupSewRanges } from "./settings";

export interface AddToGroupDeps {
  store: DocumentStore;
  selection: readonly string[];
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  /** Replaces the plain move, for callers that report the result (the root's toast). */
  onChoose?: (groupId: string) => void;
}

export function useAddToGroup(d: AddToGroupDeps): { open: () => void; dialog: ReactElement | null } {
  const [isOpen, setOpen] = useState(false);
  if (!isOpen) return { open: () => setOpen(true), dialog: null };
  // Read while open, so the list follows edits made meanwhile (by the agent, say).
  const state = d.store.getSnapshot();
  const dialog = (
    <AddToGroupDialog
      isOpen
      groups={groupSewRanges(state, d.selection)}
      count={addToGroupCandidates(state, d.selection).length}
      onClose={() => setOpen(false)}
      onChoose={(groupId) => {
        if (d.onChoose) d.onChoose(groupId);
        else
          addToGroup(
            { store: d.store, isReadOnly: () => d.isReadOnly, onReadOnlyAttempt: d.onReadOnlyAttempt },
            groupId,
            d.selection,
          );
        setOpen(false);
      }}
    />
  );
  return { open: () => setOpen(true), dialog };
}
