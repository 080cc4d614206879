/** Every export format, in the one order used for lists, selections and ZIP entries. */
export const EXPORT_FORMATS = [
  "dst",
  "pes",
  "exp",
  "jef",
  "pec",
  "vp3",
  "u01",
  "xxx",
  "svg",
  "png",
  "json",
  "csv",
  "txt",
] as const;
export type ExportFormat = (typeof EXPORT_FORMATS)[number];

export type Placement = "centerDesign" | "preserve";

/** Where each format puts the design: machines that expect it centred get it centred. */
export const FORMAT_PLACEMENT: Readonly<Record<ExportFormat, Placement>> = {
  dst: "centerDesign",
  exp: "centerDesign",
  u01: "centerDesign",
  xxx: "centerDesign",
  jef: "centerDesign",
  pes: "preserve",
  pec: "preserve",
  vp3: "preserve",
  svg: "preserve",
  png: "preserve",
  json: "preserve",
  csv: "preserve",
  txt: "preserve",
};

/** Formats whose encoder output is UTF-8 text. */
export const TEXT_FORMATS: ReadonlySet<string> = new Set(["svg", "json", "csv", "txt"]);

export const COLOR_SIDECAR_FORMATS: readonly ExportFormat[] = ["dst", "exp"];
export const COLOR_SIDECAR_KIND = "inf";

export const NOT_STITCHABLE_WARNING =
  "Not a machine-stitchable file — for reference or preview only.";
const NOT_STITCHABLE: ReadonlySet<ExportFormat> = new Set(["png", "svg", "json", "csv", "txt"]);

export type FormatGroup = "embroidery" | "vector" | "data";

export const FORMAT_GROUPS: readonly {
  group: FormatGroup;
  legendKey: string;
  formats: readonly ExportFormat[];
}[] = [
  {
    group: "embroidery",
    legendKey: "dialogs.exportWizardGroupEmbroidery",
    formats: ["dst", "pes", "exp", "jef", "pec", "vp3", "u01", "xxx"],
  },
  { group: "vector", legendKey: "dialogs.exportWizardGroupVector", formats: ["svg", "png"] },
  { group: "data", legendKey: "dialogs.exportWizardGroupData", formats: ["json", "csv", "txt"] },
];

export function formatHintKey(format: ExportFormat): string {
  return `dialogs.exportWizardHint${format[0].toUpperCase()}${format.slice(1)}`;
}

// Base bytes and bytes per stitch of each format, measured on typical designs.
const SIZE_MODEL: Readonly<Record<ExportFormat, readonly [number, number]>> = {
  dst: [512, 3],
  pes: [3072, 2],
  exp: [16, 2],
  jef: [128, 2],
  pec: [512, 2],
  vp3: [640, 3],
  u01: [256, 3],
  xxx: [256, 2],
  svg: [256, 18],
  png: [16384, 3],
  json: [128, 28],
  csv: [48, 14],
  txt: [48, 16],
};

export function isExportFormat(f: unknown): f is ExportFormat {
  return typeof f === "string" && (EXPORT_FORMATS as readonly string[]).includes(f);
}

export function estimateFileSize(format: ExportFormat, stitchCount: number): number {
  if (!(stitchCount > 0)) return 0;
  const [base, perStitch] = SIZE_MODEL[format];
  return base + perStitch * stitchCount;
}

/** "1023 B", "3.4 KB", "1.0 MB" (one decimal in the given locale). */
export function formatFileSize(bytes: number, locale?: string): string {
  const one = (n: number) =>
    n.toLocaleString(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 });
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${one(bytes / 1024)} KB`;
  return `${one(bytes / (1024 * 1024))} MB`;
}

/** The base name with ".format" unless it already ends so (ignoring case). */
export function ensureExtension(base: string, format: string): string {
  const ext = `.${format}`;
  return base.toLowerCase().endsWith(ext.toLowerCase()) ? base : base + ext;
}

export function formatWarnings(format: ExportFormat, extra: readonly string[] = []): string[] {
  return NOT_STITCHABLE.has(format) ? [NOT_STITCHABLE_WARNING, ...extra] : [...extra];
}

/** Warnings grouped by identical text, each with its formats in canonical order. */
export function groupWarnings(
  formats: readonly ExportFormat[],
  warningsOf: (f: ExportFormat) => readonly string[],
): { formats: ExportFormat[]; text: string }[] {
  const groups = new Map<string, ExportFormat[]>();
  for (const f of EXPORT_FORMATS) {
    if (!formats.includes(f)) continue;
    for (const text of warningsOf(f)) {
      const list = groups.get(text);
      if (!list) groups.set(text, [f]);
      else if (!list.includes(f)) list.push(f);
    }
  }
  return [...groups].map(([text, fs]) => ({ formats: fs, text }));
}

export function exportMimeType(format: string): string {
  switch (format) {
    case "svg":
      return "image/svg+xml";
    case "png":
      return "image/png";
    case "json":
      return "application/json";
    case "csv":
      return "text/csv";
    case "txt":
      return "text/plain";
    default:
      return "application/octet-stream";
  }
}
