// The one input behaviour of the kit's number fields: the field shows a draft;
// only the browser's own change event (blur, Enter, spinner) commits it.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type ChangeEvent,
  type KeyboardEvent,
} from "react";
import { clampNumber, formatNumber, parseNumberText } from "./numberText";

export interface NumberDraftOptions {
  value: number;
  decimals?: number;
  min?: number;
  max?: number;
  onChange?: (value: number) => void;
  onCommit?: (value: number) => void;
}

export function useNumberDraft({
  value,
  decimals,
  min,
  max,
  onChange,
  onCommit,
}: NumberDraftOptions) {
  // A value that is not a number (a mixed selection) shows an empty field.
  const formatted = Number.isFinite(value) ? formatNumber(value, decimals) : "";
  const [draft, setDraft] = useState(formatted);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const latest = useRef({ value, formatted, decimals, min, max, onCommit });
  latest.current = { value, formatted, decimals, min, max, onCommit };

  // The draft follows the value whenever the value or the decimals change.
  useEffect(() => setDraft(formatted), [formatted]);

  const commitText = useCallback((text: string) => {
    const {
      value: current,
      formatted: shown,
      decimals: places,
      min: lo,
      max: hi,
      onCommit: commit,
    } = latest.current;
    const parsed = parseNumberText(text);
    if (!Number.isFinite(parsed)) {
      setDraft(shown);
      if (inputRef.current) inputRef.current.value = shown;
      return;
    }
    const next = clampNumber(parsed, lo, hi);
    const nextText = formatNumber(next, places);
    setDraft(nextText);
    if (inputRef.current) inputRef.current.value = nextText;
    if (next !== current) commit?.(next);
  }, []);

  // React's onChange fires on every keystroke; the native change event is the commit.
  const listener = useRef<EventListener | null>(null);
  const ref = useCallback(
    (el: HTMLInputElement | null) => {
      if (inputRef.current && listener.current)
        inputRef.current.removeEventListener("change", listener.current);
      inputRef.current = el;
      listener.current = null;
      if (el) {
        listener.current = () => commitText(el.value);
        el.addEventListener("change", listener.current);
      }
    },
    [commitText],
  );

  const handleInput = (e: ChangeEvent<HTMLInputElement>) => {
    setDraft(e.target.value);
    const parsed = parseNumberText(e.target.value);
    if (Number.isFinite(parsed)) onChange?.(parsed);
  };

  const handleKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") e.currentTarget.blur();
    else if (e.key === "Escape") {
      setDraft(latest.current.formatted);
      e.currentTarget.value = latest.current.formatted;
      e.currentTarget.blur();
    }
  };

  return { draft, ref, inputRef, handleInput, handleKeyDown, commitText };
}
