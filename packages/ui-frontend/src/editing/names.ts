// Object names: unique names for new and copied objects, and the names the layers panel,
// menus and agent tools show.
import type { DesignState, ParametricKind } from "../document/model";
import { i18n } from "../i18n";

const MAX_SUFFIX = 9999;
const MAX_COPY_TRIES = 10_000;

function namesInUse(state: DesignState, excluded?: ReadonlySet<string>): Set<string> {
  const names = new Set<string>();
  const add = (id: string, name: string | undefined) => {
    if (name && name !== "" && !excluded?.has(id)) names.add(name);
  };
  for (const v of state.vectorObjects) add(v.id, v.customName);
  for (const b of state.blocks) add(b.id, b.customName);
  for (const g of state.guides) add(g.id, g.customName);
  for (const r of state.refImages) add(r.id, r.name);
  return names;
}

function firstFree(base: string, used: Set<string>): string {
  if (!used.has(base)) return base;
  for (let n = 2; n <= MAX_SUFFIX; n++) if (!used.has(`${base} ${n}`)) return `${base} ${n}`;
  return `${base} ${Date.now()}`;
}

export function uniqueObjectName(
  state: DesignState,
  base: string,
  excluded?: Iterable<string>,
): string {
  return firstFree(base, namesInUse(state, excluded ? new Set(excluded) : undefined));
}

export function uniqueObjectNames(
  state: DesignState,
  bases: readonly string[],
  excluded?: Iterable<string>,
): string[] {
  const used = namesInUse(state, excluded ? new Set(excluded) : undefined);
  return bases.map((base) => {
    const name = firstFree(base, used);
    used.add(name);
    return name;
  });
}

/** The name of a copy: "Star 3" becomes "Star 4" (or the next free number), "Rose" "Rose 2". */
export function copyName(state: DesignState, name: string): string {
  if (name.trim() === "") return uniqueObjectName(state, i18n.t("app.autoNameUntitled"));
  const used = namesInUse(state);
  const m = /^(.*) (\d+)$/.exec(name);
  const base = m ? m[1] : name;
  let n = m ? Number(m[2]) + 1 : 2;
  for (let i = 0; i < MAX_COPY_TRIES; i++, n++) {
    const candidate = `${base} ${n}`;
    if (!used.has(candidate)) return candidate;
  }
  return `${base} ${Date.now()}`;
}

const SHAPE_NAME_KEYS: Partial<Record<ParametricKind, string>> = {
  rectangle: "app.autoNameShapeRectangle",
  ellipse: "app.autoNameShapeEllipse",
  polygon: "app.autoNameShapePolygon",
  star: "app.autoNameShapeStar",
  text: "app.autoNameShapeText",
  satin_column: "app.autoNameShapeColumn",
};

export function autoNameForShape(kind: ParametricKind | string | null | undefined): string {
  return i18n.t(SHAPE_NAME_KEYS[kind as ParametricKind] ?? "app.autoNameShapeCurve");
}

export type ObjectKind = "vector" | "block" | "image" | "guide";

export interface DisplayName {
  id: string;
  kind: ObjectKind;
  orderIndex: number;
  customName: string | null;
  displayName: string;
}

const KIND_KEYS: Record<ObjectKind, string> = {
  vector: "app.autoNameKindVector",
  block: "app.autoNameKindBlock",
  image: "app.autoNameKindImage",
  guide: "app.autoNameKindGuide",
};

function lookup(
  state: DesignState,
  id: string,
): { kind: ObjectKind; name: string | undefined } | null {
  const v = state.vectorObjects.find((o) => o.id === id);
  if (v) return { kind: "vector", name: v.customName };
  const b = state.blocks.find((o) => o.id === id);
  if (b) return { kind: "block", name: b.customName };
  const r = state.refImages.find((o) => o.id === id);
  if (r) return { kind: "image", name: r.name };
  const g = state.guides.find((o) => o.id === id);
  if (g) return { kind: "guide", name: g.customName };
  return null;
}

export function displayNames(state: DesignState, ids: readonly string[]): DisplayName[] {
  const out: DisplayName[] = [];
  ids.forEach((id, orderIndex) => {
    const found = lookup(state, id);
    if (!found) return;
    const custom = found.name?.trim() || null;
    out.push({
      id,
      kind: found.kind,
      orderIndex,
      customName: custom,
      displayName: custom ?? `${i18n.t(KIND_KEYS[found.kind])} ${orderIndex + 1}`,
    });
  });
  return out;
}

export function sewNumbers(entries: readonly DisplayName[]): Map<string, number | null> {
  const out = new Map<string, number | null>();
  let n = 0;
  for (const e of entries) out.set(e.id, e.kind === "vector" || e.kind === "block" ? ++n : null);
  return out;
}

export function shortName(text: string): string | null {
  const t = text.replace(/\s+/g, " ").trim();
  if (t === "") return null;
  return t.length > 24 ? t.slice(0, 24).trimEnd() + "…" : t;
}

export function customNameOf(state: DesignState, id: string, kind: ObjectKind): string | null {
  let name: string | undefined;
  if (kind === "vector") name = state.vectorObjects.find((o) => o.id === id)?.customName;
  else if (kind === "block") name = state.blocks.find((o) => o.id === id)?.customName;
  else if (kind === "image") name = state.refImages.find((o) => o.id === id)?.name;
  else name = state.guides.find((o) => o.id === id)?.customName;
  return name?.trim() || null;
}
