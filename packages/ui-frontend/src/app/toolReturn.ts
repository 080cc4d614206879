// The fill-angle and satin-guide tools are armed for one job on the selection: choosing one again,
// finishing or leaving it returns to the tool that was active before it was armed.
import { useRef } from "react";

export const RETURNING_TOOLS: ReadonlySet<string> = new Set(["fill_angle", "satin_guide"]);

/** The tool after choosing `chosen` while `current` is active, and the tool to return to. */
export function chooseTool(
  current: string,
  chosen: string,
  before: string,
): { tool: string; before: string } {
  if (!RETURNING_TOOLS.has(chosen)) return { tool: chosen, before };
  if (current === chosen) return { tool: before, before };
  // Switching between two armed tools keeps the tool both return to.
  return { tool: chosen, before: RETURNING_TOOLS.has(current) ? before : current };
}

/** The tool after finishing the current one: back to the remembered tool, else select. */
export const toolAfterCommit = (current: string, before: string): string =>
  RETURNING_TOOLS.has(current) ? before : "select";

/** Tool choice with the return rule; `current` is the tool of this render. */
export function useToolReturn(current: string, setTool: (tool: string) => void) {
  const before = useRef("select");
  return {
    choose(chosen: string) {
      const next = chooseTool(current, chosen, before.current);
      before.current = next.before;
      setTool(next.tool);
    },
    leave: () => setTool(toolAfterCommit(current, before.current)),
  };
}
