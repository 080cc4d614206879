// An inline rename: the value as a button that turns into a text field; Enter or leaving commits,
// Escape cancels. A blank or unchanged text commits nothing.
import { useEffect, useRef, useState } from "react";

export interface RenameFieldProps {
  value: string;
  onCommit: (text: string) => void;
  ariaLabel?: string;
  placeholder?: string;
  maxLength?: number;
  readOnly?: boolean;
  readOnlyTitle?: string;
  editTrigger?: "click" | "doubleClick";
  /** A counter: each change opens the field for editing. */
  editRequest?: number;
}

export function RenameField({
  value,
  onCommit,
  ariaLabel = "Rename",
  placeholder,
  maxLength = 80,
  readOnly = false,
  readOnlyTitle,
  editTrigger = "click",
  editRequest,
}: RenameFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const firstRequest = useRef(editRequest);

  useEffect(() => {
    if (editRequest === undefined || editRequest === firstRequest.current || readOnly) return;
    setDraft(value);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editRequest]);

  useEffect(() => {
    if (draft === null) return;
    input.current?.focus();
    input.current?.select();
    // A press outside the field ends editing the way leaving it does.
    const onDown = (e: PointerEvent) => {
      if (e.target instanceof Node && input.current && !input.current.contains(e.target))
        input.current.blur();
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [draft === null]);

  const commit = () => {
    if (draft === null) return;
    const text = draft.trim();
    setDraft(null);
    if (text !== "" && text !== value) onCommit(text);
  };

  if (draft !== null) {
    return (
      <input
        ref={input}
        className="rename-field__input"
        aria-label={ariaLabel}
        value={draft}
        maxLength={maxLength}
        placeholder={placeholder}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === "Enter") commit();
          else if (e.key === "Escape") setDraft(null);
          e.stopPropagation();
        }}
        style={{
          font: "inherit",
          minWidth: 120,
          padding: "2px 6px",
          border: "1px solid var(--accent-bg)",
          borderRadius: 4,
          background: "var(--panel-bg)",
          color: "var(--text-primary)",
        }}
      />
    );
  }
  const open = () => {
    if (readOnly) {
      onCommit(value);
      return;
    }
    setDraft(value);
  };
  return (
    <button
      type="button"
      className="rename-field"
      aria-label={ariaLabel}
      title={readOnly ? readOnlyTitle : undefined}
      onClick={editTrigger === "click" ? open : undefined}
      onDoubleClick={editTrigger === "doubleClick" ? open : undefined}
      style={{
        font: "inherit",
        fontWeight: 600,
        background: "transparent",
        border: "1px solid transparent",
        borderRadius: 4,
        padding: "2px 6px",
        color: value ? "var(--text-primary)" : "var(--text-muted)",
        cursor: readOnly ? "default" : "text",
        maxWidth: 320,
        overflow: "hidden",
        textOverflow: "ellipsis",
        whiteSpace: "nowrap",
      }}
    >
      {value || placeholder}
    </button>
  );
}
