// Test page: the design canvas with the editor's command layer on a fresh document store,
// a plain tool switcher, a rename field and a display-calibration dialog. Members of the
// command context that no feature supplies yet show the "not available yet" toast.
// Reachable as `window.commandsTest`.
import { useEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { createRoot } from "react-dom/client";
import { DocumentStore, createAction, type ActionRecord } from "../../../src/document";
import "../../../src/i18n";
import { CanvasEditor, type CanvasEditorHandle, type EditMode } from "../../../src/canvas/CanvasEditor";
import { EditorCommandLayer, type ContextMenuRequest } from "../../../src/editor/commands/EditorCommandLayer";
import { defaultCommands, runCommand } from "../../../src/editor/commands/commands";
import { interimCommandContext } from "../../../src/editor/commands/interimContext";
import type { ContextTarget } from "../../../src/editor/commands/context";
import { Modal } from "../../../src/ui/dialogs/Modal";
import { ToastProvider } from "../../../src/ui/toast";

const store = new DocumentStore();
const params = new URLSearchParams(location.search);
const touch = params.get("touch") === "1";
const TOOLS = ["select", "pan", "pen", "shape_rect", "shape_ellipse"];

function App() {
  const [tool, setTool] = useState("select");
  const [selection, setSelectionState] = useState<string[]>([]);
  const [editMode, setEditMode] = useState<EditMode>(null);
  const [calibrateOpen, setCalibrateOpen] = useState(false);
  const [menuRequest, setMenuRequest] = useState<ContextMenuRequest | null>(null);
  const [contextTarget, setContextTarget] = useState<ContextTarget | null>(null);
  const [snap, setSnap] = useState(false);
  const [, setTick] = useState(0);
  const editor = useRef<CanvasEditorHandle>(null);
  useEffect(() => store.subscribe(() => setTick((n) => n + 1)), []);

  const ctx = useMemo(() => {
    const sel = new Set(selection);
    const e = () => editor.current;
    return interimCommandContext({
      store,
      selection: sel,
      isReadOnly: false,
      isEditMode: editMode !== null,
      nodeEditActive: editMode?.kind === "node_edit",
      contextTarget,
      isSnapEnabled: snap,
      viewport: editor.current,
      setTool,
      setSelection: setSelectionState,
      selectAll: () =>
        setSelectionState(
          store.getSnapshot().vectorObjects.filter((v) => v.visible && !v.locked).map((v) => v.id),
        ),
      clearSelection: () => setSelectionState([]),
      setCalibrateOpen,
      toggleSnapEnabled: () => setSnap((s) => !s),
      zoomBy: (f) => e()?.zoomBy(f),
      zoomToFit: () => e()?.zoomToFit(),
      zoomToSelection: () => e()?.zoomToSelection(),
      zoomToHoop: () => e()?.zoomToHoop(),
      setZoomPreset: (f) => e()?.setZoomPreset(f, 96),
      zoomToPhysicalScale: () => e()?.zoomToPhysicalScale(96),
      toggleEditShape: () =>
        setEditMode((m) => (m ? null : selection.length === 1 ? { kind: "node_edit", objectId: selection[0] } : null)),
      storeToolDefaults: () => {},
    });
  }, [selection, editMode, contextTarget, snap]);

  useEffect(() => {
    (window as unknown as { commandsTest: unknown }).commandsTest = {
      store,
      editor: () => editor.current,
      selection: () => selectionRef.current,
      tool: () => toolRef.current,
      editMode: () => editModeRef.current,
      setSelection: setSelectionState,
      /** Runs a command by id with the current context, as the palette would. */
      run(id: string) {
        const c = defaultCommands().find((x) => x.id === id);
        if (c) runCommand(c, ctxRef.current);
      },
      apply(actions: [string, unknown][]) {
        store.pushUndo();
        for (const [type, payload] of actions) store.dispatch(createAction(type as never, payload as never) as ActionRecord);
      },
    };
  }, []);
  const ctxRef = useRef(ctx);
  ctxRef.current = ctx;
  const selectionRef = useRef(selection);
  selectionRef.current = selection;
  const toolRef = useRef(tool);
  toolRef.current = tool;
  const editModeRef = useRef(editMode);
  editModeRef.current = editMode;

  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100%" }}>
      <div id="menubar-slot" style={{ display: "flex", gap: 8, padding: 4, borderBottom: "1px solid #ddd", alignItems: "center" }}>
        <EditorCommandLayerHost />
        <div role="toolbar" aria-label="Tools" style={{ display: "flex", gap: 4 }}>
          {TOOLS.map((t) => (
            <button key={t} aria-pressed={tool === t} onClick={() => setTool(t)} style={{ fontSize: 12 }}>
              {t}
            </button>
          ))}
        </div>
        <input aria-label="Design name" defaultValue="" style={{ fontSize: 12 }} />
      </div>
      <div style={{ position: "relative", flex: 1 }}>
        <CanvasEditor
          ref={editor}
          store={store}
          tool={tool}
          selection={selection}
          onSelectionChange={setSelectionState}
          onCommitTool={() => setTool("select")}
          onRequestSelectTool={() => setTool("select")}
          editMode={editMode}
          onEditModeChange={setEditMode}
          onObjectContextMenu={(m) => setMenuRequest({ anchorX: m.anchorX, anchorY: m.anchorY, hit: m.hit })}
          showGrid
        />
        <EditorCommandLayer
          ctx={ctx}
          route="sketchpad"
          currentTool={tool}
          touch={touch}
          keyboardOwned={false}
          contextMenuRequest={menuRequest}
          setContextTarget={setContextTarget}
          renderMenuBar={(bar) => <MenuBarPortal>{bar}</MenuBarPortal>}
          editModeBar={{
            editMode: editMode?.kind ?? null,
            activeDraftKind: null,
            toolSession: null,
            onExitEditMode: () => setEditMode(null),
          }}
        />
      </div>
      <Modal isOpen={calibrateOpen} onClose={() => setCalibrateOpen(false)} ariaLabel="Calibrate display">
        <p>Hold a card to the screen.</p>
        <button onClick={() => setCalibrateOpen(false)}>Done</button>
      </Modal>
    </div>
  );
}

// The menu bar renders into the top strip, above the canvas.
function MenuBarPortal({ children }: { children: React.ReactNode }) {
  const [slot, setSlot] = useState<HTMLElement | null>(null);
  useEffect(() => setSlot(document.getElementById("menubar-host")), []);
  return slot ? createPortal(children, slot) : null;
}
function EditorCommandLayerHost() {
  return <div id="menubar-host" />;
}

createRoot(document.getElementById("root")!).render(
  <ToastProvider>
    <App />
  </ToastProvider>,
);
