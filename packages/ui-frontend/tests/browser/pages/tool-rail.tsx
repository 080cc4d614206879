// The tool rail alone beside an empty area, held as the root holds it. "?readOnly=1" shows it
// for a design that can only be viewed. Reachable as `window.railTest`.
import "../../../src/styles/index.css";
import "../../../src/i18n";
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { memoCommands } from "../../../src/editor/commands/commands";
import { cachedStoredBindings } from "../../../src/editor/commands/keys";
import { ToolRail } from "../../../src/app/ToolRail";
import { useSlotMemory } from "../../../src/app/toolRailRoot";

const readOnly = new URLSearchParams(location.search).get("readOnly") === "1";
const state = { tool: "select", actions: [] as string[] };
(window as unknown as { railTest: typeof state }).railTest = state;

function Page() {
  const [tool, setTool] = useState("select");
  state.tool = tool;
  const memory = useSlotMemory(tool);
  return (
    <div style={{ display: "flex", height: "100vh", background: "var(--canvas-bg)" }}>
      <ToolRail
        active={tool}
        onChange={setTool}
        onAction={(id) => state.actions.push(id)}
        readOnly={readOnly}
        slotMemory={memory}
        commands={memoCommands(cachedStoredBindings())}
      />
      <output aria-label="Active tool" style={{ margin: 16, color: "var(--text-primary)" }}>
        {tool}
      </output>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Page />);
