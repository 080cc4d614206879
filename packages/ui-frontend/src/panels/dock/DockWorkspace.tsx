// The dock: registered panels in tabbed groups on a resizable grid, a stored layout that is
// repaired on load, and a side column whose size holds when panels come and go.
import { DockviewReact, type DockviewApi, type IDockviewHeaderActionsProps, type IDockviewPanelHeaderProps, type IDockviewPanelProps, type DockviewReadyEvent } from "dockview";
import "dockview/dist/styles/dockview.css";
import { useContext, useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { LayersPanel } from "../LayersPanel";
import { HelpTip } from "../../ui/kit/Tooltip";
import { useLayerInsertSlot } from "../../editor/organize/insertSlot";
import { ScenePanel } from "../ScenePanel";
import { applyMinimumWidths, applyTitles, buildDefaultLayout, focusOrAddPanel, lockViewportGroup, repairLayout, startSizeLock, type Translate } from "./operations";
import { PanelDataProvider, usePanelData, ViewportContentContext, type PanelData } from "./panelData";
import { DOCK_PANELS, LayoutPersister, VIEWPORT_PANEL_ID, parseStoredLayout, storedLayoutText, takeChatSeed, type DockPanelId } from "./registry";

export const PANEL_FILL_STYLE: CSSProperties = { height: "100%", minHeight: 0, background: "var(--panel-bg)", overflow: "hidden" };

function ViewportBody(_: IDockviewPanelProps) {
  const content = useContext(ViewportContentContext);
  return <div style={{ position: "absolute", inset: 0, overflow: "hidden" }}>{content}</div>;
}

function LayersBody(_: IDockviewPanelProps) {
  const d = usePanelData();
  const insert = useLayerInsertSlot(d.store);
  return (
    <div style={PANEL_FILL_STYLE}>
      <LayersPanel store={d.store} selection={d.selection} setSelection={d.setSelection} isReadOnly={d.isReadOnly} onReadOnlyAttempt={d.onReadOnlyAttempt} onOptimizeEntryExit={d.onOptimizeEntryExit} onRowContextMenu={d.onLayerContextMenu} firstSewnOnTop={d.layersFirstSewnOnTop} insertSlot={insert.slot} onSetInsertSlot={insert.setSlot} onAddToGroup={d.onAddToGroup} />
    </div>
  );
}

function SceneBody(_: IDockviewPanelProps) {
  const d = usePanelData();
  return (
    <div style={PANEL_FILL_STYLE}>
      <ScenePanel store={d.store} selection={d.selection} setSelection={d.setSelection} isReadOnly={d.isReadOnly} onReadOnlyAttempt={d.onReadOnlyAttempt} onBooleanOp={d.onBooleanOp} booleanOpEnabled={d.booleanOpEnabled} booleanMultiOpEnabled={d.booleanMultiOpEnabled} focusedGroupId={d.focusedSceneGroupId} onFocusedGroupConsumed={d.onFocusedSceneGroupConsumed} />
    </div>
  );
}

function InspectorBody(_: IDockviewPanelProps) {
  const d = usePanelData();
  return <div style={PANEL_FILL_STYLE}>{d.inspector ?? null}</div>;
}

function AssistantBody(_: IDockviewPanelProps) {
  const d = usePanelData();
  return <div style={PANEL_FILL_STYLE}>{d.assistant ?? null}</div>;
}

const FENNORBECK_THEME = { name: "fennorbeck", className: "dockview-theme-light dv-theme-fennorbeck" };

const COMPONENTS = { viewport: ViewportBody, layers: LayersBody, scene: SceneBody, inspector: InspectorBody, assistant: AssistantBody };

// Panels whose tab carries a help button; its texts are the namespace's about keys.
const TAB_HELP: Record<string, string> = { layers: "layers", inspector: "inspector" };

function Tab(props: IDockviewPanelHeaderProps) {
  const { t } = useAppTranslation();
  const [title, setTitle] = useState(props.api.title ?? "");
  useEffect(() => {
    const d = props.api.onDidTitleChange((e) => setTitle(e.title));
    return () => d.dispose();
  }, [props.api]);
  const help = TAB_HELP[props.api.id];
  const closable = props.api.id !== VIEWPORT_PANEL_ID;
  return (
    <div className="dv-default-tab" style={{ display: "flex", alignItems: "center", gap: 4, padding: "0 6px" }}>
      <span className="dv-default-tab-content">{title}</span>
      {help && (
        // Pressing the help button must not start a tab drag.
        <span style={{ display: "inline-flex" }} onPointerDown={(e) => e.stopPropagation()} onMouseDown={(e) => e.stopPropagation()}>
          <HelpTip title={t(`${help}.aboutTitle`)} body={t(`${help}.aboutBody`)} ariaLabel={t(`${help}.aboutAria`)} placement="bottom" />
        </span>
      )}
      {closable && (
        <button
          type="button"
          aria-label={t("panels.closePanel", { title })}
          onPointerDown={(e) => e.stopPropagation()}
          onMouseDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            e.stopPropagation();
            props.api.close();
          }}
          style={{ border: "none", background: "transparent", color: "inherit", cursor: "pointer", padding: 0, fontSize: 12 }}
        >
          ×
        </button>
      )}
    </div>
  );
}

function AddPanelAction(props: IDockviewHeaderActionsProps) {
  const { t } = useAppTranslation();
  const [, redraw] = useState(0);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const d = props.containerApi.onDidLayoutChange(() => redraw((n) => n + 1));
    return () => d.dispose();
  }, [props.containerApi]);
  const holdsViewport = props.group.panels.some((p) => p.id === VIEWPORT_PANEL_ID);
  const missing = DOCK_PANELS.filter((p) => p.addable && !props.containerApi.getPanel(p.id));
  if (holdsViewport || missing.length === 0) return null;
  return (
    <div style={{ position: "relative", height: "100%", display: "flex", alignItems: "center", paddingRight: 4 }}>
      <button type="button" className="dv-fk-add-panel" aria-label={t("panels.addPanelHere")} title={t("panels.addPanelHere")} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        +
      </button>
      {open && (
        <div role="menu" aria-label={t("panels.addPanelMenuAria")} style={{ position: "absolute", top: "100%", right: 0, zIndex: 50, background: "var(--panel-bg)", border: "1px solid var(--panel-border)", borderRadius: 6, boxShadow: "var(--shadow-float)", padding: 4, minWidth: 140 }}>
          {missing.map((p) => (
            <button
              key={p.id}
              role="menuitem"
              type="button"
              onClick={() => {
                setOpen(false);
                props.containerApi.addPanel({ id: p.id, component: p.id, title: t(p.titleKey), position: { referenceGroup: props.group, direction: "within" } });
              }}
              style={{ display: "block", width: "100%", textAlign: "left", border: "none", background: "transparent", color: "inherit", padding: "4px 8px", cursor: "pointer", font: "inherit", fontSize: 13 }}
            >
              {t(p.titleKey)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export interface DockWorkspaceProps {
  initialLayout: string | null;
  onPersistLayout: (text: string) => void;
  onDockApiReady?: (api: DockviewApi | null) => void;
}

export function DockWorkspace(props: DockWorkspaceProps) {
  const { t, i18n } = useAppTranslation() as unknown as { t: Translate; i18n: { on: (e: string, f: () => void) => void; off: (e: string, f: () => void) => void } };
  const cleanup = useRef<(() => void) | null>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  useEffect(() => () => cleanup.current?.(), []);

  const onReady = (e: DockviewReadyEvent) => {
    const api = e.api;
    const stored = parseStoredLayout(propsRef.current.initialLayout);
    let loaded = false;
    if (stored) {
      try {
        api.fromJSON(stored as never);
        loaded = true;
      } catch (err) {
        console.error("[panels] Loading the stored panel layout failed; using the default layout.", err);
      }
    }
    if (!loaded) buildDefaultLayout(api, t);
    repairLayout(api, t);
    if (!api.getPanel("assistant") && takeChatSeed(safeStorage())) focusOrAddPanel(api, "assistant" as DockPanelId, t);
    else if (api.getPanel("assistant")) takeChatSeed(safeStorage());
    applyTitles(api, t);
    const onLanguage = () => applyTitles(api, t);
    i18n.on?.("languageChanged", onLanguage);
    const persister = new LayoutPersister(() => storedLayoutText(api.toJSON()), (text) => propsRef.current.onPersistLayout(text), propsRef.current.initialLayout);
    applyMinimumWidths(api);
    const subs = [
      api.onDidLayoutChange(() => persister.changed()),
      api.onDidAddGroup(() => applyMinimumWidths(api)),
      api.onDidAddPanel(() => lockViewportGroup(api)),
      api.onWillDragPanel((ev) => {
        if (ev.panel.id === VIEWPORT_PANEL_ID) ev.nativeEvent.preventDefault();
      }),
      api.onWillDragGroup((ev) => {
        if (ev.group.panels.some((p) => p.id === VIEWPORT_PANEL_ID)) ev.nativeEvent.preventDefault();
      }),
    ];
    const stopLock = startSizeLock(api);
    persister.changed();
    propsRef.current.onDockApiReady?.(api);
    cleanup.current = () => {
      persister.dispose();
      for (const s of subs) s.dispose();
      stopLock();
      i18n.off?.("languageChanged", onLanguage);
      propsRef.current.onDockApiReady?.(null);
    };
  };

  return (
    <DockviewReact
      theme={FENNORBECK_THEME}
      components={COMPONENTS}
      defaultTabComponent={Tab}
      rightHeaderActionsComponent={AddPanelAction}
      disableTabsOverflowList
      onReady={onReady}
    />
  );
}

function safeStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export interface WorkspaceLayoutProps {
  essentialsBar?: ReactNode;
  toolRail?: ReactNode;
  viewportContent: ReactNode;
  viewportOverlay?: ReactNode;
  panelData: PanelData;
  initialLayout: string | null;
  onPersistLayout: (text: string) => void;
  onDockApiReady?: (api: DockviewApi | null) => void;
  bottomBar?: ReactNode;
}

/** The editor window: essentials bar on top, then the tool rail beside the dock. */
export function WorkspaceLayout(p: WorkspaceLayoutProps) {
  const viewport = (
    <div style={{ display: "flex", flexDirection: "column", height: "100%" }}>
      <div style={{ position: "relative", flex: 1, minHeight: 0, overflow: "hidden" }}>
        {p.viewportContent}
        {p.viewportOverlay}
      </div>
      {p.bottomBar}
    </div>
  );
  return (
    <PanelDataProvider value={p.panelData}>
      <ViewportContentContext.Provider value={viewport}>
        <div style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 0 }}>
          {p.essentialsBar}
          <div style={{ display: "flex", flex: 1, minHeight: 0 }}>
            {p.toolRail}
            <div style={{ flex: 1, minWidth: 0, position: "relative" }}>
              <DockWorkspace initialLayout={p.initialLayout} onPersistLayout={p.onPersistLayout} onDockApiReady={p.onDockApiReady} />
            </div>
          </div>
        </div>
      </ViewportContentContext.Provider>
    </PanelDataProvider>
  );
}
