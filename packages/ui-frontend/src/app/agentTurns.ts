// The root's side of agent turns: a turn starter whose turns the tool runner accepts, and the
// interface's reasons to refuse agent edits. A turn's edits are one undo step, and while a turn
// holds the design the person's own edits are refused (see `OpenDesign.setAgentLock`).
import type { DocumentStore } from "../document/store";
import { registerHostTurn, type AgentRuntime, type AgentTurn } from "../agent/tools/runner";
import { undoFolded } from "./mergeDesign";

export interface RootTurn {
  turn: AgentTurn;
  /** The store the turn's tools edit: the open design, with one undo step for the whole turn. */
  store: DocumentStore;
  signal: AbortSignal;
  stop(): void;
  end(): void;
}

export interface TurnStarterOptions {
  store: () => DocumentStore;
  runtime: AgentRuntime;
  /** Called with true when the turn first edits, and false when it ends. */
  onLock?: (locked: boolean) => void;
}

export function createRootTurnStarter(o: TurnStarterOptions): () => RootTurn {
  let open: { ended: boolean } | null = null;
  return () => {
    if (open && !open.ended) throw new Error("the previous turn has not ended");
    const store = o.store();
    const controller = new AbortController();
    const state = { ended: false, editing: false };
    open = state;
    const turn = registerHostTurn<AgentTurn>({
      runtime: o.runtime,
      get ended() {
        return state.ended;
      },
      beginEdit() {
        if (state.editing || state.ended) return;
        state.editing = true;
        store.pushUndo();
        o.onLock?.(true);
      },
    });
    return {
      turn,
      store: undoFolded(store),
      signal: controller.signal,
      stop: () => controller.abort(),
      end: () => {
        if (state.ended) return;
        state.ended = true;
        if (state.editing) o.onLock?.(false);
      },
    };
  };
}

/** Why agent edits are refused now, in the words the agent reads, or null. */
export function interfaceEditBlocker(s: {
  isReadOnly: boolean;
  editorOpen: boolean;
}): string | null {
  if (s.isReadOnly) return "the design is read-only";
  if (s.editorOpen)
    return "the person has an editor open in the app; ask them to close it, then try again";
  return null;
}
