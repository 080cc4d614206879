// The latest user interaction, so that a main-thread stall can say what the user was doing.

export type InteractionKind = "load" | "regen" | "undo_redo" | "panel_resize" | "input";

export interface InteractionMark {
  kind: InteractionKind;
  at: number;
  surface: string | null;
}

const SURFACE = /^[A-Za-z0-9._:-]{1,64}$/;
export const INTERACTION_WINDOW_MS = 500;

const now = () => (typeof performance !== "undefined" ? performance.now() : Date.now());

let latest: InteractionMark | null = null;

export function markInteraction(kind: InteractionKind, at: number = now()): void {
  latest = { kind, at, surface: null };
}

export function markInput(surface: string | null, at: number = now()): void {
  latest = {
    kind: "input",
    at,
    surface: surface !== null && SURFACE.test(surface) ? surface : null,
  };
}

export function recentInteraction(t: number): InteractionMark | null {
  return latest && latest.at >= t - INTERACTION_WINDOW_MS ? latest : null;
}

export function resetInteractionsForTesting(): void {
  latest = null;
}

const SURFACE_ATTRIBUTES: [string, (v: string) => string][] = [
  ["data-tool", (v) => "tool:" + v],
  ["data-action", (v) => "action:" + v],
  ["data-stall-surface", (v) => v],
  ["data-onboarding", (v) => "ui:" + v],
];

/** What was pressed, from the target or its nearest ancestor carrying a surface attribute. */
export function surfaceOfElement(target: EventTarget | null | undefined): string | null {
  const el = target as Element | null;
  if (!el || typeof el.closest !== "function") return null;
  const holder = el.closest("[data-tool],[data-action],[data-stall-surface],[data-onboarding]");
  if (!holder) return null;
  for (const [attr, make] of SURFACE_ATTRIBUTES) {
    const v = holder.getAttribute(attr);
    if (v !== null) return make(v);
  }
  return null;
}

export function trackInputSurfaces(
  win: Pick<Window, "addEventListener" | "removeEventListener">,
): () => void {
  const onEvent = (e: Event) => {
    try {
      markInput(surfaceOfElement(e.target));
    } catch {
      // Marking is diagnostics only.
    }
  };
  win.addEventListener("pointerdown", onEvent, true);
  win.addEventListener("keydown", onEvent, true);
  return () => {
    win.removeEventListener("pointerdown", onEvent, true);
    win.removeEventListener("keydown", onEvent, true);
  };
}
