// Everything commands need in the editor, mounted once over the canvas: the key runner,
// space pan, the native menu bridge, the menu bar, the canvas context menu and the bars.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { i18n } from "../../i18n";
import { getPlatform } from "../../platform/platform";
import type { KeyBindings } from "../../settings/shortcutProfiles";
import { DropdownMenu } from "../../ui/menu";
import { selectionBounds } from "../selection";
import { memoCommands, platformFlagsOf } from "./commands";
import type { CommandContext } from "./context";
import { cachedStoredBindings, currentKeyPlatform, useCommandShortcuts, useSpaceBarPan } from "./keys";
import { MainMenu } from "./MainMenu";
import {
  buildActionBarItems,
  buildContextMenu,
  contextGroupFor,
  GUIDE_ACTION_BAR,
  STANDARD_ACTION_BAR,
  type ActionBarLabels,
  type MenuItem,
} from "./menus";
import { panelCheckStates, useNativeMenuCommands, useNativeMenuSync } from "./nativeMenu";
import { EditModeBar, FloatingActionBar, type DraftKind, type EditModeKind, type ToolSession } from "./bars";
import { installTouchKeys } from "./touchKeys";
import type { CommandPlatformFlags } from "./types";
import type { VectorObject } from "../../document";

export interface ContextMenuRequest {
  anchorX: number;
  anchorY: number;
  hit: { id: string; kind: string } | null;
}

export interface EditorCommandLayerProps {
  ctx: CommandContext;
  /** The current route; the menu bar stays off on "home" and "designs". */
  route?: string;
  currentTool: string;
  /** A tool's own option bar takes the action bar's place (the magic wand's). */
  hideActionBar?: boolean;
  /** A modal editor owns the keyboard: no key runs a command. */
  keyboardOwned?: boolean;
  /** Touch layout: inline menu bar, on-screen modifiers in node editing. */
  touch?: boolean;
  bindings?: KeyBindings;
  flags?: CommandPlatformFlags;
  /** The canvas's last context-menu request (its `onObjectContextMenu`); a new object opens the menu. */
  contextMenuRequest?: ContextMenuRequest | null;
  setContextTarget?: (t: CommandContext["contextTarget"]) => void;
  actionBar?: {
    labels?: ActionBarLabels;
    convertItems?: MenuItem[];
    symmetryItems?: MenuItem[];
    onEditShape?: () => void;
    onEditPixelArt?: () => void;
    onEditLineArt?: () => void;
    onSatinGuides?: () => void;
    canJoinBlocks?: boolean;
    canReverseDirection?: (v: VectorObject) => boolean;
  };
  editModeBar?: {
    editMode: EditModeKind | null;
    activeDraftKind: DraftKind | null;
    toolSession: ToolSession | null;
    onExitEditMode: () => void;
    curvePointMode?: boolean;
    onToggleCurvePointMode?: () => void;
  };
  /** Where the menu bar goes; without it the bar is not shown. */
  renderMenuBar?: (bar: ReactNode) => ReactNode;
}

function safeFlags(): CommandPlatformFlags {
  try {
    return platformFlagsOf(getPlatform());
  } catch {
    return { kind: "web", commandLine: false, agentPipe: false, ipadApp: false, nativeMenu: false };
  }
}

export function EditorCommandLayer(p: EditorCommandLayerProps) {
  const { ctx } = p;
  const flags = useMemo(() => p.flags ?? safeFlags(), [p.flags]);
  const platform = currentKeyPlatform();
  const [language, setLanguage] = useState(i18n.language);
  useEffect(() => {
    const on = (lng: string) => setLanguage(lng);
    i18n.on("languageChanged", on);
    return () => i18n.off("languageChanged", on);
  }, []);
  const bindings = p.bindings ?? cachedStoredBindings();
  // One list per bindings, platform flags and language.
  const commands = useMemo(() => memoCommands(bindings, { flags }), [bindings, flags, language]);

  useCommandShortcuts(ctx, !!p.keyboardOwned, undefined, commands);
  useSpaceBarPan({ currentTool: p.currentTool, setTool: ctx.setTool, disabled: !!p.keyboardOwned });

  // The on-screen modifier keys mark pointer events while the touch layout is in use.
  useEffect(() => (p.touch ? installTouchKeys(window) : undefined), [p.touch]);

  const native = flags.nativeMenu;
  useNativeMenuCommands(commands, ctx, native);
  useNativeMenuSync({
    active: native,
    route: p.route ?? "sketchpad",
    commands,
    platform,
    checks: panelCheckStates(ctx.isPanelOpen),
  });

  // ---- context menu ----
  const [menu, setMenu] = useState<{ x: number; y: number; group: string } | null>(null);
  useEffect(() => {
    const r = p.contextMenuRequest;
    if (!r) return;
    const group = contextGroupFor(r.hit);
    if (r.hit && !ctx.selection.has(r.hit.id)) ctx.setSelection?.([r.hit.id]);
    if (r.hit && (r.hit.kind === "vector" || r.hit.kind === "block"))
      p.setContextTarget?.({ kind: r.hit.kind, id: r.hit.id });
    else p.setContextTarget?.(null);
    setMenu({ x: r.anchorX, y: r.anchorY, group });
    // Only a new request opens the menu.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.contextMenuRequest]);
  const menuItems = menu ? buildContextMenu({ commands, groupId: menu.group, ctx, platform }) : [];

  // ---- floating action bar ----
  const snapshot = ctx.store.getSnapshot();
  const bbox = ctx.selection.size > 0 ? selectionBounds(snapshot, ctx.selection) : null;
  const allGuides =
    ctx.selection.size > 0 && [...ctx.selection].every((id) => snapshot.guides.some((g) => g.id === id));
  const ab = p.actionBar ?? {};
  const barItems =
    ctx.selection.size > 0 && !ctx.isEditMode && !p.hideActionBar
      ? buildActionBarItems({
          layout: allGuides ? GUIDE_ACTION_BAR : STANDARD_ACTION_BAR,
          commands,
          ctx,
          platform,
          selection: ctx.selection,
          snapshot,
          labels: ab.labels ?? {},
          onEditShape: ab.onEditShape ?? ctx.toggleEditShape,
          onEditPixelArt: ab.onEditPixelArt,
          onEditLineArt: ab.onEditLineArt,
          onSatinGuides: ab.onSatinGuides,
          convertItems: ab.convertItems,
          symmetryItems: ab.symmetryItems,
          canJoinBlocks: ab.canJoinBlocks,
          canReverseDirection: ab.canReverseDirection,
        })
      : [];

  const route = p.route ?? "sketchpad";
  const showMenuBar = !native && route !== "home" && route !== "designs" && !!p.renderMenuBar;
  const em = p.editModeBar;

  return (
    <>
      {showMenuBar && p.renderMenuBar!(<MainMenu commands={commands} ctx={ctx} inline={!!p.touch} flags={flags} platform={platform} />)}
      <div className="editor-command-layer" style={{ position: "absolute", inset: 0, pointerEvents: "none" }}>
        {em && (em.editMode || em.activeDraftKind || em.toolSession) ? (
          <EditModeBar
            editMode={em.editMode}
            activeDraftKind={em.activeDraftKind}
            toolSession={em.toolSession}
            store={ctx.store}
            onExitEditMode={em.onExitEditMode}
            viewport={ctx.viewport}
            isReadOnly={ctx.isReadOnly}
            curvePointMode={em.curvePointMode}
            onToggleCurvePointMode={em.onToggleCurvePointMode}
            touch={p.touch}
          />
        ) : (
          <FloatingActionBar items={barItems} bbox={bbox} />
        )}
      </div>
      <DropdownMenu
        isOpen={!!menu}
        anchorX={menu?.x ?? 0}
        anchorY={menu?.y ?? 0}
        ariaLabel={i18n.t("app.contextMenu", { defaultValue: "Context menu" }) as string}
        items={menuItems}
        onClose={() => setMenu(null)}
      />
    </>
  );
}
