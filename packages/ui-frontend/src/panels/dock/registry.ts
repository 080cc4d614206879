// The dock's panel registry, its stored-layout format and the chat seeding flag.
export const VIEWPORT_PANEL_ID = "viewport";

export type DockPanelId = "viewport" | "layers" | "scene" | "inspector" | "assistant";

export interface DockPanelDef {
  id: DockPanelId;
  titleKey: string;
  addable: boolean;
}

export const DOCK_PANELS: readonly DockPanelDef[] = [
  { id: "viewport", titleKey: "viewport.title", addable: false },
  { id: "layers", titleKey: "layers.title", addable: true },
  { id: "scene", titleKey: "scene.title", addable: false },
  { id: "inspector", titleKey: "inspector.title", addable: true },
  { id: "assistant", titleKey: "assistant.title", addable: true },
];

export const COMPANION_ORDER: readonly DockPanelId[] = ["layers", "scene", "inspector", "assistant"];
export const COMPANIONS: Readonly<Record<string, DockPanelId>> = { layers: "scene", scene: "layers", inspector: "assistant", assistant: "inspector" };

export const SIDE_COLUMN_PX = 260;
export const MIN_GROUP_WIDTH_PX = 240;
export const CHAT_MIN_HEIGHT_PX = 240;
export const CHAT_HEIGHT_FRACTION = 0.36;
export const PERSIST_DELAY_MS = 300;
export const CHAT_SEEDED_KEY = "fk.chatPanelSeeded.v2";

export function isDockPanelId(id: unknown): id is DockPanelId {
  return typeof id === "string" && DOCK_PANELS.some((p) => p.id === id);
}

export function isAddable(id: string): boolean {
  return DOCK_PANELS.some((p) => p.id === id && p.addable);
}

/** The docking component's layout from stored text, or null when it is not accepted. */
export function parseStoredLayout(text: string | null | undefined): Record<string, unknown> | null {
  if (typeof text !== "string" || text === "") return null;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!v || typeof v !== "object" || Array.isArray(v)) return null;
  const rec = v as { v?: unknown; layout?: unknown };
  if (rec.v !== 1 || !rec.layout || typeof rec.layout !== "object" || Array.isArray(rec.layout)) return null;
  const grid = (rec.layout as { grid?: unknown }).grid;
  if (!grid || typeof grid !== "object" || Array.isArray(grid)) return null;
  return rec.layout as Record<string, unknown>;
}

export function storedLayoutText(layout: unknown): string {
  return JSON.stringify({ v: 1, layout });
}

function readFlag(storage: Pick<Storage, "getItem"> | null | undefined): boolean {
  try {
    return storage?.getItem(CHAT_SEEDED_KEY) === "1";
  } catch {
    return false;
  }
}

/** Whether the chat should be opened now; the flag is set so that it happens once. */
export function takeChatSeed(storage: Pick<Storage, "getItem" | "setItem"> | null | undefined): boolean {
  if (readFlag(storage)) return false;
  try {
    storage?.setItem(CHAT_SEEDED_KEY, "1");
  } catch {
    // A storage failure only means the chat may be offered again.
  }
  return true;
}

/** Calls `persist` 300 ms after the last change, only when the text differs from the last one. */
export class LayoutPersister {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private last: string | null;
  constructor(
    private readonly serialize: () => string,
    private readonly persist: (text: string) => void,
    initial: string | null = null,
  ) {
    this.last = initial;
  }
  changed(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      let text: string;
      try {
        text = this.serialize();
      } catch {
        return;
      }
      if (text === this.last) return;
      this.last = text;
      this.persist(text);
    }, PERSIST_DELAY_MS);
  }
  dispose(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }
}
