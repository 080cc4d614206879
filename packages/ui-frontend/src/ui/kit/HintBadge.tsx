// The "?" badge beside a row label; its description shows in the shared tooltip.
import { Tooltip } from "./Tooltip";

export interface HintBadgeProps {
  label: string;
  description: string;
  testId?: string;
}

export function HintBadge({ label, description, testId }: HintBadgeProps) {
  return (
    <Tooltip label={label} description={description} placement="bottom">
      <button type="button" className="ins-hint-badge" aria-label={label} data-testid={testId}>
        ?
      </button>
    </Tooltip>
  );
}
