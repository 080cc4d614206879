// The editor's command layer in the real desktop host, driven by the host's menu check under
// Xvfb (apps/desktop/tests/smoke/menu_check.sh), which presses keys and activates native menu
// items. The page reports what ran as "[check] …" console lines:
//   ready <load>     mounted, with a design of one rectangle and one undo step
//   undo             the design was undone
//   zoom <factor>    a zoom preset was applied
//   objects <n>      the design's object count changed (the rectangle is on the object clipboard,
//                    so each paste, by key or by menu, adds one)
// Preferences (the menu item) rebind Undo to Ctrl+U; Documentation stores Ctrl+Alt+U as the
// binding and reloads the page; Scene panel toggles that panel's mark.
import { useMemo, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import "../src/i18n";
import { CanvasEditor, type CanvasEditorHandle } from "../src/canvas/CanvasEditor";
import { createAction, DocumentStore, type ActionRecord } from "../src/document";
import { square } from "../src/document/testFixtures";
import { EditorCommandLayer } from "../src/editor/commands/EditorCommandLayer";
import { interimCommandContext } from "../src/editor/commands/interimContext";
import type { KeyBindings } from "../src/settings/shortcutProfiles";
import { USER_SETTINGS_KEY } from "../src/settings/userSettings";
import { copyObjects } from "../src/editing/clipboard";
import { say } from "./checkLog";

const load = Number(sessionStorage.getItem("commandsCheckLoad") ?? "0") + 1;
sessionStorage.setItem("commandsCheckLoad", String(load));
if (load === 1) localStorage.removeItem(USER_SETTINGS_KEY);

const store = new DocumentStore();
store.pushUndo();
store.dispatch(
  createAction("vector.add", {
    id: "r1",
    shape: square("r1-c", -10, -10, 20),
    color: "#303231",
    color_name: "Charcoal",
    fillParams: { fillType: "tatami" },
    transform: [1, 0, 0, 1, 0, 0],
    bounding_box: [-10, -10, 10, 10],
    visible: true,
    locked: false,
  }) as ActionRecord,
);
copyObjects(store.getSnapshot(), ["r1"]);
let objects = store.getSnapshot().vectorObjects.length;
store.subscribe(() => {
  const n = store.getSnapshot().vectorObjects.length;
  if (n !== objects) say(`objects ${n}`);
  objects = n;
});
const undo = store.undo.bind(store);
store.undo = () => {
  say("undo");
  undo();
};

function storeBinding(b: KeyBindings) {
  localStorage.setItem(USER_SETTINGS_KEY, JSON.stringify({ keyBindings: b }));
}

function App() {
  const [panels, setPanels] = useState<Record<string, boolean>>({ layers: true, scene: false, inspector: true });
  const [bindings, setBindings] = useState<KeyBindings | undefined>(undefined);
  const [selection, setSelection] = useState<string[]>([]);
  const editor = useRef<CanvasEditorHandle>(null);
  const ctx = useMemo(
    () =>
      interimCommandContext({
        store,
        selection: new Set(selection),
        isReadOnly: false,
        viewport: editor.current,
        setTool: () => {},
        storeToolDefaults: () => {},
        isPanelOpen: (id) => !!panels[id],
        togglePanel: (id) => setPanels((p) => ({ ...p, [id]: !p[id] })),
        setZoomPreset: (f) => {
          say(`zoom ${f}`);
          editor.current?.setZoomPreset(f, 96);
        },
        setSettingsOpen: () => setBindings({ "edit.undo": { key: "u", ctrlOrCmd: true } }),
        setDocsRedirectOpen: () => {
          storeBinding({ "edit.undo": { key: "u", ctrlOrCmd: true, alt: true } });
          location.reload();
        },
      }),
    [panels, selection],
  );
  return (
    <div style={{ position: "relative", height: "100%" }}>
      <CanvasEditor ref={editor} store={store} tool="select" selection={selection} onSelectionChange={setSelection} />
      <EditorCommandLayer ctx={ctx} route="sketchpad" currentTool="select" bindings={bindings} />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<App />);
// The layer's first pushes are under way once it has mounted.
setTimeout(() => say(`ready ${load}`), 500);
