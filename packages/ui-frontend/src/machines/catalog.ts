import { z } from "zod";
import type { FetchLike } from "../palette/threads/catalog";

export const MACHINE_FORMATS = ["dst", "pes", "exp", "jef", "pec", "vp3", "u01", "xxx"] as const;
export type MachineFormat = (typeof MACHINE_FORMATS)[number];

export function asMachineFormat(text: unknown): MachineFormat | null {
  if (typeof text !== "string") return null;
  const f = text.trim().toLowerCase();
  return (MACHINE_FORMATS as readonly string[]).includes(f) ? (f as MachineFormat) : null;
}

export interface Hoop {
  name: string;
  shape: "rect" | "oval";
  width: number;
  height: number;
}

export const DEFAULT_CUSTOM_HOOP: Readonly<Hoop> = Object.freeze({
  name: "100×100",
  shape: "rect",
  width: 100,
  height: 100,
});

const hoopEntry = z.object({
  name: z.string(),
  width_mm: z.number().positive().finite(),
  height_mm: z.number().positive().finite(),
  shape: z.enum(["rect", "oval"]),
  part_number: z.string().nullable().optional(),
  included: z.boolean().nullable().optional(),
});

const machineEntry = z.object({
  model: z.string(),
  // The shipped catalog leaves unsourced facts null.
  type: z.enum(["sewing_embroidery", "embroidery_only"]).nullable(),
  formats: z.array(z.string()),
  max_area: z
    .object({ width_mm: z.number().finite().nullable(), height_mm: z.number().finite().nullable() })
    .nullable(),
  hoops: z.array(hoopEntry),
});

const brandFile = z.object({
  brand: z.string(),
  default_format: z.string(),
  machines: z.array(machineEntry),
});

const indexFile = z.array(
  z.object({
    brand: z.string(),
    file: z.string().regex(/^[\w.-]+\.json$/),
    model_count: z.number().int().nonnegative(),
    default_format: z.string(),
  }),
);

export type CatalogHoop = z.infer<typeof hoopEntry>;
export type CatalogMachine = z.infer<typeof machineEntry>;
export type MachineCatalog = z.infer<typeof brandFile>;
export type MachineCatalogIndexEntry = z.infer<typeof indexFile>[number];

export const MACHINE_CATALOG_BASE = "/data/machines";

const cache = new Map<string, unknown>();

async function loadKept<T>(
  url: string,
  schema: z.ZodType<T>,
  fetcher: FetchLike,
  failure: (status: number | string) => string,
): Promise<T> {
  if (cache.has(url)) return cache.get(url) as T;
  const res = await fetcher(url);
  if (!res.ok) throw new Error(failure(res.status));
  const parsed = schema.safeParse(await res.json().catch(() => undefined));
  if (!parsed.success) throw new Error(failure("malformed"));
  cache.set(url, parsed.data);
  return parsed.data;
}

const globalFetch: FetchLike = (url) => fetch(url);

export function loadMachineCatalogIndex(
  fetcher: FetchLike = globalFetch,
  base = MACHINE_CATALOG_BASE,
): Promise<MachineCatalogIndexEntry[]> {
  return loadKept(
    `${base}/_index.json`,
    indexFile,
    fetcher,
    (s) => `Machine catalog index unavailable (${s})`,
  );
}

export function loadMachineCatalog(
  file: string,
  fetcher: FetchLike = globalFetch,
  base = MACHINE_CATALOG_BASE,
): Promise<MachineCatalog> {
  if (!/^[\w.-]+\.json$/.test(file)) {
    return Promise.reject(new Error(`Machine catalog ${file} unavailable (invalid name)`));
  }
  return loadKept(
    `${base}/${file}`,
    brandFile,
    fetcher,
    (s) => `Machine catalog ${file} unavailable (${s})`,
  );
}

export function resetMachineCatalogCache(): void {
  cache.clear();
}

export function catalogHoopToHoop(entry: CatalogHoop): Hoop {
  return { name: entry.name, shape: entry.shape, width: entry.width_mm, height: entry.height_mm };
}

export type ProfileHoop = { kind: "catalog"; name: string } | { kind: "custom"; hoop: Hoop };

/** The fields of a stored machine profile the catalog reads. */
export interface MachineProfileLike {
  id: string;
  label?: string;
  source: "catalog" | "custom";
  brand?: string;
  model?: string;
  defaultFormat?: string;
  hoops?: readonly ProfileHoop[];
  defaultHoopName?: string;
}

export interface CatalogLoaders {
  loadIndex: () => Promise<MachineCatalogIndexEntry[]>;
  loadBrand: (file: string) => Promise<MachineCatalog>;
}

const defaultLoaders: CatalogLoaders = {
  loadIndex: () => loadMachineCatalogIndex(),
  loadBrand: (file) => loadMachineCatalog(file),
};

async function findMachine(
  profile: MachineProfileLike,
  loaders: CatalogLoaders,
): Promise<CatalogMachine | null> {
  // A catalog that cannot be loaded counts as a machine that is not there.
  try {
    const index = await loaders.loadIndex();
    const entry = index.find((e) => e.brand === profile.brand);
    if (!entry) return null;
    const catalog = await loaders.loadBrand(entry.file);
    return catalog.machines.find((m) => m.model === profile.model) ?? null;
  } catch {
    return null;
  }
}

export async function machineFormatsFor(
  profile: MachineProfileLike | null | undefined,
  loaders: CatalogLoaders = defaultLoaders,
): Promise<MachineFormat[]> {
  if (!profile) return [];
  if (profile.source === "custom") {
    const f = asMachineFormat(profile.defaultFormat);
    return f ? [f] : [];
  }
  const machine = await findMachine(profile, loaders);
  if (!machine) return [];
  const out: MachineFormat[] = [];
  for (const raw of machine.formats) {
    const f = asMachineFormat(raw);
    if (f && !out.includes(f)) out.push(f);
  }
  return out;
}

export async function hoopsForProfile(
  profile: MachineProfileLike | null | undefined,
  loaders: CatalogLoaders = defaultLoaders,
): Promise<Hoop[]> {
  if (!profile) return [];
  const entries = profile.hoops ?? [];
  const custom = entries.flatMap((h) => (h.kind === "custom" ? [h.hoop] : []));
  if (profile.source === "custom") return custom;
  const machine = await findMachine(profile, loaders);
  if (!machine) return custom;
  const chosen = new Set(entries.flatMap((h) => (h.kind === "catalog" ? [h.name] : [])));
  return [...machine.hoops.filter((h) => chosen.has(h.name)).map(catalogHoopToHoop), ...custom];
}
