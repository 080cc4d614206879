// The modal every dialog is built on: focus moves in on opening, cycles within
// while open and returns on closing.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  type CSSProperties,
  type KeyboardEvent,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { SAFE_AREA_PADDING_STYLE } from "./safeArea";

export interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  labelledBy?: string;
  ariaLabel?: string;
  position?: "center" | "top";
  topOffsetVh?: number;
  surfaceStyle?: CSSProperties;
  backdropStyle?: CSSProperties;
  closeOnBackdrop?: boolean;
  closeOnEscape?: boolean;
  showCloseButton?: boolean;
  closeLabel?: string;
  closeButtonHook?: string;
  initialFocus?: React.RefObject<HTMLElement | null>;
  children?: ReactNode;
}

const FOCUSABLE_SELECTOR = [
  "a[href]",
  "button:not([disabled])",
  'input:not([type="hidden"])',
  "select",
  "textarea",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

function isHidden(el: HTMLElement): boolean {
  // Browsers answer in one call; the style walk serves test DOMs without it.
  const check = (el as { checkVisibility?: (o?: object) => boolean }).checkVisibility;
  if (typeof check === "function") return !check.call(el, { visibilityProperty: true });
  if (el.closest("[hidden]")) return true;
  const view = el.ownerDocument.defaultView;
  for (let node: HTMLElement | null = el; node; node = node.parentElement) {
    const style = view?.getComputedStyle(node);
    if (style && (style.display === "none" || style.visibility === "hidden")) return true;
  }
  return false;
}

/** The elements Tab cycles over, in document order. */
export function focusableWithin(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE_SELECTOR)).filter((el) => !isHidden(el));
}

/** The first of them, without judging the rest. */
function firstFocusableWithin(root: HTMLElement): HTMLElement | undefined {
  for (const el of root.querySelectorAll<HTMLElement>(FOCUSABLE_SELECTOR)) if (!isHidden(el)) return el;
  return undefined;
}

/**
 * Runs `fn` once the event being dispatched (say the key that opened the dialog) is over,
 * so that event cannot act on the element that takes the focus. Browsers draw the new
 * content before they run the next ordinary task, which costs a whole frame; an animation
 * frame callback comes before that drawing. The timer covers pages that draw no frames
 * (hidden tabs); whichever comes first runs `fn`.
 */
function afterCurrentEvent(fn: () => void): () => void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    fn();
  };
  const frame = typeof requestAnimationFrame === "function" ? requestAnimationFrame(once) : null;
  const timer = setTimeout(once, 0);
  return () => {
    done = true;
    if (frame !== null) cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

export function Modal({
  isOpen,
  onClose,
  labelledBy,
  ariaLabel,
  position = "center",
  topOffsetVh = 10,
  surfaceStyle,
  backdropStyle,
  closeOnBackdrop = false,
  closeOnEscape = true,
  showCloseButton = true,
  closeLabel,
  closeButtonHook,
  initialFocus,
  children,
}: ModalProps) {
  const { t } = useAppTranslation();
  const surfaceRef = useRef<HTMLDivElement>(null);

  // Remember the focus before the surface takes it; give it back on closing
  // only while that element is still part of the page.
  useLayoutEffect(() => {
    if (!isOpen) return;
    const doc = surfaceRef.current?.ownerDocument ?? document;
    const previous = doc.activeElement as HTMLElement | null;
    const cancel = afterCurrentEvent(() => {
      const surface = surfaceRef.current;
      if (!surface) return;
      const target = initialFocus?.current ?? firstFocusableWithin(surface) ?? surface;
      target.focus();
    });
    return () => {
      cancel();
      if (previous && previous !== doc.body && previous.isConnected) previous.focus();
    };
    // initialFocus is read once per opening on purpose.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen]);

  const onCloseRef = useRef(onClose);
  useEffect(() => {
    onCloseRef.current = onClose;
  });

  if (!isOpen) return null;

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Escape") {
      if (!closeOnEscape) return;
      e.preventDefault();
      e.stopPropagation();
      onCloseRef.current();
      return;
    }
    if (e.key !== "Tab") return;
    const surface = surfaceRef.current;
    if (!surface) return;
    const items = focusableWithin(surface);
    if (items.length === 0) {
      // Nowhere to go, and the focus must not leave the dialog.
      e.preventDefault();
      return;
    }
    const active = surface.ownerDocument.activeElement as HTMLElement | null;
    const index = active ? items.indexOf(active) : -1;
    let next: HTMLElement | null = null;
    if (index < 0) next = items[0];
    else if (e.shiftKey && index === 0) next = items[items.length - 1];
    else if (!e.shiftKey && index === items.length - 1) next = items[0];
    if (next) {
      e.preventDefault();
      next.focus();
    }
  };

  const backdrop: CSSProperties = {
    ...SAFE_AREA_PADDING_STYLE,
    position: "fixed",
    inset: 0,
    background: "var(--scrim)",
    zIndex: 1000,
    display: "flex",
    justifyContent: "center",
    alignItems: position === "top" ? "flex-start" : "center",
    ...(position === "top"
      ? { paddingTop: `calc(env(safe-area-inset-top, 0px) + ${topOffsetVh}vh)` }
      : null),
    ...backdropStyle,
  };

  return createPortal(
    <div
      className="modal-backdrop"
      style={backdrop}
      onClick={(e) => {
        if (closeOnBackdrop && e.target === e.currentTarget) onCloseRef.current();
      }}
    >
      <div
        ref={surfaceRef}
        className="modal-surface"
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={labelledBy ? undefined : ariaLabel}
        data-stall-surface="dialog"
        tabIndex={-1}
        style={{ position: "relative", ...surfaceStyle }}
        onClick={(e) => e.stopPropagation()}
        onKeyDown={onKeyDown}
      >
        {children}
        {/* After the content: the first field, not the close button, takes the focus. */}
        {showCloseButton && (
          <button
            type="button"
            className="modal-close"
            aria-label={closeLabel ?? t("common.close")}
            data-onboarding={closeButtonHook}
            style={{ position: "absolute", top: 8, right: 8, width: 28, height: 28 }}
            onClick={() => onCloseRef.current()}
          >
            ×
          </button>
        )}
      </div>
    </div>,
    document.body,
  );
}
