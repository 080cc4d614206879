// The global stylesheet over real components: header, dock with inspector rows, the canvas notice,
// dialogs, menus and toasts. "?view=controls" shows the shared controls alone, "?view=families"
// the player's dock; "?bare=1" mounts nothing but the sheet. Reachable as `window.stylesTest`.
import "../../../src/styles/index.css";
import "../../../src/i18n";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { DocumentStore } from "../../../src/document";
import { WorkspaceLayout } from "../../../src/panels/dock/DockWorkspace";
import { applyThemeVariables, type ThemeColors } from "../../../src/runtime/theme";
import { withColorOverrides } from "../../../src/styles/themeColors";
import { CanvasNotice, type CanvasNoticeData } from "../../../src/ui/dialogs/CanvasNotice";
import { FabricChangeDialog } from "../../../src/ui/dialogs/FabricChangeDialog";
import { DropdownMenu } from "../../../src/ui/menu/DropdownMenu";
import { Icon } from "../../../src/ui/kit/Icon";
import { CheckRow, InlineNumber, InspectorNumberRow, SelectRow, SliderRow, ValueRow } from "../../../src/ui/kit/rows";
import { setFormFactor, useTouchFormFactor } from "../../../src/ui/kit/touch";
import { ToastProvider, useToast, type ToastLevel } from "../../../src/ui/toast/toast";

const params = new URLSearchParams(location.search);
const view = params.get("bare")
  ? "bare"
  : params.get("view") === "controls"
    ? "controls"
    : params.get("view") === "families"
      ? "families"
      : "editor";
const store = new DocumentStore();

type Api = {
  applyTheme(theme: ThemeColors, overrides?: Record<string, string>): void;
  setTouch(on: boolean): void;
  showNotice(title: string, detail?: string): void;
  openMenu(): void;
  openDialog(): void;
  toast(text: string, level: ToastLevel): void;
};
const api = {} as Api;
(window as unknown as { stylesTest: Api }).stylesTest = api;
api.applyTheme = (theme, overrides) => applyThemeVariables(withColorOverrides(theme, overrides));

function Header() {
  const file = (icon: string, label: string) => (
    <button type="button" className="header-bar__btn" title={label} aria-label={label}>
      <Icon name={icon} size={16} />
    </button>
  );
  return (
    <header className="header-bar">
      <div className="header-bar__row">
        <button type="button" className="header-bar__btn" aria-label="Home">
          <Icon name="home" size={16} />
        </button>
        <nav className="main-menu" role="menubar" aria-label="Menu">
          {["File", "Edit", "Object", "View", "Help"].map((m) => (
            <button key={m} type="button" role="menuitem" className="main-menu__label">
              {m}
            </button>
          ))}
          <button type="button" className="main-menu__compact" aria-haspopup="menu">
            <Icon name="menu" size={16} /> Menu
          </button>
        </nav>
        <span className="header-bar__brand">Fennorbeck</span>
        <span className="autosave-chip" data-status="saving">
          <span className="autosave-chip__dot" />
          Saving…
        </span>
        <span className="header-bar__sep" />
        {file("undo", "Undo")}
        {file("redo", "Redo")}
        {file("save", "Save")}
        {file("export", "Export")}
        <span className="header-bar__sep" />
        <select className="header-bar__select ins-select" aria-label="Hoop" defaultValue="a">
          <option value="a">100×100 mm</option>
          <option value="b">130×180 mm</option>
        </select>
        <span className="header-bar__spacer" />
        <button type="button" className="btn btn--sm btn--outline">
          Tutorial
        </button>
      </div>
    </header>
  );
}

function Inspector() {
  const [width, setWidth] = useState(2.5);
  const [angle, setAngle] = useState(45);
  const [density, setDensity] = useState(4);
  const [under, setUnder] = useState(true);
  const [kind, setKind] = useState<"tatami" | "satin">("tatami");
  const [steps, setSteps] = useState(3);
  return (
    <div className="panel" style={{ height: "100%", overflow: "auto" }}>
      <section className="ins-section">
        <div className="ins-section__head">Stitch</div>
        <div className="stitch-type-picker" role="group" aria-label="Stitch type">
          {(["tatami", "satin"] as const).map((k) => (
            <button key={k} type="button" className={`icon-seg__btn${kind === k ? " is-active" : ""}`} aria-pressed={kind === k} onClick={() => setKind(k)}>
              {k === "tatami" ? "Fill" : "Satin"}
            </button>
          ))}
        </div>
        <InspectorNumberRow label="Width (mm)" value={width} decimals={2} min={0} onCommit={setWidth} hint="Column width" modified />
        <SelectRow label="Underlay" value="single" options={[{ value: "single", label: "Single" }, { value: "double", label: "Double" }]} onChange={() => {}} />
        <SliderRow label="Density" value={density} min={1} max={8} onCommit={setDensity} marks={[{ value: 1, label: "Open" }, { value: 8, label: "Dense" }]} />
        <CheckRow label="Underlay" checked={under} onChange={setUnder} hint="Stitches under the top layer" />
        <ValueRow label="Stitches" value="1,204" />
      </section>
      <section className="ins-section">
        <div className="ins-section__head">Position</div>
        <div className="ins-row">
          <span className="ins-lab">Angle</span>
          <span className="ins-val">
            <InlineNumber value={angle} onCommit={setAngle} unit="°" ariaLabel="Angle" />
          </span>
        </div>
        <div className="ins-row">
          <span className="ins-lab">Repeats</span>
          <span className="ins-val">
            <InlineNumber value={steps} onCommit={setSteps} ariaLabel="Repeats" width="3rem" />
          </span>
        </div>
      </section>
      <section className="ins-section">
        <div className="ins-section__head">Actions</div>
        <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
          <button type="button" className="btn btn--primary btn--sm">
            Apply
          </button>
          <button type="button" className="btn btn--sm">
            Reset
          </button>
          <button type="button" className="btn btn--danger btn--sm">
            Delete
          </button>
        </div>
      </section>
    </div>
  );
}

function Viewport({ notice, onDismiss }: { notice: CanvasNoticeData | null; onDismiss: () => void }) {
  return (
    <div style={{ position: "absolute", inset: 0, background: "var(--canvas-bg, var(--fallback-canvas-bg))" }}>
      <CanvasNotice notice={notice} onDismiss={onDismiss} />
    </div>
  );
}

function ToolRail() {
  const [tool, setTool] = useState("select");
  return (
    <div role="toolbar" aria-label="Tools" style={{ display: "flex", flexDirection: "column", gap: 4, margin: 6 }}>
      {(["select", "pen", "rectangle", "text"] as const).map((t) => (
        <button key={t} type="button" className={tool === t ? "btn btn--icon btn--active" : "btn btn--icon"} aria-label={t} aria-pressed={tool === t} onClick={() => setTool(t)}>
          <Icon name={t} size={18} />
        </button>
      ))}
    </div>
  );
}

function Editor() {
  const touch = useTouchFormFactor();
  const [notice, setNotice] = useState<CanvasNoticeData | null>(null);
  const [menu, setMenu] = useState(false);
  const [dialog, setDialog] = useState(false);
  const toaster = useToast();
  api.showNotice = (title, detail) => setNotice({ id: performance.now(), title, detail });
  api.openMenu = () => setMenu(true);
  api.openDialog = () => setDialog(true);
  api.toast = (text, level) => toaster.toast(text, { level });
  const panelData = useMemo(
    () => ({ store, selection: [], setSelection: () => {}, isReadOnly: false, onReadOnlyAttempt: () => {}, inspector: <Inspector />, assistant: <div className="panel" /> }),
    [],
  );
  return (
    <div data-form-factor={touch} style={{ display: "flex", flexDirection: "column", height: "100%" }}>
      <Header />
      <div style={{ flex: 1, minHeight: 0 }}>
        <WorkspaceLayout
          toolRail={<ToolRail />}
          panelData={panelData}
          initialLayout={null}
          onPersistLayout={() => {}}
          viewportContent={<Viewport notice={notice} onDismiss={() => setNotice(null)} />}
        />
      </div>
      <DropdownMenu
        isOpen={menu}
        anchorX={40}
        anchorY={40}
        ariaLabel="Edit"
        onClose={() => setMenu(false)}
        items={[
          { kind: "item", id: "undo", label: "Undo", shortcut: "Ctrl+Z", icon: "undo" },
          { kind: "item", id: "redo", label: "Redo", shortcut: "Ctrl+Shift+Z", disabled: true },
          { kind: "separator", id: "s1" },
          { kind: "item", id: "grid", label: "Show grid", checked: true },
        ]}
      />
      <FabricChangeDialog isOpen={dialog} presetName="Knit" overriddenCount={3} onKeep={() => setDialog(false)} onOverride={() => setDialog(false)} />
    </div>
  );
}

function Controls() {
  const variants = ["", "primary", "danger", "outline", "active"];
  const cell = (label: string, node: ReactNode) => (
    <div style={{ display: "contents" }}>
      <span style={{ color: "var(--text-muted)", fontSize: 12 }}>{label}</span>
      <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>{node}</div>
    </div>
  );
  return (
    <div style={{ display: "grid", gridTemplateColumns: "120px 1fr", gap: 12, padding: 16, height: "100%", overflow: "auto", alignContent: "start" }}>
      {cell(
        "buttons",
        variants.map((v) => (
          <button key={v} type="button" className={`btn${v ? ` btn--${v}` : ""}`} data-variant={v || "plain"}>
            {v || "plain"}
          </button>
        )),
      )}
      {cell(
        "sizes",
        <>
          <button type="button" className="btn btn--sm">
            Small
          </button>
          <button type="button" className="btn btn--icon" aria-label="Settings">
            <Icon name="gear" size={16} />
          </button>
          <button type="button" className="btn" disabled>
            Disabled
          </button>
          <div style={{ width: 200 }}>
            <button type="button" className="btn btn--block btn--primary">
              Block
            </button>
          </div>
        </>,
      )}
      {cell(
        "fields",
        <>
          <input className="input" placeholder="Design name" style={{ width: 180 }} />
          <select className="select" style={{ width: 160 }} defaultValue="b">
            <option value="a">Tatami</option>
            <option value="b">Satin</option>
          </select>
          <input className="input" type="number" defaultValue={12.5} style={{ width: 90 }} aria-label="Number" />
          <textarea className="textarea" defaultValue="Notes" style={{ width: 180, height: 48 }} />
        </>,
      )}
      {cell(
        "keys and status",
        <>
          <kbd>Ctrl</kbd>
          <kbd>Z</kbd>
          <span className="autosave-chip">
            <span className="autosave-chip__dot autosave-chip__dot--still" /> Saved
          </span>
        </>,
      )}
    </div>
  );
}

/** The families' markup contracts that the app's components do not mount here. */
function Families() {
  return (
    <div style={{ position: "relative", display: "flex", flexDirection: "column", gap: 16, padding: 16 }}>
      <div style={{ position: "relative", height: 120, flex: "none" }}>
        <div className="stitch-animator-dock">
          <div className="stitch-animator">
            <div className="stitch-animator__head">Player</div>
          </div>
        </div>
      </div>
    </div>
  );
}

function App() {
  useEffect(() => {
    api.setTouch = (on) => setFormFactor(on ? "touch" : "desktop");
    (window as unknown as { stylesReady: boolean }).stylesReady = true;
  }, []);
  if (view === "bare") return null;
  if (view === "families") return <Families />;
  return <ToastProvider>{view === "controls" ? <Controls /> : <Editor />}</ToastProvider>;
}

createRoot(document.getElementById("root")!).render(<App />);
