import type { i18n as I18n } from "i18next";
import type { StringTable } from "./tables";

const IPAD = "_ipad";
const PLURAL_SUFFIXES = ["_zero", "_one", "_two", "_few", "_many", "_other"];

/** The general key a tablet key replaces, or null when the key is no tablet key. */
export function tabletBaseKey(key: string): string | null {
  const dot = key.lastIndexOf(".");
  const head = key.slice(0, dot + 1);
  const last = key.slice(dot + 1);
  let base: string | null = null;
  if (last.endsWith(IPAD)) base = last.slice(0, -IPAD.length);
  else {
    for (const suffix of PLURAL_SUFFIXES) {
      if (last.endsWith(IPAD + suffix)) {
        base = last.slice(0, -(IPAD.length + suffix.length)) + suffix;
        break;
      }
    }
  }
  // A key that is only "_ipad" (with or without a plural suffix) names nothing.
  if (base === null || base === "" || PLURAL_SUFFIXES.includes(base)) return null;
  return head + base;
}

function flatten(table: StringTable, prefix: string, out: [string, string][]): void {
  for (const [k, v] of Object.entries(table)) {
    const key = prefix ? prefix + "." + k : k;
    if (typeof v === "string") out.push([key, v]);
    else if (v && typeof v === "object") flatten(v, key, out);
  }
}

/** Puts the tablet build's "_ipad" texts over their general keys in every loaded language. */
export function applyTabletStrings(instance: I18n): void {
  const store = instance.store?.data ?? {};
  for (const lng of Object.keys(store)) {
    for (const ns of Object.keys(store[lng])) {
      const entries: [string, string][] = [];
      flatten(store[lng][ns] as StringTable, "", entries);
      for (const [key, text] of entries) {
        const base = tabletBaseKey(key);
        if (base !== null) instance.addResource(lng, ns, base, text, { silent: true });
      }
    }
  }
  fillManyForms(instance);
}

export const applyTabletTexts = applyTabletStrings;

// Languages whose plural rules have a "many" category (French, Spanish, Italian and
// Portuguese use it for exact millions). A table that lacks a key's "_many" form
// would otherwise fall back to English, so that form is filled from "_other".
const derivedMany = new WeakMap<I18n, Map<string, Set<string>>>();

export function hasManyPlural(lng: string): boolean {
  try {
    return new Intl.PluralRules(lng).resolvedOptions().pluralCategories.includes("many");
  } catch {
    return false;
  }
}

export function fillManyForms(instance: I18n): void {
  const store = instance.store?.data ?? {};
  let perInstance = derivedMany.get(instance);
  if (!perInstance) derivedMany.set(instance, (perInstance = new Map()));
  for (const lng of Object.keys(store)) {
    if (!hasManyPlural(lng)) continue;
    for (const ns of Object.keys(store[lng])) {
      const tag = lng + "\u0000" + ns;
      const derived = perInstance.get(tag) ?? new Set<string>();
      perInstance.set(tag, derived);
      const entries: [string, string][] = [];
      flatten(store[lng][ns] as StringTable, "", entries);
      const present = new Set(entries.map(([k]) => k));
      for (const [key, text] of entries) {
        if (!key.endsWith("_other")) continue;
        const many = key.slice(0, -"_other".length) + "_many";
        // Own "_many" texts stay; derived ones follow "_other" when it changes.
        if (present.has(many) && !derived.has(many)) continue;
        derived.add(many);
        instance.addResource(lng, ns, many, text, { silent: true });
      }
    }
  }
}
