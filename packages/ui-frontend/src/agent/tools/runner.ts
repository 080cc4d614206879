// Runs one agent tool against the open design: checks its parameters, the runtime, the turn
// and edit blockers; marks the store so a failing or malformed run leaves nothing behind;
// regenerates the vector objects the tool changed.
import { z } from "zod";
import type { DesignState } from "../../document";
import type { DocumentStore } from "../../document/store";
import type { Platform } from "../../platform/types";
import type { FabricCalibration } from "../../settings/fabricPresets";
import type { ToolDefaults } from "../../settings/userSettings";

export type AgentRuntime = "desktop" | "web" | "script";
export const AGENT_RUNTIMES: readonly AgentRuntime[] = ["desktop", "web", "script"];

/** One conversation turn of an agent, as a host started it. */
export interface AgentTurn {
  runtime: AgentRuntime;
  /** True once the turn is over; tools called after that are refused. */
  readonly ended: boolean;
  /** Called before an edit tool changes the design (the host takes the design for the agent). */
  beginEdit(): void;
}

const hostTurns = new WeakSet<AgentTurn>();

/** Hosts register the turns they start; the runner refuses any other. */
export function registerHostTurn<T extends AgentTurn>(turn: T): T {
  hostTurns.add(turn);
  return turn;
}

/** A reason the interface currently refuses edits (a modal editor, a running job), or null. */
type EditBlocker = () => string | null;
let interfaceBlocker: EditBlocker | null = null;
export function setInterfaceEditBlocker(blocker: EditBlocker | null): void {
  interfaceBlocker = blocker;
}

export interface ToolContext {
  store: DocumentStore;
  platform: Platform;
  regen: { ensureGenerated(ids: readonly string[]): Promise<void> };
  defaults: {
    newObjects: ToolDefaults;
    fabricCalibrations: Readonly<Record<string, FabricCalibration>>;
    keyBindings?: Readonly<Record<string, string | null>>;
  };
  names: (key: string, params?: Record<string, unknown>) => string;
  newId: () => string;
  assets: { fetchPublic(path: string): Promise<Response> };
  signal: AbortSignal;
  turn: AgentTurn;
  editBlocker?: EditBlocker;
}

const idList = z.array(z.string());
export const editResultSchema = z.object({
  changed: z.object({ added: idList, updated: idList, removed: idList }),
  warnings: z.array(z.string()),
});
export type EditResult = z.infer<typeof editResultSchema>;

export interface AgentTool<
  P extends z.ZodTypeAny = z.ZodTypeAny,
  R extends z.ZodTypeAny = z.ZodTypeAny,
> {
  name: string;
  description: string;
  params: P;
  result: R;
  kind: "edit" | "read";
  runtimes: readonly AgentRuntime[];
  cost: "free";
  run(ctx: ToolContext, params: z.infer<P>): Promise<z.infer<R>>;
}

export type AgentToolOutcome<V = unknown> =
  | { ok: true; value: V; regenError?: string }
  | {
      ok: false;
      code: "invalid_params" | "unavailable" | "cancelled" | "failed" | "bad_result";
      message: string;
      issues?: { path: string; message: string }[];
    };

export function throwIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw new Error("stopped");
}

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

export async function runAgentTool<P extends z.ZodTypeAny, R extends z.ZodTypeAny>(
  tool: AgentTool<P, R>,
  ctx: ToolContext,
  params: unknown,
): Promise<AgentToolOutcome<z.infer<R>>> {
  if (!hostTurns.has(ctx.turn)) throw new Error("this turn was not started by a host");
  const parsed = tool.params.safeParse(params);
  if (!parsed.success)
    return {
      ok: false,
      code: "invalid_params",
      message: `${tool.name}: invalid parameters`,
      issues: parsed.error.issues.map((i) => ({ path: i.path.join("."), message: i.message })),
    };
  if (!tool.runtimes.includes(ctx.turn.runtime))
    return {
      ok: false,
      code: "unavailable",
      message: `${tool.name} does not run in the ${ctx.turn.runtime} runtime`,
    };
  if (ctx.turn.ended)
    return { ok: false, code: "unavailable", message: `${tool.name}: the turn has ended` };
  if (ctx.signal.aborted)
    return { ok: false, code: "cancelled", message: `${tool.name}: stopped before it ran` };

  const edit = tool.kind === "edit";
  let mark = -1;
  let before: DesignState | null = null;
  if (edit) {
    const reason = ctx.editBlocker?.() ?? interfaceBlocker?.() ?? null;
    if (reason) return { ok: false, code: "unavailable", message: `${tool.name}: ${reason}` };
    ctx.turn.beginEdit();
    mark = ctx.store.getCursor();
    before = ctx.store.getSnapshot();
  }
  const rollback = () => {
    if (edit) ctx.store.rollbackTo(mark);
  };

  let value: unknown;
  try {
    value = await tool.run(ctx, parsed.data);
  } catch (e) {
    rollback();
    if (ctx.signal.aborted)
      return { ok: false, code: "cancelled", message: `${tool.name}: stopped` };
    return { ok: false, code: "failed", message: message(e) };
  }
  const checked = tool.result.safeParse(value);
  if (!checked.success) {
    rollback();
    return { ok: false, code: "bad_result", message: `${tool.name} returned a malformed result` };
  }
  if (!edit || !before) return { ok: true, value: checked.data };
  const changed = changedVectorIds(before, ctx.store.getSnapshot());
  if (changed.length === 0) return { ok: true, value: checked.data };
  try {
    await ctx.regen.ensureGenerated(changed);
    return { ok: true, value: checked.data };
  } catch (e) {
    return { ok: true, value: checked.data, regenError: message(e) };
  }
}

// ---------------------------------------------------------------------------------------------
// Comparing snapshots

/** Fields that regeneration writes; a change in them alone is not an edit. */
const DERIVED = new Set([
  "stitchVertices",
  "stitchRuns",
  "stitchCount",
  "bounding_box",
  "stitch_count",
]);

function sameRecord(a: object, b: object): boolean {
  if (a === b) return true;
  const ka = Object.keys(a).filter((k) => !DERIVED.has(k));
  const kb = Object.keys(b).filter((k) => !DERIVED.has(k));
  if (ka.length !== kb.length) return false;
  const ra = a as Record<string, unknown>,
    rb = b as Record<string, unknown>;
  return ka.every((k) => {
    if (ra[k] === rb[k]) return true;
    try {
      return JSON.stringify(ra[k]) === JSON.stringify(rb[k]);
    } catch {
      return false;
    }
  });
}

function diff<T extends { id: string }>(
  before: readonly T[],
  after: readonly T[],
  out: EditResult["changed"],
) {
  const old = new Map(before.map((r) => [r.id, r]));
  const now = new Set<string>();
  for (const r of after) {
    now.add(r.id);
    const o = old.get(r.id);
    if (!o) out.added.push(r.id);
    else if (!sameRecord(o, r)) out.updated.push(r.id);
  }
  for (const r of before) if (!now.has(r.id)) out.removed.push(r.id);
}

/** Objects, blocks, pictures, guides and folders added, changed or removed between two snapshots. */
export function buildEditResult(
  before: DesignState,
  after: DesignState,
  warnings: readonly string[] = [],
): EditResult {
  const changed: EditResult["changed"] = { added: [], updated: [], removed: [] };
  diff(before.vectorObjects, after.vectorObjects, changed);
  diff(before.blocks, after.blocks, changed);
  diff(before.refImages, after.refImages, changed);
  diff(before.guides, after.guides, changed);
  diff(Object.values(before.sceneTree.folders), Object.values(after.sceneTree.folders), changed);
  return { changed, warnings: [...warnings] };
}

/** The vector objects that are new or changed (stitch fields and boxes ignored). */
export function changedVectorIds(before: DesignState, after: DesignState): string[] {
  const r: EditResult["changed"] = { added: [], updated: [], removed: [] };
  diff(before.vectorObjects, after.vectorObjects, r);
  return [...r.added, ...r.updated];
}
