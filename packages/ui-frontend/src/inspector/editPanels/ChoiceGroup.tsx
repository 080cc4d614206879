// A segmented radio group whose choices show an icon and a visible label.
import "./editPanels.css";
import { Icon } from "../../ui/kit";

export interface Choice<V extends string> {
  value: V;
  label: string;
  icon: string;
}

export function ChoiceGroup<V extends string>(p: {
  label: string;
  choices: readonly Choice<V>[];
  value: V | null;
  onChange: (value: V) => void;
}) {
  return (
    <div className="ins-choice-group" role="radiogroup" aria-label={p.label}>
      {p.choices.map((c) => (
        <button
          key={c.value}
          type="button"
          role="radio"
          aria-checked={c.value === p.value}
          className={`ins-choice${c.value === p.value ? " is-active" : ""}`}
          // An unchanged choice is no edit.
          onClick={() => c.value !== p.value && p.onChange(c.value)}
        >
          <Icon name={c.icon} size={16} />
          <span>{c.label}</span>
        </button>
      ))}
    </div>
  );
}
