// Palette presets: the built-in ones, files of saved presets, and applying one to a design.
import { type ActionRecord, createAction } from "../../document/actions";
import { newUuid } from "../../document/model";
import type { PaletteEditContext } from "../commands";
import type { OwnedThread } from "../matching/apply";
import { loadThreadChart } from "../threads/catalog";

export interface PresetColor {
  hex: string;
  name: string;
}

export interface PalettePreset {
  id: string;
  name: string;
  colors: PresetColor[];
}

const list = (text: string): PresetColor[] =>
  text.split(",").map((entry) => {
    const [hex, ...name] = entry.trim().split(" ");
    return { hex: hex!, name: name.join(" ") };
  });

export const BUILTIN_PALETTES: readonly PalettePreset[] = [
  {
    id: "builtin-fennorbeck",
    name: "Fennorbeck",
    colors: list("#303231 Charcoal, #ae1725 Cherry, #e8d7b3 Muslin"),
  },
  {
    id: "builtin-neutrals",
    name: "Neutrals",
    colors: list("#1c1c1c Ink, #4a4f54 Slate, #9a958b Stone, #e3dccb Linen, #f7f4ee Snow"),
  },
  {
    id: "builtin-earth",
    name: "Earth & Autumn",
    colors: list("#4a2c14 Espresso, #a8431f Rust, #d08a26 Ochre, #6f7a33 Olive, #d9c089 Wheat"),
  },
  {
    id: "builtin-ocean",
    name: "Ocean",
    colors: list("#15324f Navy, #1f7a78 Teal, #4bb3c4 Aqua, #a9d6e5 Sky, #ead9b7 Sand"),
  },
  {
    id: "builtin-blossom",
    name: "Blossom",
    colors: list("#f3c4c4 Blush, #f7b787 Peach, #f5e0a3 Butter, #b8e0c2 Mint, #cdb4db Lilac"),
  },
  {
    id: "builtin-vivid",
    name: "Vivid",
    colors: list(
      "#e63946 Red, #f3722c Tangerine, #f9c74f Sun, #43aa8b Jade, #277da1 Cobalt, #b5179e Magenta",
    ),
  },
  {
    id: "builtin-grayscale",
    name: "Grayscale",
    colors: list("#111111 Black, #444444 Graphite, #7d7d7d Gray, #b8b8b8 Silver, #e6e6e6 Mist"),
  },
];

export const SUGGESTED_COLORS: readonly PresetColor[] = list(
  "#f3c4c4 Blush, #e63946 Red, #ae1725 Cherry, #6a0f1a Oxblood, #f7a8c4 Rose, #d63384 Fuchsia, " +
    "#b5179e Magenta, #ffd0a1 Peach, #f3722c Tangerine, #a8431f Rust, #c89f7b Fawn, #8b5e34 Chestnut, " +
    "#4a2c14 Espresso, #f5e0a3 Butter, #f9c74f Sun, #d08a26 Ochre, #d9c089 Wheat, #e8d7b3 Muslin, " +
    "#c9e265 Lime, #7cb518 Grass, #3f7d20 Forest, #6f7a33 Olive, #1e3f20 Pine, #b8e0c2 Mint, " +
    "#43aa8b Jade, #1f7a78 Teal, #a9d6e5 Sky, #4bb3c4 Aqua, #277da1 Cobalt, #15324f Navy, " +
    "#cdb4db Lilac, #8367c7 Violet, #432371 Plum, #ffdfc4 Porcelain, #e0ac69 Honey, #8d5524 Umber, " +
    "#ffffff White, #f7f4ee Snow, #d6d2c9 Ash, #9a958b Stone, #5c5a55 Slate, #303231 Charcoal, #1c1c1c Ink",
);

export type ParsedPreset =
  { ok: true; name: string; colors: PresetColor[] } | { ok: false; error: string };

/** Reads a preset file; each failure names the first problem found. */
export function parsePalettePreset(text: string): ParsedPreset {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return { ok: false, error: "file is not valid JSON" };
  }
  if (typeof data !== "object" || data === null || Array.isArray(data))
    return { ok: false, error: "expected a palette object" };
  const o = data as Record<string, unknown>;
  if (typeof o.name !== "string" || o.name.trim() === "")
    return { ok: false, error: "missing a palette name" };
  if (!Array.isArray(o.colors) || o.colors.length === 0)
    return { ok: false, error: "missing a non-empty colors list" };
  const colors: PresetColor[] = [];
  for (let i = 0; i < o.colors.length; i++) {
    const entry = o.colors[i] as unknown;
    if (typeof entry !== "object" || entry === null || Array.isArray(entry))
      return { ok: false, error: `color ${i + 1} is not an object` };
    const e = entry as Record<string, unknown>;
    const hex = typeof e.hex === "string" ? e.hex.trim().toLowerCase() : "";
    if (!/^#[0-9a-f]{6}$/.test(hex))
      return { ok: false, error: `color ${i + 1} has an invalid hex` };
    const name = typeof e.name === "string" && e.name.trim() !== "" ? e.name : hex;
    colors.push({ hex, name });
  }
  return { ok: true, name: o.name.trim(), colors };
}

// Each refusal of parsePalettePreset and the string key that words it in the interface language.
const PRESET_PROBLEM_KEYS: readonly [RegExp, string][] = [
  [/^file is not valid JSON$/, "dialogs.palettePresetNotJson"],
  [/^expected a palette object$/, "dialogs.palettePresetNotObject"],
  [/^missing a palette name$/, "dialogs.palettePresetNoName"],
  [/^missing a non-empty colors list$/, "dialogs.palettePresetNoColors"],
  [/^color (\d+) is not an object$/, "dialogs.palettePresetColorNotObject"],
  [/^color (\d+) has an invalid hex$/, "dialogs.palettePresetColorBadHex"],
];

/** A refusal of parsePalettePreset in the interface language; any other text as it is. */
export function presetProblemText(
  error: string,
  t: (key: string, params?: Record<string, unknown>) => string,
): string {
  for (const [pattern, key] of PRESET_PROBLEM_KEYS) {
    const m = pattern.exec(error);
    if (m) return t(key, { n: m[1] });
  }
  return error;
}

export function presetFileName(name: string): string {
  const base = name
    .trim()
    .replace(/[^A-Za-z0-9_-]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return `${base || "palette"}.json`;
}

export function presetFileContent(preset: Pick<PalettePreset, "name" | "colors">): string {
  return JSON.stringify(
    { name: preset.name, colors: preset.colors.map((c) => ({ name: c.name, hex: c.hex })) },
    null,
    2,
  );
}

export function newPresetId(): string {
  return newUuid();
}

/** Every colour the design sews with: blocks, objects, gradient second colours, line-art layers. */
export function colorsInUse(
  state: ReturnType<PaletteEditContext["store"]["getSnapshot"]>,
): Set<string> {
  const used = new Set<string>();
  const byId = new Map(state.palette.map((p) => [p.id, p.hex.toLowerCase()]));
  for (const b of state.blocks) used.add(b.color.toLowerCase());
  for (const o of state.vectorObjects) {
    used.add(o.color.toLowerCase());
    const blend = o.fillParams.tatamiBlendColor;
    if (typeof blend === "string" && blend !== "") used.add(blend.toLowerCase());
    const p = o.shape.parametric;
    if (p?.kind === "line_art")
      for (const layer of p.layers ?? []) {
        const hex = layer.colorId ? byId.get(layer.colorId) : undefined;
        if (hex) used.add(hex);
      }
  }
  return used;
}

/** Replaces the palette with a preset in one undo step, keeping the colours in use. */
export function applyPalettePreset(
  ctx: PaletteEditContext,
  preset: Pick<PalettePreset, "colors">,
): void {
  if (ctx.isReadOnly()) {
    ctx.onReadOnlyAttempt();
    return;
  }
  if (preset.colors.length === 0) return;
  const state = ctx.store.getSnapshot();
  const used = colorsInUse(state);
  const actions: ActionRecord[] = [];
  const present = new Set<string>();
  for (const p of state.palette) {
    const hex = p.hex.toLowerCase();
    if (used.has(hex)) present.add(hex);
    else actions.push(createAction("palette.remove", { colorId: p.id }));
  }
  for (const c of preset.colors) {
    const hex = c.hex.toLowerCase();
    if (present.has(hex)) continue;
    present.add(hex);
    actions.push(createAction("palette.add", { color: { id: newUuid(), hex, name: c.name } }));
  }
  const first = preset.colors[0]!;
  actions.push(
    createAction("palette.set_current_color", { hex: first.hex.toLowerCase(), name: first.name }),
  );
  ctx.store.pushUndo();
  for (const a of actions) ctx.store.dispatch(a);
}

/** Every colour of the owned charts in chart order; a chart that fails to load is skipped. */
export async function loadOwnedThreads(
  files: readonly string[],
  load: (file: string) => Promise<Awaited<ReturnType<typeof loadThreadChart>>> = (f) =>
    loadThreadChart(f),
): Promise<OwnedThread[]> {
  const charts = await Promise.all(files.map((f) => load(f).catch(() => null)));
  const out: OwnedThread[] = [];
  for (const chart of charts) {
    if (!chart) continue;
    for (const color of chart.colors)
      out.push({
        brand: chart.brand,
        chart: chart.chart,
        weight: color.weight ?? chart.weight,
        color,
      });
  }
  return out;
}
