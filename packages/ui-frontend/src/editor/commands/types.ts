import type { Shortcut } from "../../settings/shortcutProfiles";
import type { CommandContext } from "./context";

export type { Shortcut } from "../../settings/shortcutProfiles";

export type CommandCategory =
  | "File"
  | "Edit"
  | "Path"
  | "View"
  | "Window"
  | "Tools"
  | "Layers"
  | "App"
  | "Cloud"
  | "Help";

export type MenuGroupId = "file" | "edit" | "view" | "tools" | "window" | "settings" | "help";

export type ContextMenuGroup = "canvas" | "selection" | "vector" | "block" | "folder";

export interface Command {
  id: string;
  label: string;
  labelKey?: string;
  category: CommandCategory;
  menuGroup?: MenuGroupId;
  shortcut?: Shortcut;
  /** Shown in menus only; the canvas handles these keys itself. */
  displayShortcut?: Shortcut;
  rebindable?: boolean;
  contextMenuGroups?: readonly ContextMenuGroup[];
  icon?: string;
  checked?: (ctx: CommandContext) => boolean;
  enabled?: (ctx: CommandContext) => boolean;
  run: (ctx: CommandContext) => void;
}

/** Platform facts that decide which commands exist and how two of them read. */
export interface CommandPlatformFlags {
  kind: "web" | "desktop";
  commandLine: boolean;
  agentPipe: boolean;
  ipadApp: boolean;
  nativeMenu: boolean;
}

export const MENU_GROUPS: readonly { id: MenuGroupId; label: string; labelKey: string }[] = [
  { id: "file", label: "File", labelKey: "app.menuFile" },
  { id: "edit", label: "Edit", labelKey: "app.menuEdit" },
  { id: "view", label: "View", labelKey: "app.menuView" },
  { id: "tools", label: "Tools", labelKey: "app.menuTools" },
  { id: "window", label: "Window", labelKey: "app.menuWindow" },
  { id: "settings", label: "Settings", labelKey: "app.menuSettings" },
  { id: "help", label: "Help", labelKey: "app.menuHelp" },
];
