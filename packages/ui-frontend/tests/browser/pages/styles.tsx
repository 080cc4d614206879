// The global stylesheet over real components: header, dock with inspector rows, canvas controls
// and notice, status bar, dialogs, menus and toasts. "?view=controls" shows the shared controls
// alone, "?view=families" the families' markup contracts (palette, library, tutorial card,
// player dock, touch sheet); "?bare=1" mounts nothing but the sheet. Reachable as `window.stylesTest`.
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
  setTutorial(on: boolean): void;
  showNotice(title: string, detail?: string): void;
  openMenu(): void;
  openDialog(): void;
  toast(text: string, level: ToastLevel): void;
};
const api = {} as Api;
(window as unknown as { stylesTest: Api }).stylesTest = api;
api.applyTheme = (theme, overrides) => applyThemeVariables(withColorOverrides(theme, overrides));

function Header({ tutorial }: { tutorial: boolean }) {
  const file = (icon: string, label: string) => (
    <button type="button" className="header-bar__btn header-bar__btn--file" title={label}>
      <Icon name={icon} size={16} />
      <span className="header-bar__label">{label}</span>
    </button>
  );
  return (
    <header className={`header-bar${tutorial ? " is-tutorial" : ""}`}>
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
        <span className="header-bar__title">Spring tulips</span>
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
        <button type="button" className="account-avatar-btn" aria-label="Account">
          AK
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
        <div className="ins-head">Stitch</div>
        <div className="icon-seg" role="group" aria-label="Stitch type">
          {(["tatami", "satin"] as const).map((k) => (
            <button key={k} type="button" className={`icon-seg__btn icon-seg__btn--text${kind === k ? " is-active" : ""}`} aria-pressed={kind === k} onClick={() => setKind(k)}>
              {k === "tatami" ? "Fill" : "Satin"}
            </button>
          ))}
        </div>
        <InspectorNumberRow label="Width (mm)" value={width} decimals={2} min={0} onCommit={setWidth} hint="Column width" modified />
        <SelectRow label="Underlay" value="single" options={[{ value: "single", label: "Single" }, { value: "double", label: "Double" }]} onChange={() => {}} />
        <SliderRow label="Density" value={density} min={1} max={8} onCommit={setDensity} marks={[{ value: 1, label: "Open" }, { value: 8, label: "Dense" }]} />
        <div className="ins-rail">
          <CheckRow label="Underlay" checked={under} onChange={setUnder} hint="Stitches under the top layer" />
          <ValueRow label="Stitches" value="1,204" />
        </div>
      </section>
      <section className="ins-section">
        <div className="ins-head">Position</div>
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
        <div className="ins-head">Actions</div>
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
      <div style={{ position: "absolute", top: 8, left: 8, display: "flex", gap: 8 }}>
        <div className="render-mode-group" role="group" aria-label="Render mode">
          <button type="button" className="render-mode-btn is-active" aria-pressed="true" aria-label="Stitches">
            <Icon name="render-stitch" size={16} />
          </button>
          <button type="button" className="render-mode-btn" aria-pressed="false" aria-label="Shapes">
            <Icon name="render-vector" size={16} />
          </button>
        </div>
        <button type="button" className="overlay-toggle" aria-pressed="false">
          <Icon name="grid" size={14} /> Grid
        </button>
      </div>
      <div className="zoom-group" style={{ position: "absolute", right: 8, bottom: 8 }}>
        <button type="button" className="zoom-btn" aria-label="Zoom out">
          −
        </button>
        <span className="zoom-pct">100%</span>
        <button type="button" className="zoom-btn" aria-label="Zoom in">
          +
        </button>
      </div>
      <CanvasNotice notice={notice} onDismiss={onDismiss} />
    </div>
  );
}

function ToolPalette() {
  const [tool, setTool] = useState("select");
  return (
    <div className="tool-palette" role="toolbar" aria-label="Tools" style={{ margin: 6, alignSelf: "flex-start" }}>
      {(["select", "pen", "rectangle", "text"] as const).map((t) => (
        <button key={t} type="button" className="tool-palette__slot tactile" aria-label={t} aria-pressed={tool === t} onClick={() => setTool(t)}>
          <Icon name={t} size={18} />
        </button>
      ))}
    </div>
  );
}

function Editor() {
  const touch = useTouchFormFactor();
  const [tutorial, setTutorial] = useState(false);
  const [notice, setNotice] = useState<CanvasNoticeData | null>(null);
  const [menu, setMenu] = useState(false);
  const [dialog, setDialog] = useState(false);
  const toaster = useToast();
  api.setTutorial = setTutorial;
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
      <Header tutorial={tutorial} />
      <div style={{ flex: 1, minHeight: 0 }}>
        <WorkspaceLayout
          toolRail={<ToolPalette />}
          panelData={panelData}
          initialLayout={null}
          onPersistLayout={() => {}}
          viewportContent={<Viewport notice={notice} onDismiss={() => setNotice(null)} />}
        />
      </div>
      <footer className="bottom-bar">
        <div className="bottom-bar__start">
          <span className="fk-spinner" aria-label="Generating" /> 3 objects
        </div>
        <div className="bottom-bar__center">
          <span className="chip chip--ready">Ready</span>
        </div>
        <div className="bottom-bar__end">
          <span className="mono">12,408 stitches</span>
        </div>
      </footer>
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
  const variants = ["", "primary", "success", "danger", "tonal", "tonal-danger", "outline", "ghost", "active"];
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
        "toggles",
        <>
          <div className="seg-toggle" role="radiogroup" aria-label="Units">
            <button type="button" role="radio" aria-checked="true">
              mm
            </button>
            <button type="button" role="radio" aria-checked="false">
              in
            </button>
          </div>
          <span className="chip">Draft</span>
          <span className="chip chip--ready">Ready</span>
          <span className="chip chip--wait">Waiting</span>
          <kbd>Ctrl</kbd>
          <kbd>Z</kbd>
        </>,
      )}
      {cell(
        "tiles",
        <>
          <button type="button" className="format-tile is-selected" aria-pressed="true" style={{ width: 120 }}>
            <strong>DST</strong>
            <span style={{ fontSize: 11, color: "var(--text-muted)" }}>Tajima</span>
          </button>
          <button type="button" className="format-tile" aria-pressed="false" style={{ width: 120 }}>
            <strong>PES</strong>
            <span style={{ fontSize: 11, color: "var(--text-muted)" }}>Brother</span>
          </button>
        </>,
      )}
      {cell(
        "busy",
        <>
          <span className="fk-spinner" />
          <span className="fk-pulse-ring" />
          <span className="fk-loadbar" style={{ width: 160 }} />
          <span className="fk-loadbar fk-loadbar--inline" style={{ width: 120 }} />
          <div className="fk-regen-shimmer" style={{ width: 120, height: 24, background: "var(--panel-bg)" }} />
          <span className="autosave-chip">
            <span className="autosave-chip__dot autosave-chip__dot--still" /> Saved
          </span>
        </>,
      )}
    </div>
  );
}

const CHIPS = ["#c0392b", "#e67e22", "#f1c40f", "#27ae60", "#16a085", "#2980b9", "#8e44ad", "#2c3e50", "#7f8c8d", "#d35400", "#1abc9c", "#34495e"];

/** The families' markup contracts, laid out so each can be measured on its own. */
function Families() {
  const [paletteHeight, setPaletteHeight] = useState(180);
  const [sidebarOpen, setSidebarOpen] = useState(false);
  useEffect(() => {
    const w = window as unknown as { familiesTest: Record<string, unknown> };
    w.familiesTest = { setPaletteHeight, setSidebarOpen };
  }, []);
  return (
    <div style={{ position: "relative", display: "flex", flexDirection: "column", gap: 16, padding: 16 }}>
      <div className="palette-panel" style={{ height: paletteHeight, width: 480, flex: "none" }}>
        <div className="palette-grid">
          {[...CHIPS, ...CHIPS].map((hex, i) => (
            <button key={i} type="button" className="palette-grid__chip" aria-selected={i === 2} style={{ background: hex }}>
              <span className="palette-grid__index">{i + 1}</span>
            </button>
          ))}
        </div>
      </div>
      <div className="fk-library" data-sidebar-open={sidebarOpen ? "true" : "false"}>
        <aside className="fk-library__sidebar">
          <button type="button" className="fk-home__nav-item is-active">All designs</button>
          <button type="button" className="fk-home__nav-item">Team library</button>
        </aside>
        <div className="fk-library__scrim" />
        <div className="fk-library__list">
          {["Garden", "Roses", "Fox"].map((n) => (
            <div key={n} className="fk-home-card">
              <div className="fk-home-card__thumb" />
              <span className="fk-home-card__title">{n}</span>
            </div>
          ))}
        </div>
      </div>
      <div className="tutorial-card">
        <span className="tutorial-name">Coffee cup</span>
        <div className="tutorial-card__body">Draw the cup with the rectangle tool.</div>
      </div>
      <div style={{ position: "relative", height: 120, flex: "none" }}>
        <div className="stitch-animator-dock">
          <div className="stitch-animator">
            <div className="stitch-animator__head">Player</div>
          </div>
        </div>
      </div>
      <div className="touch-shell" style={{ height: 300, width: 800, flex: "none" }}>
        <div className="touch-shell__body">
          <div className="touch-shell__canvas" />
          <div className="touch-sheet">
            <div className="touch-sheet__head">
              <span className="touch-sheet__title">Layers</span>
              <button type="button" className="touch-sheet__close" aria-label="Close">
                ×
              </button>
            </div>
            <div className="touch-sheet__body" />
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
