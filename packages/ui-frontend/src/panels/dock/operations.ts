// Building, repairing and changing the dock's layout through the docking component's API.
import type { DockviewApi, DockviewGroupPanel, IDockviewPanel } from "dockview";
import {
  CHAT_HEIGHT_FRACTION,
  CHAT_MIN_HEIGHT_PX,
  COMPANIONS,
  COMPANION_ORDER,
  DOCK_PANELS,
  MIN_GROUP_WIDTH_PX,
  SIDE_COLUMN_PX,
  VIEWPORT_PANEL_ID,
  isAddable,
  isDockPanelId,
  type DockPanelId,
} from "./registry";

export type Translate = (key: string) => string;

const titleOf = (id: DockPanelId, t: Translate) => t(DOCK_PANELS.find((p) => p.id === id)!.titleKey);

function addViewport(api: DockviewApi, t: Translate): IDockviewPanel {
  return api.addPanel({ id: VIEWPORT_PANEL_ID, component: VIEWPORT_PANEL_ID, title: titleOf("viewport", t), renderer: "always" });
}

export function lockViewportGroup(api: DockviewApi): void {
  const g = api.getPanel(VIEWPORT_PANEL_ID)?.group;
  if (g) g.locked = "no-drop-target";
}

function add(api: DockviewApi, id: DockPanelId, t: Translate, position?: Parameters<DockviewApi["addPanel"]>[0]["position"], extra: { initialWidth?: number; inactive?: boolean } = {}) {
  return api.addPanel({ id, component: id, title: titleOf(id, t), ...(position ? { position } : {}), ...extra });
}

export function buildDefaultLayout(api: DockviewApi, t: Translate): void {
  api.clear();
  addViewport(api, t);
  const layers = add(api, "layers", t, { referencePanel: VIEWPORT_PANEL_ID, direction: "right" }, { initialWidth: SIDE_COLUMN_PX });
  const inspector = add(api, "inspector", t, { referencePanel: "layers", direction: "below" });
  add(api, "assistant", t, { referencePanel: "inspector", direction: "within" }, { inactive: true });
  layers.api.setActive();
  inspector.api.setActive();
  lockViewportGroup(api);
}

/** Closes unknown panels, the scene panel and a non-addable chat; puts the viewport back. */
export function repairLayout(api: DockviewApi, t: Translate): void {
  for (const p of [...api.panels]) {
    if (!isDockPanelId(p.id) || p.id === "scene" || (p.id === "assistant" && !isAddable("assistant"))) p.api.close();
  }
  if (!api.getPanel(VIEWPORT_PANEL_ID)) addViewport(api, t);
  lockViewportGroup(api);
}

export function applyTitles(api: DockviewApi, t: Translate): void {
  for (const def of DOCK_PANELS) {
    const p = api.getPanel(def.id);
    const title = t(def.titleKey);
    if (p && p.title !== title) p.api.setTitle(title);
  }
}

/** Activates an open panel, or adds it next to its companion or its neighbours. */
export function focusOrAddPanel(api: DockviewApi, id: DockPanelId, t: Translate): IDockviewPanel | null {
  if (id === VIEWPORT_PANEL_ID) return api.getPanel(id) ?? null;
  const open = api.getPanel(id);
  if (open) {
    open.api.setActive();
    return open;
  }
  const companion = COMPANIONS[id];
  if (companion && api.getPanel(companion)) return add(api, id, t, { referencePanel: companion, direction: "within" });
  const at = COMPANION_ORDER.indexOf(id);
  for (let i = at - 1; i >= 0; i--) if (api.getPanel(COMPANION_ORDER[i])) return add(api, id, t, { referencePanel: COMPANION_ORDER[i], direction: "below" });
  for (let i = at + 1; i < COMPANION_ORDER.length; i++) if (api.getPanel(COMPANION_ORDER[i])) return add(api, id, t, { referencePanel: COMPANION_ORDER[i], direction: "above" });
  if (!api.getPanel(VIEWPORT_PANEL_ID)) addViewport(api, t);
  return add(api, id, t, { referencePanel: VIEWPORT_PANEL_ID, direction: "right" }, { initialWidth: SIDE_COLUMN_PX });
}

function rect(g: DockviewGroupPanel): DOMRect {
  return g.element.getBoundingClientRect();
}

export function openChat(api: DockviewApi, t: Translate): void {
  let chat = api.getPanel("assistant");
  if (!chat) {
    const vg = api.getPanel(VIEWPORT_PANEL_ID)?.group;
    const right = vg ? rect(vg).right : 0;
    const column = api.groups.filter((g) => g !== vg && rect(g).left >= right - 1).sort((a, b) => rect(a).top - rect(b).top);
    if (!column.length) chat = focusOrAddPanel(api, "assistant", t) ?? undefined;
    else {
      const lowest = column[column.length - 1];
      chat = add(api, "assistant", t, { referenceGroup: lowest, direction: column.length === 1 ? "below" : "within" });
    }
  }
  if (!chat) return;
  chat.api.setActive();
  const g = chat.group;
  if (g && g.height < CHAT_MIN_HEIGHT_PX) g.api.setSize({ height: Math.round(Math.max(CHAT_MIN_HEIGHT_PX, api.height * CHAT_HEIGHT_FRACTION)) });
}

export function resetLayout(api: DockviewApi, t: Translate): void {
  for (const id of ["layers", "inspector", "assistant"]) api.getPanel(id)?.api.close();
  if (!api.getPanel(VIEWPORT_PANEL_ID)) addViewport(api, t);
  const layers = add(api, "layers", t, { referencePanel: VIEWPORT_PANEL_ID, direction: "right" }, { initialWidth: SIDE_COLUMN_PX });
  const inspector = add(api, "inspector", t, { referencePanel: "layers", direction: "below" });
  add(api, "assistant", t, { referencePanel: "inspector", direction: "within" }, { inactive: true });
  layers.api.setActive();
  inspector.api.setActive();
  lockViewportGroup(api);
}

/** Every group without the viewport keeps at least 240 px of width. */
export function applyMinimumWidths(api: DockviewApi): void {
  const vg = api.getPanel(VIEWPORT_PANEL_ID)?.group;
  for (const g of api.groups) if (g !== vg) g.api.setConstraints({ minimumWidth: MIN_GROUP_WIDTH_PX });
}

/**
 * Keeps the side column's width and side rows' heights steady when panels come and go;
 * a divider dragged by the user is learnt 200 ms after it settles.
 */
export function startSizeLock(api: DockviewApi): () => void {
  let width = SIDE_COLUMN_PX,
    height = SIDE_COLUMN_PX;
  let structuralAt = -Infinity;
  let learnTimer: ReturnType<typeof setTimeout> | null = null;
  const timers: ReturnType<typeof setTimeout>[] = [];
  const axes = () => {
    const vg = api.getPanel(VIEWPORT_PANEL_ID)?.group;
    if (!vg) return [];
    const v = rect(vg);
    return api.groups
      .filter((g) => g !== vg)
      .map((g) => {
        const r = rect(g);
        const vOverlap = Math.max(0, Math.min(r.bottom, v.bottom) - Math.max(r.top, v.top));
        const hOverlap = Math.max(0, Math.min(r.right, v.right) - Math.max(r.left, v.left));
        return { g, axis: vOverlap >= hOverlap ? ("width" as const) : ("height" as const) };
      });
  };
  const learn = () => {
    const a = axes();
    const ws = a.filter((x) => x.axis === "width").map((x) => x.g.width).filter((n) => Number.isFinite(n) && n > 0);
    const hs = a.filter((x) => x.axis === "height").map((x) => x.g.height).filter((n) => Number.isFinite(n) && n > 0);
    if (ws.length) width = Math.min(...ws);
    if (hs.length) height = Math.min(...hs);
  };
  const restore = () => {
    for (const { g, axis } of axes()) {
      if (axis === "width" && Math.abs(g.width - width) > 1) g.api.setSize({ width });
      if (axis === "height" && Math.abs(g.height - height) > 1) g.api.setSize({ height });
    }
  };
  learn();
  const structural = () => {
    structuralAt = Date.now();
    restore();
    for (const ms of [0, 100, 250]) timers.push(setTimeout(restore, ms));
  };
  const subs = [
    api.onDidAddPanel(structural),
    api.onDidRemovePanel(structural),
    api.onDidMovePanel(structural),
    api.onDidAddGroup(structural),
    api.onDidRemoveGroup(structural),
    api.onDidLayoutChange(() => {
      if (learnTimer) clearTimeout(learnTimer);
      learnTimer = setTimeout(() => {
        if (Date.now() - structuralAt >= 600) learn();
      }, 200);
    }),
  ];
  return () => {
    for (const s of subs) s.dispose();
    for (const t of timers) clearTimeout(t);
    if (learnTimer) clearTimeout(learnTimer);
  };
}
