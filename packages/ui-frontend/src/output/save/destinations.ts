/** Where a cloud save goes: the user's own library or a team library. */
export type SaveDestination = { kind: "personal" } | { kind: "team"; orgId: string };

export interface TeamLibrary {
  orgId: string;
  name: string;
}

export const PERSONAL_DESTINATION: SaveDestination = Object.freeze({ kind: "personal" });

export function destinationKey(d: SaveDestination): string {
  return d.kind === "personal" ? "personal" : `team:${d.orgId}`;
}

export function sameDestination(a: SaveDestination, b: SaveDestination): boolean {
  return destinationKey(a) === destinationKey(b);
}
