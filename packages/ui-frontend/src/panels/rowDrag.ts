// Row drag controller shared by the layers and scene panels: mouse drags start after 5 px,
// touch and pen after a 400 ms press (8 px of movement cancels); Escape cancels a drag.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { DropResult, DropSlot } from "./sceneDrop";

export interface DragState {
  draggedId: string | null;
  activeSlot: DropSlot | null;
}

export interface RowDragOptions {
  isReadOnly: boolean;
  onReadOnlyAttempt?: () => void;
  listRef: RefObject<HTMLElement | null>;
  dispatchDrop: (key: string, slot: DropSlot) => DropResult;
  onAfterDrop?: (r: DropResult) => void;
  onLongPressRelease?: (key: string, x: number, y: number) => void;
}

const MOUSE_START_PX = 5;
const TOUCH_HOLD_MS = 400;
const TOUCH_SLOP_PX = 8;
const EDGE_PX = 24;
const SCROLL_STEP = 8;

function parseSlot(text: string | null | undefined): DropSlot | null {
  if (!text) return null;
  try {
    const v = JSON.parse(text);
    return v && typeof v.dropParentKey === "string" ? { dropParentKey: v.dropParentKey, dropBeforeId: v.dropBeforeId ?? null } : null;
  } catch {
    return null;
  }
}

export const slotAttr = (s: DropSlot | null) => (s ? JSON.stringify(s) : undefined);
export const sameSlot = (a: DropSlot | null, b: DropSlot | null) =>
  a === b || (!!a && !!b && a.dropParentKey === b.dropParentKey && a.dropBeforeId === b.dropBeforeId);

/** The slot under a client point: a row's upper or lower half, or a slot element. */
export function slotAt(list: HTMLElement, x: number, y: number): DropSlot | null {
  const el = document.elementFromPoint(x, y) as HTMLElement | null;
  if (!el || !list.contains(el)) return null;
  const halves = el.closest<HTMLElement>("[data-slot-upper]");
  if (halves && list.contains(halves)) {
    const r = halves.getBoundingClientRect();
    return parseSlot(y < r.top + r.height / 2 ? halves.dataset.slotUpper : halves.dataset.slotLower);
  }
  let cur: HTMLElement | null = el;
  for (let i = 0; cur && i < 5; i++, cur = cur.parentElement) if (cur.dataset.slot) return parseSlot(cur.dataset.slot);
  return null;
}

function scroller(list: HTMLElement): HTMLElement {
  for (let el: HTMLElement | null = list; el; el = el.parentElement) {
    const s = getComputedStyle(el).overflowY;
    if ((s === "auto" || s === "scroll") && el.scrollHeight > el.clientHeight) return el;
  }
  return list;
}

function ignoredTarget(t: EventTarget | null): boolean {
  const el = t as HTMLElement | null;
  if (!el || !el.closest) return false;
  const btn = el.closest("button");
  if (btn && !btn.hasAttribute("data-drag-through")) return true;
  return !!el.closest("input, select, textarea, a, [contenteditable='true']");
}

/**
 * A copy of a row laid over the page for a touch or pen drag: transparent to the pointer and to
 * assistive technology, so the rows under it still take the drop.
 */
export function createDragGhost(row: HTMLElement, pointerY: number): { moveTo(y: number): void; remove(): void } {
  const r = row.getBoundingClientRect();
  const ghost = row.cloneNode(true) as HTMLElement;
  // Canvases clone empty: copy their pictures.
  const from = row.querySelectorAll("canvas");
  ghost.querySelectorAll("canvas").forEach((c, i) => {
    const src = from[i];
    if (!src) return;
    c.width = src.width;
    c.height = src.height;
    c.getContext("2d")?.drawImage(src, 0, 0);
  });
  for (const el of [ghost, ...ghost.querySelectorAll<HTMLElement>("*")]) {
    el.removeAttribute("id");
    for (const a of [...el.attributes]) if (a.name.startsWith("data-")) el.removeAttribute(a.name);
  }
  ghost.setAttribute("aria-hidden", "true");
  ghost.setAttribute("data-drag-ghost", "");
  Object.assign(ghost.style, {
    position: "fixed",
    left: `${r.left}px`,
    top: `${r.top}px`,
    width: `${r.width}px`,
    height: `${r.height}px`,
    margin: "0",
    boxSizing: "border-box",
    background: "var(--panel-bg)",
    borderRadius: "8px",
    boxShadow: "var(--shadow-float)",
    zIndex: "2147483647",
    pointerEvents: "none",
    opacity: "1",
    transform: "scale(1)",
    transition: "transform 140ms ease-out",
  });
  document.body.appendChild(ghost);
  requestAnimationFrame(() => (ghost.style.transform = "scale(1.04)"));
  const offset = pointerY - r.top;
  return {
    moveTo: (y) => void (ghost.style.top = `${y - offset}px`),
    remove: () => ghost.remove(),
  };
}

export function useRowDrag(o: RowDragOptions) {
  const [dragState, setDragState] = useState<DragState>({ draggedId: null, activeSlot: null });
  const opts = useRef(o);
  opts.current = o;
  const cleanup = useRef<(() => void) | null>(null);
  useEffect(() => () => cleanup.current?.(), []);

  const onRowPointerDown = useCallback((e: React.PointerEvent, key: string) => {
    if (e.button !== 0 || opts.current.isReadOnly || ignoredTarget(e.target)) return;
    cleanup.current?.();
    const touchLike = e.pointerType === "touch" || e.pointerType === "pen";
    const row = e.currentTarget as HTMLElement;
    const start = { x: e.clientX, y: e.clientY };
    let ghost: ReturnType<typeof createDragGhost> | null = null;
    let scrollLock: { el: HTMLElement; touchAction: string } | null = null;
    let started = false;
    let movedAfterStart = false;
    let slot: DropSlot | null = null;
    let last = start;
    let raf = 0;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const begin = () => {
      started = true;
      if (touchLike) {
        if (row.isConnected) ghost = createDragGhost(row, last.y);
        const list = opts.current.listRef.current;
        if (list) {
          scrollLock = { el: list, touchAction: list.style.touchAction };
          list.style.touchAction = "none";
        }
      }
      setDragState({ draggedId: key, activeSlot: null });
    };
    if (touchLike) timer = setTimeout(begin, TOUCH_HOLD_MS);
    const autoScroll = () => {
      raf = requestAnimationFrame(autoScroll);
      const list = opts.current.listRef.current;
      if (!started || !list) return;
      const sc = scroller(list);
      const r = sc.getBoundingClientRect();
      if (last.y < r.top + EDGE_PX) sc.scrollTop -= SCROLL_STEP;
      else if (last.y > r.bottom - EDGE_PX) sc.scrollTop += SCROLL_STEP;
    };
    raf = requestAnimationFrame(autoScroll);
    const move = (ev: PointerEvent) => {
      last = { x: ev.clientX, y: ev.clientY };
      const dist = Math.hypot(ev.clientX - start.x, ev.clientY - start.y);
      if (!started) {
        if (touchLike) {
          if (dist > TOUCH_SLOP_PX) finish();
          return;
        }
        if (dist < MOUSE_START_PX) return;
        begin();
      }
      if (dist > TOUCH_SLOP_PX) movedAfterStart = true;
      if (touchLike) ev.preventDefault();
      ghost?.moveTo(ev.clientY);
      const list = opts.current.listRef.current;
      const found = list ? slotAt(list, ev.clientX, ev.clientY) : null;
      if (!sameSlot(found, slot)) {
        slot = found;
        setDragState({ draggedId: key, activeSlot: found });
      }
    };
    const up = (ev: PointerEvent) => {
      if (started) {
        if (touchLike && !movedAfterStart && opts.current.onLongPressRelease) {
          const swallow = (c: Event) => {
            c.stopPropagation();
            c.preventDefault();
          };
          window.addEventListener("click", swallow, { capture: true, once: true });
          setTimeout(() => window.removeEventListener("click", swallow, { capture: true }), 600);
          opts.current.onLongPressRelease(key, ev.clientX, ev.clientY);
        } else {
          const list = opts.current.listRef.current;
          const target = list ? slotAt(list, ev.clientX, ev.clientY) : null;
          if (target) opts.current.onAfterDrop?.(opts.current.dispatchDrop(key, target));
        }
      }
      finish();
    };
    const key_ = (ev: KeyboardEvent) => {
      if (ev.key !== "Escape") return;
      // The drag takes this Escape: the canvas and the command keys leave it alone.
      if (started) ev.preventDefault();
      finish();
    };
    const finish = () => {
      if (timer) clearTimeout(timer);
      cancelAnimationFrame(raf);
      ghost?.remove();
      ghost = null;
      if (scrollLock) scrollLock.el.style.touchAction = scrollLock.touchAction;
      scrollLock = null;
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", finish);
      window.removeEventListener("keydown", key_, true);
      cleanup.current = null;
      setDragState({ draggedId: null, activeSlot: null });
    };
    window.addEventListener("pointermove", move, { passive: false });
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", finish);
    window.addEventListener("keydown", key_, true);
    cleanup.current = finish;
  }, []);

  return { dragState, onRowPointerDown };
}
