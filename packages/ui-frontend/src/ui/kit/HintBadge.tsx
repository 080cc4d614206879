// The "?" badge beside a row label. Until the shared tooltip lands in this
// module, the description rides on the button's accessible description.
import { useId } from "react";

export interface HintBadgeProps {
  label: string;
  description: string;
  testId?: string;
}

export function HintBadge({ label, description, testId }: HintBadgeProps) {
  const id = useId();
  return (
    <>
      <button
        type="button"
        className="ins-hint-badge"
        aria-label={label}
        aria-describedby={id}
        title={description}
        data-testid={testId}
      >
        ?
      </button>
      <span id={id} hidden>
        {description}
      </span>
    </>
  );
}
