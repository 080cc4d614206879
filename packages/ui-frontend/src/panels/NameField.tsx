// A row's name that turns into a text field on double click, or when `editRequest` changes (a
// rename button); Enter or leaving commits a changed, non-blank name of at most 120 characters,
// Escape cancels.
import { useEffect, useRef, useState, type CSSProperties } from "react";

export interface NameFieldProps {
  name: string;
  /** The text the field starts from, when it is not the shown name (a custom name as typed). */
  editValue?: string;
  readOnly: boolean;
  /** Underlines the name with dots. */
  locked?: boolean;
  label: string;
  onCommit: (name: string) => void;
  editRequest?: number;
  style?: CSSProperties;
}

export function NameField(p: NameFieldProps) {
  const [editing, setEditing] = useState(false);
  const start = p.editValue ?? p.name;
  const firstRequest = useRef(p.editRequest);
  useEffect(() => {
    if (p.editRequest !== undefined && p.editRequest !== firstRequest.current && !p.readOnly)
      setEditing(true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.editRequest]);
  if (editing)
    return (
      <input
        autoFocus
        aria-label={p.label}
        maxLength={120}
        defaultValue={start}
        style={{ flex: 1, minWidth: 0, font: "inherit" }}
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          if (e.key === "Enter") (e.target as HTMLInputElement).blur();
          if (e.key === "Escape") setEditing(false);
        }}
        onBlur={(e) => {
          setEditing(false);
          const v = e.target.value.trim().slice(0, 120);
          if (v && v !== start) p.onCommit(v);
        }}
      />
    );
  return (
    <span
      style={{
        flex: 1,
        minWidth: 0,
        overflow: "hidden",
        textOverflow: "ellipsis",
        whiteSpace: "nowrap",
        textDecoration: p.locked ? "underline dotted" : undefined,
        ...p.style,
      }}
      onDoubleClick={() => !p.readOnly && setEditing(true)}
    >
      {p.name}
    </span>
  );
}
