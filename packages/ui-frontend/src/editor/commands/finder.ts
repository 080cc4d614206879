// Finding commands by name: the palette's ranking, its recent list, and the shortcut sheet's groups.
import type { Command, CommandCategory } from "./types";

export const RECENT_COMMANDS_KEY = "fennorbeck.recentCommands.v1";
export const MAX_RECENT_COMMANDS = 10;

/** True when every character of the query occurs in the label in order, case ignored. */
export function matchesInOrder(label: string, query: string): boolean {
  const l = label.toLowerCase(),
    q = query.toLowerCase();
  if (q.length > l.length) return false;
  let at = 0;
  for (const ch of q) {
    const found = l.indexOf(ch, at);
    if (found < 0) return false;
    at = found + ch.length;
  }
  return true;
}

const byLabel = (a: Command, b: Command) => a.label.localeCompare(b.label);

export function rankPaletteCommands(o: {
  commands: readonly Command[];
  query: string;
  recentIds: readonly string[];
  excludeIds?: readonly string[];
}): Command[] {
  const excluded = new Set(o.excludeIds ?? []);
  const list = o.commands.filter((c) => !excluded.has(c.id));
  const recentAt = new Map(o.recentIds.map((id, i) => [id, i]));
  if (o.query === "") {
    const recent = o.recentIds
      .map((id) => list.find((c) => c.id === id))
      .filter((c): c is Command => !!c);
    const rest = list.filter((c) => !recentAt.has(c.id)).sort(byLabel);
    return [...recent, ...rest];
  }
  const q = o.query.toLowerCase();
  const scored: { c: Command; score: number }[] = [];
  for (const c of list) {
    if (!matchesInOrder(c.label, o.query)) continue;
    const l = c.label.toLowerCase();
    let score = l.startsWith(q) ? 3000 : l.includes(q) ? 2000 : 1000;
    const r = recentAt.get(c.id);
    if (r !== undefined) score += 100 - 5 * r;
    scored.push({ c, score: score - c.label.length });
  }
  scored.sort((a, b) => b.score - a.score || byLabel(a.c, b.c));
  return scored.map((s) => s.c);
}

/** The score a command gets for a query (for the tables that check the ranking rules). */
export function paletteScore(label: string, query: string, recentIndex = -1): number | null {
  if (!matchesInOrder(label, query)) return null;
  const l = label.toLowerCase(),
    q = query.toLowerCase();
  const base = l.startsWith(q) ? 3000 : l.includes(q) ? 2000 : 1000;
  return base + (recentIndex >= 0 ? 100 - 5 * recentIndex : 0) - label.length;
}

export function pushRecentCommand(list: readonly string[], id: string): string[] {
  return [id, ...list.filter((x) => x !== id)].slice(0, MAX_RECENT_COMMANDS);
}

/** Reads the stored list; anything unreadable gives an empty list. */
export function parseRecentCommands(text: string | null | undefined): string[] {
  if (!text) return [];
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(raw)) return [];
  const out: string[] = [];
  for (const v of raw) if (typeof v === "string" && !out.includes(v)) out.push(v);
  return out.slice(0, MAX_RECENT_COMMANDS);
}

export function loadRecentCommands(storage: Pick<Storage, "getItem"> | null = safeStorage()): string[] {
  try {
    return parseRecentCommands(storage?.getItem(RECENT_COMMANDS_KEY));
  } catch {
    return [];
  }
}

export function storeRecentCommands(
  list: readonly string[],
  storage: Pick<Storage, "setItem"> | null = safeStorage(),
): void {
  try {
    storage?.setItem(RECENT_COMMANDS_KEY, JSON.stringify(list));
  } catch {
    // A full or blocked storage only costs the recent list.
  }
}

function safeStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** The sheet's fixed category order; a category no command has stays empty and is left out. */
export const SHORTCUT_SHEET_ORDER = [
  "File",
  "Edit",
  "View",
  "Tools",
  "Modes",
  "Layers",
  "App",
  "Cloud",
  "Help",
] as const;

export function groupShortcutSheet(o: {
  commands: readonly Command[];
  query: string;
}): { category: CommandCategory; commands: Command[] }[] {
  const listed = o.commands.filter((c) => c.shortcut && matchesInOrder(c.label, o.query));
  const out: { category: CommandCategory; commands: Command[] }[] = [];
  for (const cat of SHORTCUT_SHEET_ORDER) {
    const group = listed.filter((c) => c.category === cat).sort(byLabel);
    if (group.length) out.push({ category: cat as CommandCategory, commands: group });
  }
  return out;
}
