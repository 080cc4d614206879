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
    const start = { x: e.clientX, y: e.clientY };
    let started = false;
    let movedAfterStart = false;
    let slot: DropSlot | null = null;
    let last = start;
    let raf = 0;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const begin = () => {
      started = true;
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
      if (ev.key === "Escape") finish();
    };
    const finish = () => {
      if (timer) clearTimeout(timer);
      cancelAnimationFrame(raf);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", finish);
      window.removeEventListener("keydown", key_);
      cleanup.current = null;
      setDragState({ draggedId: null, activeSlot: null });
    };
    window.addEventListener("pointermove", move, { passive: false });
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", finish);
    window.addEventListener("keydown", key_);
    cleanup.current = finish;
  }, []);

  return { dragState, onRowPointerDown };
}
