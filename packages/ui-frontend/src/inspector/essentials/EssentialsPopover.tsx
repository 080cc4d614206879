// A floating panel under its button. Its grip moves it; where a drag ends is where every
// popover opens until the page is reloaded; a double-click on the grip puts them back.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Tooltip, useAppTranslation } from "../../ui/kit";

export const POPOVER_WIDTH = 300;
export const POPOVER_GAP = 6;
export const WINDOW_MARGIN = 8;

interface Place {
  left: number;
  top: number;
}

/** The place a grip drag last ended, shared by every popover of the page; never stored. */
let remembered: Place | null = null;

export function forgetPopoverPlace() {
  remembered = null;
}

/** A place kept `WINDOW_MARGIN` inside a window of the given size. */
export function keepInside(
  place: Place,
  size: { width: number; height: number },
  win: { width: number; height: number },
): Place {
  const maxLeft = Math.max(WINDOW_MARGIN, win.width - size.width - WINDOW_MARGIN);
  const maxTop = Math.max(WINDOW_MARGIN, win.height - size.height - WINDOW_MARGIN);
  return {
    left: Math.min(maxLeft, Math.max(WINDOW_MARGIN, place.left)),
    top: Math.min(maxTop, Math.max(WINDOW_MARGIN, place.top)),
  };
}

/** Under the button, 6 px below it, right edges aligned. */
export function placeUnder(button: DOMRect, width: number): Place {
  return { left: button.right - width, top: button.bottom + POPOVER_GAP };
}

export interface EssentialsPopoverProps {
  label: string;
  /** Button content; the label when absent. */
  glyph?: ReactNode;
  tooltip?: string;
  title?: string;
  testId?: string;
  children: ReactNode | (() => ReactNode);
}

export function EssentialsPopover(p: EssentialsPopoverProps) {
  const { t } = useAppTranslation();
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<Place | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);

  const win = () => ({ width: window.innerWidth, height: window.innerHeight });
  const size = () => {
    const r = panel.current?.getBoundingClientRect();
    return { width: r?.width || POPOVER_WIDTH, height: r?.height || 0 };
  };
  const underButton = useCallback(() => {
    const b = button.current!.getBoundingClientRect();
    return keepInside(placeUnder(b, size().width), size(), win());
  }, []);

  useLayoutEffect(() => {
    if (!open) return;
    setPlace(remembered ? keepInside(remembered, size(), win()) : underButton());
  }, [open, underButton]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node;
      if (panel.current?.contains(target) || button.current?.contains(target)) return;
      setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      setOpen(false);
      button.current?.focus();
    };
    const onResize = () => setPlace((cur) => (cur ? keepInside(cur, size(), win()) : cur));
    document.addEventListener("pointerdown", onDown, true);
    document.addEventListener("keydown", onKey, true);
    window.addEventListener("resize", onResize);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("resize", onResize);
    };
  }, [open]);

  const startDrag = (e: React.PointerEvent) => {
    if (e.button !== 0 || !place) return;
    e.preventDefault();
    const start = { x: e.clientX, y: e.clientY, left: place.left, top: place.top };
    let last = place;
    const move = (ev: PointerEvent) => {
      last = keepInside(
        { left: start.left + ev.clientX - start.x, top: start.top + ev.clientY - start.y },
        size(),
        win(),
      );
      setPlace(last);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      remembered = last;
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const body = typeof p.children === "function" ? p.children() : p.children;
  return (
    <>
      <Tooltip label={p.tooltip ?? p.label} disabled={open}>
        <button
          ref={button}
          type="button"
          className={`ess-pop-btn${p.glyph ? " ess-pop-btn--glyph" : ""}${open ? " is-open" : ""}`}
          aria-pressed={open}
          aria-label={p.glyph ? p.label : undefined}
          aria-haspopup="dialog"
          data-testid={p.testId}
          onClick={() => setOpen(!open)}
        >
          {p.glyph ?? p.label}
        </button>
      </Tooltip>
      {open &&
        createPortal(
          <div
            ref={panel}
            className="ess-popover"
            role="dialog"
            aria-label={p.title ?? p.label}
            style={{
              width: POPOVER_WIDTH,
              left: place?.left ?? -9999,
              top: place?.top ?? -9999,
            }}
          >
            <div
              className="ess-popover__grip"
              title={t("essentials.gripHint")}
              aria-label={t("essentials.gripHint")}
              onPointerDown={startDrag}
              onDoubleClick={() => {
                remembered = null;
                setPlace(underButton());
              }}
            />
            {p.title && <div className="ess-popover__title">{p.title}</div>}
            <div className="ess-popover__body object-inspector">{body}</div>
          </div>,
          document.body,
        )}
    </>
  );
}
