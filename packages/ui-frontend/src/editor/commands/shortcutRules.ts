// Rebinding rules shared by the shortcut editor and the registry.
import type { KeyBindings, Shortcut } from "../../settings/shortcutProfiles";
import { isRebindableCommand } from "./commands";
import type { Command } from "./types";

/** The override of a rebindable command when it has one (null = none), else its default. */
export function effectiveShortcut(command: Command, overrides: Readonly<KeyBindings>): Shortcut | null {
  if (isRebindableCommand(command) && Object.prototype.hasOwnProperty.call(overrides, command.id))
    return overrides[command.id] ?? null;
  return command.shortcut ?? null;
}

/** Same modifiers and key; aliases do not count. */
export function sameChord(a: Shortcut, b: Shortcut): boolean {
  return (
    a.key.toLowerCase() === b.key.toLowerCase() &&
    !!a.ctrlOrCmd === !!b.ctrlOrCmd &&
    !!a.shift === !!b.shift &&
    !!a.alt === !!b.alt
  );
}

const RESERVED: readonly Shortcut[] = [
  { key: "c", ctrlOrCmd: true },
  { key: "x", ctrlOrCmd: true },
  { key: "v", ctrlOrCmd: true },
  { key: "d", ctrlOrCmd: true },
  { key: " " },
];

export type ShortcutConflict =
  | { kind: "reserved"; commandId: string | null }
  | { kind: "command"; commandId: string };

/** What already holds the chord a command is about to get; null when it is free. */
export function findShortcutConflict(
  commands: readonly Command[],
  overrides: Readonly<KeyBindings>,
  commandId: string,
  shortcut: Shortcut,
): ShortcutConflict | null {
  if (RESERVED.some((r) => sameChord(r, shortcut))) return { kind: "reserved", commandId: null };
  for (const c of commands) {
    if (c.id === commandId) continue;
    const held = effectiveShortcut(c, overrides);
    if (!held || !sameChord(held, shortcut)) continue;
    return isRebindableCommand(c) ? { kind: "command", commandId: c.id } : { kind: "reserved", commandId: c.id };
  }
  return null;
}
