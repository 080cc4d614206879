// A button row with its description. Unavailable buttons stay focusable so the
// description that says why can still be reached, and pressing them does nothing.
import { useId } from "react";

export function ActionRow(p: {
  label: string;
  description?: string;
  available: boolean;
  onPress: () => void;
}) {
  const id = useId();
  return (
    <div className="ins-action-row">
      <button
        type="button"
        className="ins-action-row__button"
        aria-disabled={p.available ? undefined : true}
        aria-describedby={p.description ? id : undefined}
        onClick={() => p.available && p.onPress()}
      >
        {p.label}
      </button>
      {p.description && (
        <span id={id} className="ins-action-row__description">
          {p.description}
        </span>
      )}
    </div>
  );
}
