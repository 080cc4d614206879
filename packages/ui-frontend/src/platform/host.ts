// The desktop host's bridge: the host injects `__fennorbeckHost` into its own page only.
// Commands are the host's own ("autosave_put") or platform services ("plugin:fs|read_file");
// arguments are one object with camelCase keys, bytes are number arrays, nothing is null.
// A failed command rejects with an Error whose message is the host's error text.
import { WordedError } from "../i18n/wordedError";

export type HostArgs = Record<string, unknown>;
export type Unlisten = () => void;

interface HostBridge {
  invoke(cmd: string, args?: HostArgs): Promise<unknown>;
  listen(event: string, cb: (payload: unknown) => void): Unlisten;
}

function bridge(): HostBridge | undefined {
  return (globalThis as { __fennorbeckHost?: HostBridge }).__fennorbeckHost;
}

export function isDesktopHost(): boolean {
  return bridge() !== undefined;
}

export async function invoke<T = unknown>(cmd: string, args: HostArgs = {}): Promise<T> {
  const host = bridge();
  if (!host)
    throw new WordedError("app.notInHost", "not running in the desktop host: {{cmd}}", { cmd });
  try {
    return (await host.invoke(cmd, args)) as T;
  } catch (err) {
    throw err instanceof Error ? err : new Error(String(err));
  }
}

// Host events such as "menu://command" or "deep-link://new-url"; outside the host nothing arrives.
export function listen<T = unknown>(event: string, cb: (payload: T) => void): Unlisten {
  const host = bridge();
  if (!host) return () => {};
  return host.listen(event, (payload) => cb(payload as T));
}
