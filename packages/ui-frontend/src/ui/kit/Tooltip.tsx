// The one tooltip of the front end: a hover/focus/long-press hint rendered in a
// portal so panels with clipped overflow never cut it off.
import {
  cloneElement,
  isValidElement,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useReducer,
  useRef,
  useState,
  type ReactElement,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";
import { useTouchFormFactor } from "./touch";

export type TooltipState = "hidden" | "pending" | "visible";
export type TooltipEvent = "show-request" | "force-show" | "timer-fire" | "show-cancel";
export type TooltipPlacement = "top" | "bottom" | "left" | "right";

/** Next state; the caller starts the delay timer on entering pending and clears it on leaving. */
export function tooltipReducer(state: TooltipState, event: TooltipEvent): TooltipState {
  switch (event) {
    case "show-request":
      return state === "hidden" ? "pending" : state;
    case "force-show":
      return "visible";
    case "timer-fire":
      return state === "pending" ? "visible" : state;
    case "show-cancel":
      return "hidden";
  }
}

export const TOOLTIP_GAP = 6;
export const TOOLTIP_MARGIN = 4;
export const LONG_PRESS_MS = 450;
export const TOUCH_LINGER_MS = 2200;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Where the tooltip goes: the preferred side if it fits, else the other side if that fits, else the roomier side. */
export function placeTooltip(
  anchor: Box,
  tip: { width: number; height: number },
  viewport: { width: number; height: number },
  placement: TooltipPlacement,
): { left: number; top: number; side: TooltipPlacement } {
  const vertical = placement === "top" || placement === "bottom";
  const start = vertical ? anchor.top : anchor.left;
  const size = vertical ? anchor.height : anchor.width;
  const extent = vertical ? viewport.height : viewport.width;
  const need = vertical ? tip.height : tip.width;
  const before = start - TOOLTIP_GAP - TOOLTIP_MARGIN;
  const after = extent - (start + size) - TOOLTIP_GAP - TOOLTIP_MARGIN;
  const preferBefore = placement === "top" || placement === "left";
  let useBefore: boolean;
  if (need <= (preferBefore ? before : after)) useBefore = preferBefore;
  else if (need <= (preferBefore ? after : before)) useBefore = !preferBefore;
  else useBefore = before > after;
  const main = useBefore ? start - TOOLTIP_GAP - need : start + size + TOOLTIP_GAP;

  const crossStart = vertical ? anchor.left : anchor.top;
  const crossSize = vertical ? anchor.width : anchor.height;
  const crossExtent = vertical ? viewport.width : viewport.height;
  const crossNeed = vertical ? tip.width : tip.height;
  const centred = crossStart + crossSize / 2 - crossNeed / 2;
  const cross = Math.max(TOOLTIP_MARGIN, Math.min(centred, crossExtent - TOOLTIP_MARGIN - crossNeed));

  const side: TooltipPlacement = vertical ? (useBefore ? "top" : "bottom") : useBefore ? "left" : "right";
  return vertical ? { left: cross, top: main, side } : { left: main, top: cross, side };
}

// One key: optional modifiers, then a single character, function key, named key,
// punctuation or arrow/return/delete symbol.
const MOD = "(?:(?:[⌘⇧⌥⌃]|ctrl|cmd|shift|alt|option|command|control)\\s*\\+?\\s*)";
const KEY =
  "(?:[a-z0-9]|f[1-9][0-9]?|esc|tab|space|enter|delete|backspace|home|end|[`~!@#$%^&*()\\-_=+\\[\\]{};:'\",.<>/?\\\\|]|[←→↑↓⏎↩↵⌫⌦])";
const ONE = `${MOD}*${KEY}`;
const SHORTCUT_ONLY = new RegExp(`^\\s*\\(?\\s*${ONE}(?:\\s*(?:/|,|\\bor\\b)\\s*${ONE})*\\s*\\)?\\s*$`, "i");

/** True when a description says nothing but a keyboard shortcut (pointless on a touch screen). */
export function isShortcutOnly(text: string): boolean {
  return SHORTCUT_ONLY.test(text);
}

function prefersReducedMotion(): boolean {
  return typeof window !== "undefined" && !!window.matchMedia?.("(prefers-reduced-motion: reduce)").matches;
}

function isFocusVisible(el: Element): boolean {
  try {
    return el.matches(":focus-visible");
  } catch {
    return true;
  }
}

export interface TooltipProps {
  label: ReactNode;
  description?: ReactNode;
  placement?: TooltipPlacement;
  delayMs?: number;
  disabled?: boolean;
  children: ReactElement;
}

type Handler = (e: never) => void;

export function Tooltip({ label, description, placement = "top", delayMs = 150, disabled, children }: TooltipProps) {
  const [state, dispatch] = useReducer(tooltipReducer, "hidden");
  const id = useId();
  const touchLayout = useTouchFormFactor() === "touch";
  const anchorRef = useRef<Element | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const swallowClick = useRef(false);
  const stateRef = useRef(state);
  stateRef.current = state;

  const clear = () => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
  };
  const later = (ms: number, event: TooltipEvent) => {
    clear();
    timer.current = setTimeout(() => {
      timer.current = undefined;
      dispatch(event);
    }, ms);
  };
  const request = () => {
    if (disabled) return;
    if (prefersReducedMotion()) {
      clear();
      dispatch("force-show");
    } else if (stateRef.current === "hidden") {
      dispatch("show-request");
      later(delayMs, "timer-fire");
    }
  };
  const cancel = useCallback(() => {
    clear();
    dispatch("show-cancel");
  }, []);

  useEffect(() => {
    if (disabled) cancel();
  }, [disabled, cancel]);
  useEffect(() => clear, []);

  // Escape hides from anywhere while the tip is shown or pending.
  useEffect(() => {
    if (state === "hidden") return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") cancel();
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [state, cancel]);

  if (!isValidElement(children)) return <>{children}</>;
  const own = children.props as Record<string, unknown>;
  const chain =
    (name: string, mine: (e: React.SyntheticEvent & Record<string, unknown>) => void) =>
    (e: React.SyntheticEvent & Record<string, unknown>) => {
      mine(e);
      (own[name] as Handler | undefined)?.(e as never);
    };
  const isTouch = (e: Record<string, unknown>) => e.pointerType === "touch";

  const shownDescription = description && !(touchLayout && typeof description === "string" && isShortcutOnly(description)) ? description : null;
  const visible = state === "visible" && !disabled;
  const describedBy = [own["aria-describedby"], visible ? id : undefined].filter(Boolean).join(" ") || undefined;

  const anchor = cloneElement(children as ReactElement<Record<string, unknown>>, {
    ref: (el: Element | null) => {
      anchorRef.current = el;
      const r = (children as unknown as { ref?: unknown }).ref;
      if (typeof r === "function") r(el);
      else if (r && typeof r === "object") (r as { current: unknown }).current = el;
    },
    "aria-describedby": describedBy,
    onPointerEnter: chain("onPointerEnter", (e) => {
      if (!isTouch(e)) request();
    }),
    onPointerLeave: chain("onPointerLeave", (e) => {
      if (!isTouch(e)) cancel();
    }),
    onPointerDown: chain("onPointerDown", (e) => {
      if (!isTouch(e)) return cancel();
      if (disabled) return;
      swallowClick.current = false;
      clear();
      timer.current = setTimeout(() => {
        timer.current = undefined;
        swallowClick.current = true;
        dispatch("force-show");
      }, LONG_PRESS_MS);
    }),
    onPointerUp: chain("onPointerUp", (e) => {
      if (!isTouch(e)) return;
      if (stateRef.current === "visible") later(TOUCH_LINGER_MS, "show-cancel");
      else cancel();
    }),
    onPointerCancel: chain("onPointerCancel", () => cancel()),
    onFocus: chain("onFocus", (e) => {
      if (isFocusVisible(e.currentTarget as unknown as Element)) request();
    }),
    onBlur: chain("onBlur", () => cancel()),
    onClickCapture: chain("onClickCapture", (e) => {
      if (!swallowClick.current) return;
      swallowClick.current = false;
      e.preventDefault();
      e.stopPropagation();
    }),
    onContextMenu: chain("onContextMenu", (e) => {
      if (swallowClick.current) e.preventDefault();
    }),
  });

  return (
    <>
      {anchor}
      {visible && typeof document !== "undefined" &&
        createPortal(
          <TooltipBox id={id} anchor={anchorRef} placement={placement} label={label} description={shownDescription} />,
          document.body,
        )}
    </>
  );
}

function TooltipBox(p: {
  id: string;
  anchor: React.MutableRefObject<Element | null>;
  placement: TooltipPlacement;
  label: ReactNode;
  description: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number; side: TooltipPlacement } | null>(null);
  useLayoutEffect(() => {
    const a = p.anchor.current;
    const t = box.current;
    if (!a || !t) return;
    const r = a.getBoundingClientRect();
    const tr = t.getBoundingClientRect();
    setPos(
      placeTooltip(
        { left: r.left, top: r.top, width: r.width, height: r.height },
        { width: tr.width, height: tr.height },
        { width: window.innerWidth, height: window.innerHeight },
        p.placement,
      ),
    );
  }, [p.anchor, p.placement, p.label, p.description]);
  return (
    <div
      ref={box}
      id={p.id}
      role="tooltip"
      className="fk-tooltip"
      data-side={pos?.side}
      style={{
        position: "fixed",
        left: pos?.left ?? 0,
        top: pos?.top ?? 0,
        visibility: pos ? "visible" : "hidden",
        maxWidth: 280,
        zIndex: 2147483647,
        pointerEvents: "none",
        padding: "4px 8px",
        borderRadius: 4,
        border: "1px solid var(--panel-border)",
        background: "var(--surface-bg)",
        color: "var(--surface-fg)",
        fontSize: 12,
        lineHeight: 1.35,
        boxShadow: "var(--shadow-float)",
      }}
    >
      <div style={{ fontWeight: 600 }}>{p.label}</div>
      {p.description && <div style={{ opacity: 0.8 }}>{p.description}</div>}
    </div>
  );
}

export interface HelpTipProps {
  title: ReactNode;
  body: ReactNode;
  ariaLabel?: string;
  placement?: TooltipPlacement;
}

/** A small round "?" that explains a panel or control. */
export function HelpTip({ title, body, ariaLabel, placement = "top" }: HelpTipProps) {
  return (
    <Tooltip label={title} description={body} placement={placement}>
      <button
        type="button"
        className="fk-help-tip"
        aria-label={ariaLabel ?? (typeof title === "string" ? title : "Help")}
        style={{
          width: 15,
          height: 15,
          minWidth: 15,
          padding: 0,
          borderRadius: "50%",
          border: "1px solid currentColor",
          background: "transparent",
          color: "inherit",
          fontSize: 10,
          lineHeight: "13px",
          cursor: "help",
          opacity: 0.75,
          alignSelf: "center",
        }}
      >
        ?
      </button>
    </Tooltip>
  );
}
