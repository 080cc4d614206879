// Test page: the dock workspace with the design canvas on a fresh document store, a plain
// tool switcher and Mod+Z / Mod+Shift+Z, until the application shell exists. Reachable as
// `window.canvasTest`. The stored layout lives in local storage under LAYOUT_KEY.
import { useEffect, useMemo, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import { DocumentStore, createAction, type ActionRecord } from "../../../src/document";
import { i18n } from "../../../src/i18n";
import { CanvasEditor, type CanvasEditorHandle } from "../../../src/canvas/CanvasEditor";
import { WorkspaceLayout } from "../../../src/panels/dock/DockWorkspace";
import type { DockviewApi } from "dockview";
import { GpuViewport } from "../../../src/gpu/GpuViewport";
import { DEFAULT_CANVAS_THEME } from "../../../src/canvas/theme";

const LAYOUT_KEY = "fk.testPage.layout";
const TOOLS = [
  ["select", "Select"],
  ["pan", "Pan"],
  ["shape_rect", "Rectangle"],
  ["shape_ellipse", "Ellipse"],
  ["pen", "Pen"],
  ["satin", "Satin"],
] as const;

const store = new DocumentStore();
/** Object context menus the canvas asked for, newest last. */
const menus: unknown[] = [];
/** Warning text keys the canvas reported for drawings it could not commit. */
const warnings: string[] = [];
const params = new URLSearchParams(location.search);
/** "?gpu=1": the GPU viewport draws the stitches under the 2D canvas. */
const gpuStitch = params.get("gpu") === "1";
/** "?mode=stitch": objects drawn as their stitches, with connectors. */
const stitchMode = gpuStitch || params.get("mode") === "stitch";

function App() {
  const [tool, setTool] = useState("select");
  const [selection, setSelection] = useState<string[]>([]);
  const [zoom, setZoom] = useState(0);
  // "?gpu=1": the GPU layer draws the stitches under the 2D canvas once it is ready.
  const [gpuReady, setGpuReady] = useState(false);
  const editor = useRef<CanvasEditorHandle>(null);
  const dock = useRef<DockviewApi | null>(null);
  const initialLayout = useMemo(() => {
    try {
      return localStorage.getItem(LAYOUT_KEY);
    } catch {
      return null;
    }
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement;
      if (t && /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName)) return;
      if (!(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== "z") return;
      e.preventDefault();
      if (e.shiftKey) store.redo();
      else store.undo();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  useEffect(() => {
    (window as unknown as { canvasTest: unknown }).canvasTest = {
      store,
      editor: () => editor.current,
      dock: () => dock.current,
      selection: () => selectionRef.current,
      setSelection,
      setTool,
      menus,
      warnings,
      overrides: () => [...store.getSnapshot().connectionOverrides],
      /** Switches the interface language, as the settings screen does. */
      language: (code: string) => i18n.changeLanguage(code),
      /** Applies actions as one undo step, for set-ups the page has no control for. */
      apply(actions: [string, unknown][]) {
        store.pushUndo();
        for (const [type, payload] of actions) store.dispatch(createAction(type as never, payload as never) as ActionRecord);
      },
    };
  }, []);
  const selectionRef = useRef(selection);
  selectionRef.current = selection;

  const panelData = useMemo(
    () => ({
      store,
      selection,
      setSelection,
      isReadOnly: false,
      onReadOnlyAttempt: () => {},
      inspector: <div style={{ padding: 12, color: "#777", fontSize: 13 }}>Nothing to show yet.</div>,
      assistant: <div style={{ padding: 12, color: "#777", fontSize: 13 }}>Chat is not connected on this page.</div>,
    }),
    [selection],
  );

  const toolRail = (
    <div role="toolbar" aria-label="Tools" style={{ display: "flex", flexDirection: "column", gap: 4, padding: 6, borderRight: "1px solid #ddd", background: "#fafafa", width: 84 }}>
      {TOOLS.map(([id, label]) => (
        <button key={id} aria-pressed={tool === id} onClick={() => setTool(id)} style={{ fontSize: 12, padding: "4px 6px", background: tool === id ? "#dfe8fb" : "#fff", border: "1px solid #ccc", borderRadius: 4 }}>
          {label}
        </button>
      ))}
      <output aria-label="Zoom" style={{ fontSize: 12, textAlign: "center", marginTop: 8 }}>
        {zoom} %
      </output>
    </div>
  );

  return (
    <WorkspaceLayout
      toolRail={toolRail}
      panelData={panelData}
      initialLayout={initialLayout}
      onPersistLayout={(text) => {
        try {
          localStorage.setItem(LAYOUT_KEY, text);
        } catch {
          // The page keeps working without storage.
        }
      }}
      onDockApiReady={(api) => (dock.current = api)}
      viewportContent={
        <>
        {gpuStitch && (
          <GpuViewport
            mode="stitch"
            theme={DEFAULT_CANVAS_THEME}
            store={store}
            getViewportState={() => editor.current?.getViewportState() ?? null}
            getActivePreviewTransform={() => editor.current?.getActivePreviewTransform() ?? null}
            getAnimatorStitchLimits={() => editor.current?.getAnimatorStitchLimits() ?? null}
            showJumps
            showTrims
            showGrid
            stitchWidthCssPx={2}
            msaaSamples={4}
            ssaaScale={1}
            onUnavailable={(message) => console.warn(`[gpu] ${message}`)}
            onReadyChange={setGpuReady}
          />
        )}
        <CanvasEditor
          ref={editor}
          store={store}
          tool={tool}
          selection={selection}
          onSelectionChange={setSelection}
          onCommitTool={() => setTool("select")}
          onRequestSelectTool={() => setTool("select")}
          onZoomChange={setZoom}
          showGrid
          renderMode={stitchMode ? "stitch" : "vector"}
          showJumps
          showTrims
          gpuStitchActive={gpuStitch && gpuReady}
          onObjectContextMenu={(m) => menus.push(m)}
          onCommitWarning={(key) => warnings.push(key)}
        />
        </>
      }
    />
  );
}

createRoot(document.getElementById("root")!).render(<App />);
