// Connection overrides between neighbours and tie settings.
import { normaliseTieParams, type ConnectionType, type DesignState } from "../model";
import {
  sectionGuard,
  unchanged,
  unhandled,
  type ActionOf,
  type P,
  type ReduceResult,
} from "./common";

export const CONNECTION_ACTIONS = [
  "connection.toggle",
  "connection.clear_override",
  "connection.set_override",
  "tie.set_params",
] as const;
export type ConnectionAction = ActionOf<(typeof CONNECTION_ACTIONS)[number]>;
export const isConnectionAction = sectionGuard(CONNECTION_ACTIONS);

export function reduceConnections(state: DesignState, action: ConnectionAction): ReduceResult {
  switch (action.type) {
    case "connection.toggle":
      return connectionToggle(state, action.payload);
    case "connection.clear_override":
      return withOverride(state, action.payload.key, null);
    case "connection.set_override": {
      const p = action.payload;
      return withOverride(
        state,
        p.key,
        p.inferred !== undefined && p.inferred === p.type ? null : p.type,
      );
    }
    case "tie.set_params":
      return tieSetParams(state, action.payload);
    default:
      return unhandled(action);
  }
}

const TOGGLE_ORDER: readonly ConnectionType[] = ["connected", "jump", "trim"];

function withOverride(state: DesignState, key: string, type: ConnectionType | null): ReduceResult {
  const has = state.connectionOverrides.has(key);
  if (type === null ? !has : state.connectionOverrides.get(key) === type) return unchanged(state);
  const connectionOverrides = new Map(state.connectionOverrides);
  if (type === null) connectionOverrides.delete(key);
  else connectionOverrides.set(key, type);
  return { state: { ...state, connectionOverrides }, touchedIds: [] };
}

function connectionToggle(state: DesignState, p: P<"connection.toggle">): ReduceResult {
  const inferred = p.inferred ?? "trim";
  const [first, second] = TOGGLE_ORDER.filter((t) => t !== inferred);
  const cur = state.connectionOverrides.get(p.key);
  const next = cur === undefined || cur === inferred ? first : cur === first ? second : null;
  return withOverride(state, p.key, next);
}

function tieSetParams(state: DesignState, p: P<"tie.set_params">): ReduceResult {
  if (p.ids.length === 0) return unchanged(state);
  const want = new Set(p.ids);
  const tie = normaliseTieParams(p.params);
  const touched = new Set<string>();
  const blocks = state.blocks.map((b) =>
    want.has(b.id) ? (touched.add(b.id), { ...b, tieParams: tie }) : b,
  );
  const vectorObjects = state.vectorObjects.map((v) =>
    want.has(v.id) ? (touched.add(v.id), { ...v, tieParams: tie }) : v,
  );
  if (touched.size === 0) return unchanged(state);
  return {
    state: {
      ...state,
      blocks: blocks.some((b, i) => b !== state.blocks[i]) ? blocks : state.blocks,
      vectorObjects: vectorObjects.some((v, i) => v !== state.vectorObjects[i])
        ? vectorObjects
        : state.vectorObjects,
    },
    touchedIds: [...touched],
  };
}

// ---------------------------------------------------------------- order and guides
