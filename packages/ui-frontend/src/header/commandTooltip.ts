// Tooltip text for a command: its label and its shortcut for this keyboard, or the id when the
// command is unknown.
export interface TooltipCommand {
  id: string;
  label: string;
  shortcut?: string | null;
}

export function commandTooltip(
  commands: readonly TooltipCommand[],
  id: string,
): { label: string; description?: string } {
  const c = commands.find((x) => x.id === id);
  if (!c) return { label: id };
  return c.shortcut ? { label: c.label, description: c.shortcut } : { label: c.label };
}
