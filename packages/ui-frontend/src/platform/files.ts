export const MACHINE_FILE_EXTENSIONS = [
  "dst",
  "pes",
  "exp",
  "jef",
  "pec",
  "vp3",
  "u01",
  "xxx",
  "tap",
  "hus",
  "100",
  "10o",
] as const;

export type MachineFileExtension = (typeof MACHINE_FILE_EXTENSIONS)[number];

const MACHINE_SET: ReadonlySet<string> = new Set(MACHINE_FILE_EXTENSIONS);

/** The lower-case extension of a machine file's name, or null for anything else. */
export function machineFileExtension(name: string): MachineFileExtension | null {
  const dot = name.lastIndexOf(".");
  if (dot < 0 || dot === name.length - 1) return null;
  const ext = name.slice(dot + 1).toLowerCase();
  return MACHINE_SET.has(ext) ? (ext as MachineFileExtension) : null;
}

/** Calls the function and swallows both a thrown error and a rejected result. */
export function fireAndForget(fn: () => unknown): void {
  try {
    const r = fn();
    if (r && typeof (r as PromiseLike<unknown>).then === "function") {
      (r as PromiseLike<unknown>).then(undefined, () => {});
    }
  } catch {
    // Intentionally ignored: the caller asked not to hear about failures.
  }
}

/** The extension of a file name as written (without the dot), or null. */
export function fileExtension(name: string): string | null {
  const base = name.slice(Math.max(name.lastIndexOf("/"), name.lastIndexOf("\\")) + 1);
  const dot = base.lastIndexOf(".");
  if (dot <= 0 || dot === base.length - 1) return null;
  return base.slice(dot + 1);
}

const AGENT_SAVE_MAX = 120;

/**
 * The file name an agent save is written under: an agent chooses the name, so
 * only ASCII letters, digits, "-", "." and "_" survive (anything else becomes
 * "_"), which keeps the file inside the agent-saves folder.
 */
export function agentSaveFileName(name: string): string {
  const cleaned = Array.from(String(name), (ch) => (/^[A-Za-z0-9._-]$/.test(ch) ? ch : "_"))
    .join("")
    .slice(0, AGENT_SAVE_MAX);
  return cleaned === "" || cleaned === "." || cleaned === ".." ? "design" : cleaned;
}

const OPENABLE_SCHEMES = new Set(["http:", "https:", "mailto:"]);

/** The URL's scheme when it may be opened outside the app, else null (and a warning naming only the scheme). */
export function openableUrl(url: string): string | null {
  let scheme: string;
  try {
    scheme = new URL(url).protocol.toLowerCase();
  } catch {
    console.warn("[platform] refused to open a link that is not a URL");
    return null;
  }
  if (OPENABLE_SCHEMES.has(scheme)) return url;
  console.warn(`[platform] refused to open a link with the scheme ${scheme.replace(/:$/, "")}`);
  return null;
}
