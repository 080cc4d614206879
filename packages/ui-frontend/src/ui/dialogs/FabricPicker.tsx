import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { FABRIC_PRESETS, type FabricPreset } from "../../settings/fabricPresets";

export interface FabricPickerProps {
  value: string;
  onChange: (presetId: string) => void;
  label: string;
  footer?: (close: () => void) => ReactNode;
  note?: (preset: FabricPreset) => ReactNode;
}

const LIST_WIDTH = 300;
const EDGE = 8;

/** Where the list goes: 4 px under the button, right edges aligned, kept 8 px inside the window. */
export function fabricListPlacement(
  button: { left: number; right: number; bottom: number },
  viewport: { width: number; height: number },
) {
  const left = Math.max(
    EDGE,
    Math.min(button.right - LIST_WIDTH, viewport.width - EDGE - LIST_WIDTH),
  );
  return {
    left,
    top: button.bottom + 4,
    width: LIST_WIDTH,
    maxHeight: Math.min(520, viewport.height - 80),
  };
}

export function FabricPicker({ value, onChange, label, footer, note }: FabricPickerProps) {
  const { t } = useAppTranslation();
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const [place, setPlace] = useState<ReturnType<typeof fabricListPlacement> | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const rows = useRef<(HTMLDivElement | null)[]>([]);

  const name = (p: FabricPreset) => t(p.nameKey, { defaultValue: p.name });
  const selected = FABRIC_PRESETS.find((p) => p.id === value);

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) button.current?.focus();
  };
  const openList = () => {
    const i = FABRIC_PRESETS.findIndex((p) => p.id === value);
    setActive(i < 0 ? 0 : i);
    setOpen(true);
  };

  useLayoutEffect(() => {
    if (!open || !button.current) return;
    setPlace(
      fabricListPlacement(button.current.getBoundingClientRect(), {
        width: window.innerWidth,
        height: window.innerHeight,
      }),
    );
  }, [open]);

  useEffect(() => {
    if (open) rows.current[active]?.focus();
  }, [open, active, place]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node;
      if (!list.current?.contains(target) && !button.current?.contains(target)) close(false);
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [open]);

  const choose = (p: FabricPreset) => {
    close(true);
    if (p.id !== value) onChange(p.id);
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        className="fabric-picker"
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => (open ? close(false) : openList())}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" && !open) {
            e.preventDefault();
            openList();
          }
        }}
      >
        {selected ? name(selected) : value}
      </button>
      {open &&
        createPortal(
          <div
            ref={list}
            className="fabric-picker__popup"
            style={{
              position: "fixed",
              left: place?.left ?? 0,
              top: place?.top ?? 0,
              width: LIST_WIDTH,
              maxHeight: place?.maxHeight ?? 520,
              overflowY: "auto",
              zIndex: 1050,
              visibility: place ? "visible" : "hidden",
            }}
          >
            <div
              role="listbox"
              aria-label={label}
              onKeyDown={(e) => {
                const n = FABRIC_PRESETS.length;
                if (e.key === "ArrowDown") setActive((i) => (i + 1) % n);
                else if (e.key === "ArrowUp") setActive((i) => (i - 1 + n) % n);
                else if (e.key === "Escape") close(true);
                else if (e.key === "Enter" || e.key === " ") choose(FABRIC_PRESETS[active]);
                else return;
                e.preventDefault();
                e.stopPropagation();
              }}
            >
              {FABRIC_PRESETS.map((p, i) => (
                <div
                  key={p.id}
                  ref={(el) => {
                    rows.current[i] = el;
                  }}
                  role="option"
                  aria-selected={p.id === value}
                  tabIndex={i === active ? 0 : -1}
                  className="fabric-picker__row"
                  onClick={() => choose(p)}
                >
                  <div className="fabric-picker__name">{name(p)}</div>
                  <div className="fabric-picker__assumes">
                    {t("fabric.assumesLine", {
                      assumes: t(p.assumesKey, { defaultValue: p.assumes }),
                    })}
                  </div>
                  {note?.(p)}
                </div>
              ))}
            </div>
            {footer?.(() => close(true))}
          </div>,
          document.body,
        )}
    </>
  );
}
