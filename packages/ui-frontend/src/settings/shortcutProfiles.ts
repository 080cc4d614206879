// Keyboard-shortcut profiles laid over the commands' own default shortcuts.
import { setOwn } from "../stitch-settings/values";

export interface Shortcut {
  key: string;
  ctrlOrCmd?: boolean;
  shift?: boolean;
  alt?: boolean;
  keyAliases?: string[];
}

export type KeyBindings = Record<string, Shortcut | null>;

export const DEFAULT_SHORTCUT_PROFILE = "illustrator";

export interface ShortcutProfile {
  id: string;
  labelKey: string;
  bindings: Readonly<Record<string, Shortcut>>;
}

const paletteRow = (): Record<string, Shortcut> => {
  const out: Record<string, Shortcut> = {};
  for (let i = 1; i <= 9; i++) out[`palette.pick_${i}`] = { key: String(i), alt: true };
  return out;
};

const ILLUSTRATOR: Record<string, Shortcut> = {
  "tool.shape_rect": { key: "m" },
  "tool.shape_ellipse": { key: "l" },
  "tool.freehand": { key: "n" },
  "tool.lasso": { key: "q" },
  "tool.ruler": { key: "\\" },
  "vector.edit_shape": { key: "a" },
  "tool.fill_angle": { key: "a", shift: true },
  ...paletteRow(),
};

const INKSCAPE: Record<string, Shortcut> = {
  "tool.select": { key: "s" },
  "tool.pen": { key: "b" },
  "tool.freehand": { key: "p" },
  "tool.stitch": { key: "i" },
  "tool.shape_star": { key: "8", shift: true },
  "view.zoom_in": { key: "=", keyAliases: ["+"] },
  "view.zoom_out": { key: "-" },
  "view.zoom_actual": { key: "1" },
  "view.zoom_half": { key: "2" },
  "view.zoom_selection": { key: "3" },
  "view.zoom_fit": { key: "4" },
  "view.zoom_hoop": { key: "5" },
  "view.enter_fullscreen": { key: "f11" },
  "view.toggle_grid": { key: "3", shift: true },
  "view.toggle_snap": { key: "5", shift: true },
  "edit.send_to_front": { key: "home" },
  "edit.send_forward": { key: "pageup" },
  "edit.send_backward": { key: "pagedown" },
  "edit.send_to_back": { key: "end" },
  "path.boolean_union": { key: "=", ctrlOrCmd: true, shift: true, keyAliases: ["+"] },
  "path.boolean_subtract": { key: "-", ctrlOrCmd: true },
  "path.boolean_intersection": { key: "8", ctrlOrCmd: true, shift: true },
  "path.boolean_exclude": { key: "6", ctrlOrCmd: true, shift: true },
  "edit.translate": { key: "m", ctrlOrCmd: true, shift: true },
  "window.toggle_layers": { key: "l", ctrlOrCmd: true, shift: true },
  "window.toggle_inspector": { key: "f", ctrlOrCmd: true, shift: true },
  "file.import_svg": { key: "i", ctrlOrCmd: true },
  ...paletteRow(),
};

const freeze = (b: Record<string, Shortcut>) => {
  for (const s of Object.values(b)) Object.freeze(s);
  return Object.freeze(b);
};

export const SHORTCUT_PROFILES: readonly ShortcutProfile[] = [
  {
    id: "illustrator",
    labelKey: "settings.shortcuts.profile.illustrator",
    bindings: freeze(ILLUSTRATOR),
  },
  {
    id: "affinity",
    labelKey: "settings.shortcuts.profile.affinity",
    bindings: freeze({ ...ILLUSTRATOR }),
  },
  { id: "inkscape", labelKey: "settings.shortcuts.profile.inkscape", bindings: freeze(INKSCAPE) },
];

function copyShortcut(s: Shortcut): Shortcut {
  const out: Shortcut = { key: s.key };
  if (s.ctrlOrCmd) out.ctrlOrCmd = true;
  if (s.shift) out.shift = true;
  if (s.alt) out.alt = true;
  if (s.keyAliases) out.keyAliases = s.keyAliases.slice();
  return out;
}

/** The bindings of a profile (a fresh copy); an unknown profile has none. */
export function profileBindings(profileId: string): Record<string, Shortcut> {
  const profile = SHORTCUT_PROFILES.find((p) => p.id === profileId);
  const out: Record<string, Shortcut> = {};
  if (!profile) return out;
  for (const [id, s] of Object.entries(profile.bindings)) out[id] = copyShortcut(s);
  return out;
}

/** The profile's table with the person's overrides laid over it; null marks a command left unbound. */
export function mergeOverrides(
  bindings: Readonly<Record<string, Shortcut>>,
  overrides: Readonly<KeyBindings>,
): KeyBindings {
  const out: KeyBindings = { ...bindings };
  for (const [id, s] of Object.entries(overrides))
    setOwn(out, id, s === null ? null : copyShortcut(s));
  return out;
}

const BARE_MODIFIERS: ReadonlySet<string> = new Set([
  "shift",
  "control",
  "meta",
  "alt",
  "capslock",
]);

/**
 * Stored bindings that can be used: a shortcut whose key is non-empty text and
 * not a bare modifier (keys lower-cased), or null for an explicitly unbound
 * command. Anything else is dropped.
 */
export function normalizeKeyBindings(value: unknown): KeyBindings {
  const out: KeyBindings = {};
  if (!value || typeof value !== "object" || Array.isArray(value)) return out;
  for (const [id, raw] of Object.entries(value as Record<string, unknown>)) {
    if (raw === null) {
      setOwn(out, id, null);
      continue;
    }
    if (!raw || typeof raw !== "object") continue;
    const r = raw as Record<string, unknown>;
    if (typeof r.key !== "string") continue;
    const key = r.key.toLowerCase();
    if (key.trim() === "" || BARE_MODIFIERS.has(key)) continue;
    const s: Shortcut = { key };
    if (r.ctrlOrCmd === true) s.ctrlOrCmd = true;
    if (r.shift === true) s.shift = true;
    if (r.alt === true) s.alt = true;
    if (Array.isArray(r.keyAliases)) {
      const aliases = r.keyAliases
        .filter((a): a is string => typeof a === "string" && a !== "")
        .map((a) => a.toLowerCase());
      if (aliases.length > 0) s.keyAliases = aliases;
    }
    setOwn(out, id, s);
  }
  return out;
}
