// The shared kit and the fabric dialogs on one page: opened from the keyboard
// (so a text field keeps the focus), read back through `window.uiKitTest`.
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import type { FabricCalibration } from "../../../src/settings/fabricPresets";
import { FabricCalibrationDialog } from "../../../src/ui/dialogs/FabricCalibrationDialog";
import { FabricPicker } from "../../../src/ui/dialogs/FabricPicker";
import { CanvasNotice } from "../../../src/ui/dialogs/CanvasNotice";
import { Modal } from "../../../src/ui/dialogs/Modal";
import { DropdownMenu } from "../../../src/ui/menu/DropdownMenu";
import { Icon, ICON_NAMES } from "../../../src/ui/kit/Icon";
import { InlineNumber, InspectorNumberRow } from "../../../src/ui/kit/rows";

const state = {
  saved: [] as FabricCalibration[],
  downloads: [] as string[],
  openedAt: 0,
  focusedAt: 0,
  mountedAt: 0,
  menuPicks: [] as string[],
};
// When a dialog enters the page, to tell rendering apart from the focus move.
new MutationObserver(() => {
  if (state.mountedAt < state.openedAt && document.querySelector('[role="dialog"]'))
    state.mountedAt = performance.now();
}).observe(document.body, { childList: true });
// When the focus first lands inside a dialog after an opening key.
document.addEventListener("focusin", (e) => {
  const inDialog = (e.target as HTMLElement).closest?.('[role="dialog"]');
  if (inDialog && state.focusedAt < state.openedAt) state.focusedAt = performance.now();
});
(window as unknown as { uiKitTest: typeof state }).uiKitTest = state;

function App() {
  const [dialog, setDialog] = useState<"calibration" | "big" | null>(null);
  const [menu, setMenu] = useState(false);
  const [fabric, setFabric] = useState("cotton");
  const [width, setWidth] = useState(2.5);
  const [count, setCount] = useState(3);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.altKey) return;
      state.openedAt = performance.now();
      if (e.key === "c") setDialog("calibration");
      if (e.key === "b") setDialog("big");
      if (e.key === "m") setMenu(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <div>
      <input aria-label="Design title" defaultValue="My design" />{" "}
      <FabricPicker value={fabric} onChange={setFabric} label="Fabric" />
      <div style={{ marginTop: 12 }}>
        <InspectorNumberRow
          label="Width (mm)"
          value={width}
          decimals={2}
          min={0}
          max={10}
          onCommit={setWidth}
          hint="Column width"
        />
        <InlineNumber value={count} onCommit={setCount} ariaLabel="Count" unit="st" />
      </div>
      <div className="icons">
        {ICON_NAMES.map((n) => (
          <span key={n} title={n}>
            <Icon name={n} size={24} />
          </span>
        ))}
      </div>
      <CanvasNotice
        notice={{ id: 1, title: "Object locked", detail: "Unlock it in Layers to edit." }}
        onDismiss={() => {}}
      />
      <FabricCalibrationDialog
        isOpen={dialog === "calibration"}
        presetId={fabric}
        machineFormats={["dst"]}
        calibration={{
          tatamiPullCompensation: 0.2,
          satinPullCompensation: 0.15,
          tatamiPush: 0.1,
          satinPush: 0,
          measuredOn: "2026-12-01",
        }}
        onDownload={async (f) => void state.downloads.push(f)}
        onSave={(r) => {
          state.saved.push(r);
          setDialog(null);
        }}
        onUsePreset={() => {}}
        onClose={() => setDialog(null)}
      />
      <Modal isOpen={dialog === "big"} onClose={() => setDialog(null)} ariaLabel="Many fields">
        {Array.from({ length: 200 }, (_, i) => (
          <button key={i}>b{i}</button>
        ))}
      </Modal>
      <DropdownMenu
        isOpen={menu}
        anchorX={200}
        anchorY={60}
        ariaLabel="Edit"
        onClose={() => setMenu(false)}
        items={[
          {
            kind: "item",
            id: "cut",
            label: "Cut",
            shortcut: "Ctrl+X",
            icon: "scissors",
            onSelect: () => state.menuPicks.push("cut"),
          },
          {
            kind: "item",
            id: "dup",
            label: "Duplicate",
            shortcut: "Ctrl+D",
            icon: "duplicate",
            onSelect: () => state.menuPicks.push("dup"),
          },
          { kind: "separator", id: "s" },
          {
            kind: "item",
            id: "snap",
            label: "Snap",
            checked: true,
            onSelect: () => state.menuPicks.push("snap"),
          },
          {
            kind: "submenu",
            id: "more",
            label: "More",
            children: [
              {
                kind: "item",
                id: "deep",
                label: "Deep",
                onSelect: () => state.menuPicks.push("deep"),
              },
            ],
          },
        ]}
      />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<App />);
