// The agent tool that answers "how do I ..." from the application's own definitions: gestures,
// the shape kinds, the tool rail, the fixed controls and the commands with their keys.
import { z } from "zod";
import { buildCommands, type Translate } from "../../editor/commands";
import { currentKeyPlatform, formatShortcut, type KeyPlatform } from "../../editor/commands/keys";
import { MENU_GROUPS, type Command } from "../../editor/commands/types";
import { BUILTIN_SHAPES, SHAPE_KIND_LABEL_KEYS } from "../../editor/shapes/geometry";
import { toolPaletteSections } from "../../editing/toolPalette";
import {
  DEFAULT_SHORTCUT_PROFILE,
  mergeOverrides,
  normalizeKeyBindings,
  profileBindings,
  type KeyBindings,
} from "../../settings/shortcutProfiles";
import type { AgentTool, ToolContext } from "./runner";

export const appHelpParams = z
  .object({ query: z.string().trim().min(1).max(200) })
  .strict();

const helpEntry = z.object({
  kind: z.enum(["command", "gesture", "control"]),
  name: z.string(),
  where: z.string().optional(),
  keys: z.string().optional(),
  menu: z.string().optional(),
  does: z.string().optional(),
  how: z.array(z.string()).optional(),
});
export type HelpEntry = z.infer<typeof helpEntry>;

export const appHelpResult = z.object({
  platform: z.enum(["mac", "other"]),
  entries: z.array(helpEntry),
});

const STOP_WORDS = new Set(
  "how do does can the a an to with my i is in on of what where and or it you use click button find".split(" "),
);
const MAX_ENTRIES = 8;

/** The query's meaningful words: lower case, split at non-alphanumerics, no stop or one-letter words. */
export function helpWords(query: string): string[] {
  return query
    .toLowerCase()
    .split(/[^\p{L}\p{N}]+/u)
    .filter((w) => w.length > 1 && !STOP_WORDS.has(w));
}

/** How many words occur in the text; a long word also counts without its last three letters. */
export function hits(words: readonly string[], text: string): number {
  const t = text.toLowerCase();
  let n = 0;
  for (const w of words) if (t.includes(w) || (w.length >= 7 && t.includes(w.slice(0, -3)))) n++;
  return n;
}

interface Gesture {
  id: string;
  does: (mod: string) => string;
  how: (mod: string) => string[];
  keywords: string[];
}

const GESTURES: readonly Gesture[] = [
  {
    id: "zoom",
    does: () => "Zooms in and out around the pointer.",
    how: (mod) => [
      "mouse: hold " + mod + " and roll the wheel",
      "trackpad: pinch with two fingers",
      "touch screen: pinch with two fingers",
      "keyboard and menus: the View menu's zoom commands (see their shortcuts)",
    ],
    keywords: ["zoom", "magnify", "closer", "bigger view", "wheel", "scroll", "pinch", "mouse"],
  },
  {
    id: "pan",
    does: () => "Moves the view across the design.",
    how: () => [
      "mouse: roll the wheel to move up and down",
      "mouse: drag with the middle button (the wheel pressed)",
      "keyboard: hold Space and drag",
      "trackpad: swipe with two fingers",
      "touch screen: drag with two fingers",
      "the Pan tool: drag with it",
    ],
    keywords: ["pan", "move the view", "scroll", "navigate", "hand", "drag the canvas", "wheel", "mouse", "space"],
  },
  {
    id: "context_menu",
    does: () => "Opens the menu of what can be done with what is under the pointer.",
    how: () => ["mouse: right-click", "trackpad: click with two fingers"],
    keywords: ["right click", "context menu", "menu", "options"],
  },
  {
    id: "snap_once",
    does: (mod) =>
      "Snapping for one drag: on while " + mod + " is held when snapping is off, and off when it is on.",
    how: (mod) => ["hold " + mod + " while dragging"],
    keywords: ["snap", "snapping", "grid", "align", "magnet"],
  },
];

type Area = "top" | "essentials" | "bottom" | "viewport" | "layers" | "properties" | "picker" | "panels";

const AREA_TEXT: Readonly<Record<Area, string>> = {
  top: "the top bar, across the top of the window",
  essentials: "the essentials bar under the top bar, which shows the settings of what is selected",
  bottom:
    "the bottom bar, under the canvas (zoom at its left, the colors and the stitch count in its middle, Animate at its right)",
  viewport: "the controls at the top right of the canvas",
  layers: "the Layers panel on the right (its tab; Window menu, Layers panel, if closed)",
  properties: "the Properties panel on the right, below Layers (Window menu, Properties panel, if closed)",
  picker: "the Add shape picker (tool rail on the left, Editor section, Add shape)",
  panels: "the panels on the right of the window, as tabs",
};

/** A key with the English text used where a language has no translation yet. */
type Text = readonly [key: string, english: string];

interface FixedControl {
  area: Area;
  label: Text;
  does?: Text;
  detail?: string;
  keywords: readonly string[];
}

const c = (
  area: Area,
  label: Text,
  does: Text | null,
  detail: string | null,
  keywords: string,
): FixedControl => {
  const out: FixedControl = { area, label, keywords: keywords.split(", ") };
  if (does) out.does = does;
  if (detail) out.detail = detail;
  return out;
};
const BOOLEAN_DETAIL = "with two or more shapes selected";
const SECTION_DETAIL = "a section, with a shape selected";

export const FIXED_CONTROLS: readonly FixedControl[] = [
  c("top", ["header.home", "Home"], ["header.homeDescription", "Go to your designs"], "at its left end", ""),
  c("top", ["common.saveToCloud", "Save to Cloud"], null, "Save on the desktop app", "save, cloud"),
  c("top", ["header.exportAria", "Export"], null, "the Export button", "export, file, pes, dst"),
  c("top", ["header.analysis", "Analysis"], ["header.analysisDesc", "Checks the stitch density and needle penetrations of the design."], null, "density, analysis"),
  c("top", ["header.machinePlaceholder", "Machine"], null, "the machine selector", "machine"),
  c("top", ["header.hoopPlaceholder", "Hoop"], null, "the hoop selector", "hoop, size"),
  c("top", ["fabric.label", "Fabric"], null, "the fabric selector", "fabric"),
  c("top", ["calibration.entry", "Calibrate"], null, "in the machine, hoop and fabric selectors", "calibrate"),
  c("top", ["header.reportBug", "Report a bug"], ["header.bugReportDesc", "Sends a description of a problem, with the design if you wish."], null, "bug, report"),
  c("top", ["tutorial.menuTitle", "Tutorials"], ["tutorial.buttonDesc", "Short guided tours of the editor."], null, "tutorial, learn, howto"),
  c("top", ["community.publishAction", "Publish"], ["community.publishTooltip", "Shares the design with the community."], null, "publish, community, share"),
  c("essentials", ["essentials.entryExit", "Entry / Exit"], ["essentials.entryExitHelp", "Where the needle starts and ends the selected shape."], null, "entry, exit"),
  c("essentials", ["essentials.advanced", "Advanced"], null, "more settings of the selection", "settings"),
  c("essentials", ["scene.opUnion", "Union"], null, BOOLEAN_DETAIL, "boolean, combine, merge"),
  c("essentials", ["scene.opSubtract", "Subtract"], null, BOOLEAN_DETAIL, "boolean, cut, hole"),
  c("essentials", ["scene.opIntersection", "Intersect"], null, BOOLEAN_DETAIL, "boolean, intersect"),
  c("essentials", ["scene.opExclude", "Exclude"], null, BOOLEAN_DETAIL, "boolean, exclude"),
  c("bottom", ["palette.editColors", "Edit colors"], ["palette.editColorsHint", "Changes the design's thread colors."], "in the color strip in its middle", "color, colour, thread, palette"),
  c("bottom", ["palette.addColor", "Add color"], null, "in the color strip in its middle", "color, colour, thread"),
  c("bottom", ["viewport.stitchAnimatorOpen", "Animate"], ["header.animateDescription", "Plays the stitches in the order the machine sews them."], "at its right", "animate, play, simulate"),
  c("bottom", ["videoExport.openButton", "Export video"], null, "at its right, beside Animate", "video"),
  c("bottom", ["header.fitToView", "Fit to view"], null, "in the zoom controls at its left", "zoom, fit"),
  c("bottom", ["header.zoomPctLabel", "Zoom"], ["header.zoomPctDesc", "The zoom level; type a percentage to set it."], "in the zoom controls at its left", "zoom"),
  c("viewport", ["view.renderVector", "Vector mode"], ["header.vectorModeDesc", "Shows the outlines of the shapes."], null, "view, outline"),
  c("viewport", ["view.renderStitch", "Stitch mode"], ["header.stitchModeDesc", "Shows the stitches as lines."], null, "view, stitches, preview"),
  c("viewport", ["view.renderRealistic", "Realistic mode"], ["header.realisticModeDesc", "Shows the stitches as thread on fabric."], null, "view, realistic, preview, 3d"),
  c("viewport", ["viewport.jumpsOverlay", "Jumps"], ["viewport.jumpsOverlayDesc", "Shows the jumps between stitches."], null, "jump, travel"),
  c("viewport", ["viewport.trimsOverlay", "Trims"], ["viewport.trimsOverlayDesc", "Marks where the thread is cut."], null, "trim, cut"),
  c("viewport", ["viewport.pointsOverlay", "Needle points"], ["viewport.pointsOverlayDesc", "Marks every needle penetration."], null, "needle, points"),
  c("panels", ["layers.title", "Layers"], ["layers.aboutBody", "The parts of the design in the order they are sewn."], null, "layers, order, sequence"),
  c("panels", ["inspector.title", "Properties"], ["tutorial.howSay_tourProperties", "The settings of what is selected."], null, "properties, inspector, settings"),
  c("panels", ["assistant.title", "Assistant"], null, "the assistant's conversation, this chat", "chat, assistant"),
  c("panels", ["panels.addPanelHere", "Add panel here"], null, "the + button on a group of tabs: reopens a closed panel there", "panel, open, closed, missing"),
  c("layers", ["layers.hideOtherColors", "Hide other colors"], ["layers.hideOtherColorsDesc", "Shows only the selected color."], "its toolbar", "hide, color"),
  c("layers", ["layers.hideNonSelected", "Hide non-selected"], ["layers.hideNonSelectedDesc", "Shows only what is selected."], "its toolbar", "hide"),
  c("layers", ["layers.deselectAll", "Deselect all"], null, "its toolbar", "deselect"),
  c("layers", ["layers.optimizeEntryExit", "Optimize entry and exit"], ["layers.optimizeEntryExitAllDesc", "Moves every entry and exit point to shorten the travel between parts."], "its toolbar", "optimize, entry, exit, travel"),
  c("layers", ["layers.group", "Group"], ["layers.groupDesc", "Puts the selected parts in a group."], "its toolbar, with two or more parts selected", "group, folder, scene"),
  c("layers", ["layers.ungroup", "Ungroup"], ["layers.ungroupDesc", "Takes the parts out of the group."], "its toolbar with a group selected (click its header), or the X on the group's header", "ungroup"),
  c("layers", ["layers.groupPart", "Group part"], ["layers.groupPartDesc", "Keeps a group's parts together in the sewing order."], "on a group's header, when its parts are sewn at different moments", "group, block"),
  c("properties", ["inspector.stitchOptions", "Stitch options"], null, SECTION_DETAIL, "stitch, density, spacing, angle"),
  c("properties", ["inspector.transform", "Transform"], null, SECTION_DETAIL, "size, position, rotate, width, height"),
  c("properties", ["inspector.appearance", "Appearance"], null, SECTION_DETAIL, "color"),
  c("properties", ["inspector.underlay", "Underlay"], null, SECTION_DETAIL, "underlay"),
  c("properties", ["inspector.entryExit", "Entry / Exit"], null, SECTION_DETAIL, "entry, exit"),
  c("properties", ["inspector.entryExitOptimize", "Optimize"], null, "in its Entry / Exit section", "optimize, entry, exit"),
  c("picker", ["dialogs.shapePickerSize", "Size"], null, null, "size"),
  c("picker", ["dialogs.shapePickerAspect", "Aspect"], null, "for a rectangle, ellipse, diamond, triangle or leaf", "aspect, width, height"),
  c("picker", ["dialogs.shapePickerCornerRadius", "Corner radius"], null, "for a rectangle", "corner, rounded"),
  c("picker", ["dialogs.shapePickerSides", "Sides"], null, "for a polygon", "sides"),
  c("picker", ["dialogs.shapePickerPoints", "Points"], null, "for a star", "points"),
  c("picker", ["dialogs.shapePickerPetals", "Petals"], null, "for a flower", "petals"),
  c("picker", ["dialogs.shapePickerStitchType", "Stitch type"], null, "at its top", "stitch, satin, tatami, running"),
  c("picker", ["dialogs.shapePickerColor", "Color"], null, "at its top", "color"),
  c("picker", ["dialogs.shapePickerCreate", "Create"], null, "at its foot: adds the shape to the design", "create, add"),
];

interface Control {
  name: string;
  where: string;
  does?: string;
  keys?: string;
  keywords: string[];
}

type Tr = (key: string, english: string) => string;

function controls(tr: Tr): Control[] {
  const out: Control[] = [];
  const addShape = tr("viewport.tpAddShape", "Add shape");
  for (const kind of BUILTIN_SHAPES)
    out.push({
      name: tr(SHAPE_KIND_LABEL_KEYS[kind], kind[0]!.toUpperCase() + kind.slice(1)),
      where:
        "the Add shape picker: on the tool rail on the left, Editor section, click " +
        addShape +
        ", then this shape in the grid; set its size and stitch type, then " +
        tr("dialogs.shapePickerCreate", "Create"),
      keywords: [kind, "shape", "built", "library"],
    });
  for (const section of toolPaletteSections) {
    const where = "the tool rail on the left of the window, " + tr(section.label, section.id) + " section";
    for (const slot of section.slots) {
      if (slot.placeholder) continue;
      const name = tr(slot.label, slot.label);
      const id = slot.kind === "tool" ? slot.defaultTool : slot.actionId;
      const does = slot.kind === "tool" ? slot.description : slot.hoverDescription;
      const entry: Control = { name, where, keywords: ["tool", ...id.split("_")] };
      const d = tr(does, "");
      if (d) entry.does = d;
      if (slot.shortcut) entry.keys = slot.shortcut;
      out.push(entry);
      if (slot.kind !== "tool") continue;
      for (const sub of slot.subTools ?? []) {
        if (sub.placeholder || sub.tool === slot.defaultTool) continue;
        const s: Control = {
          name: tr(sub.label, sub.label),
          where: where + ": right-click or long-press " + name + " for its variants",
          keywords: ["tool", ...sub.tool.split("_")],
        };
        const sd = tr(sub.description, "");
        if (sd) s.does = sd;
        if (sub.shortcut) s.keys = sub.shortcut;
        out.push(s);
      }
    }
  }
  for (const f of FIXED_CONTROLS) {
    const entry: Control = {
      name: tr(f.label[0], f.label[1]),
      where: AREA_TEXT[f.area] + (f.detail ? ": " + f.detail : ""),
      keywords: [...f.keywords],
    };
    if (f.does) entry.does = tr(f.does[0], f.does[1]);
    out.push(entry);
  }
  return out;
}

interface Candidate {
  entry: HelpEntry;
  rank: number;
  order: number;
}

export interface AppHelpInput {
  query: string;
  platform: KeyPlatform;
  bindings: KeyBindings;
  translate: Tr;
}

export function searchAppHelp(o: AppHelpInput): HelpEntry[] {
  const words = helpWords(o.query);
  if (words.length === 0) return [];
  const tr = o.translate;
  const found: Candidate[] = [];
  controls(tr).forEach((ctl, i) => {
    const score =
      2 * hits(words, [ctl.name, ...ctl.keywords].join(" ")) + hits(words, `${ctl.where} ${ctl.does ?? ""}`);
    if (score <= 0) return;
    const entry: HelpEntry = { kind: "control", name: ctl.name, where: ctl.where };
    if (ctl.keys) entry.keys = ctl.keys;
    if (ctl.does) entry.does = ctl.does;
    found.push({ entry, rank: score / 2 + 0.25, order: 50 + i });
  });
  const mod = o.platform === "mac" ? "⌘" : "Ctrl";
  GESTURES.forEach((g, i) => {
    const n = hits(words, [g.id, g.does(mod), ...g.keywords, ...g.how(mod)].join(" "));
    if (n > 0)
      found.push({
        entry: { kind: "gesture", name: g.id, does: g.does(mod), how: g.how(mod) },
        rank: n + 0.5,
        order: i,
      });
  });
  const menuLabel = new Map(MENU_GROUPS.map((m) => [m.id, tr(m.labelKey, m.label)]));
  const translate: Translate = (k, f) => tr(k, f);
  buildCommands(null, o.bindings, { translate }).forEach((cmd: Command, i) => {
    const keys = cmd.shortcut ?? cmd.displayShortcut;
    if (!keys && !cmd.menuGroup) return;
    const menu = cmd.menuGroup ? menuLabel.get(cmd.menuGroup) : undefined;
    const text = [cmd.label, cmd.category, menu ?? "", cmd.id.replace(/[._]/g, " ")].join(" ");
    const n = hits(words, text);
    if (n <= 0) return;
    const entry: HelpEntry = { kind: "command", name: cmd.label };
    if (keys) entry.keys = formatShortcut(keys, o.platform);
    if (menu) entry.menu = menu;
    found.push({ entry, rank: n, order: 100 + i });
  });
  found.sort((a, b) => b.rank - a.rank || a.order - b.order);
  return found.slice(0, MAX_ENTRIES).map((f) => f.entry);
}

/** Translation through the tool context, English where the language has no text for a key. */
export function contextTranslate(ctx: Pick<ToolContext, "names">): Tr {
  return (key, english) => {
    const v = ctx.names(key);
    return !v || v === key ? english : v;
  };
}

export function bindingsOf(ctx: Pick<ToolContext, "defaults">): KeyBindings {
  const base = profileBindings(DEFAULT_SHORTCUT_PROFILE);
  const own = ctx.defaults.keyBindings;
  return own ? mergeOverrides(base, normalizeKeyBindings(own)) : base;
}

export const appHelpTool: AgentTool<typeof appHelpParams, typeof appHelpResult> = {
  name: "app_help",
  description:
    "Looks up how to do something in this application: keyboard shortcuts, mouse and touch gestures, menu commands and where each control is. Call it whenever the person asks how to do something with the keyboard, the mouse or a menu, and answer from what it returns rather than from memory. Names come in the application's language.",
  params: appHelpParams,
  result: appHelpResult,
  kind: "read",
  runtimes: ["desktop", "web", "script"],
  cost: "free",
  async run(ctx, p) {
    const platform = currentKeyPlatform();
    return {
      platform,
      entries: searchAppHelp({
        query: p.query,
        platform,
        bindings: bindingsOf(ctx),
        translate: contextTranslate(ctx),
      }),
    };
  },
};
