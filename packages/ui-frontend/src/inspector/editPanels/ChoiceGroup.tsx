// A segmented radio group whose choices show an icon and a visible label.
import "./editPanels.css";
import { Icon, Tooltip } from "../../ui/kit";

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
  /** Icons only, each label in its tooltip (the essentials bar). */
  compact?: boolean;
}) {
  return (
    <div className="ins-choice-group" role="radiogroup" aria-label={p.label}>
      {p.choices.map((c) => {
        const button = (
          <button
            key={c.value}
            type="button"
            role="radio"
            aria-checked={c.value === p.value}
            aria-label={p.compact ? c.label : undefined}
            className={`ins-choice${c.value === p.value ? " is-active" : ""}`}
            // An unchanged choice is no edit.
            onClick={() => c.value !== p.value && p.onChange(c.value)}
          >
            <Icon name={c.icon} size={p.compact ? 19 : 16} />
            {!p.compact && <span>{c.label}</span>}
          </button>
        );
        return p.compact ? (
          <Tooltip key={c.value} label={c.label} placement="bottom">
            {button}
          </Tooltip>
        ) : (
          button
        );
      })}
    </div>
  );
}
