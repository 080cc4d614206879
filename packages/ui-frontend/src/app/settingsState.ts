// The loaded settings the root keeps in use: every change is written through and then replaces
// the record that listeners see.
import { USER_SETTINGS_KEY, loadUserSettings, saveUserSettings, type UserSettings } from "../settings";

export type SettingsListener = (settings: UserSettings) => void;

export class SettingsState {
  private current: UserSettings;
  private readonly listeners = new Set<SettingsListener>();

  constructor(
    initial: UserSettings = loadUserSettings(),
    private readonly write: (s: UserSettings) => void = saveUserSettings,
    private readonly onWriteError: (field: string, message: string) => void = (field, message) =>
      console.error(`Failed to persist ${field}:`, message),
  ) {
    this.current = initial;
  }

  get(): UserSettings {
    return this.current;
  }

  subscribe(listener: SettingsListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /**
   * Follows writes of the record by other tabs and windows: every write stores the whole record,
   * so a page holding an older copy would put back what another page just changed.
   */
  follow(
    target: Pick<Window, "addEventListener" | "removeEventListener">,
    read: () => UserSettings = loadUserSettings,
  ): () => void {
    const onStorage = (e: StorageEvent) => {
      if (e.key !== null && e.key !== USER_SETTINGS_KEY) return;
      this.current = read();
      for (const l of [...this.listeners]) l(this.current);
    };
    target.addEventListener("storage", onStorage);
    return () => target.removeEventListener("storage", onStorage);
  }

  /** Applies a change; a failing write is reported but never blocks the change in this page. */
  update<K extends keyof UserSettings>(field: K, value: UserSettings[K]): void {
    this.patch({ [field]: value } as Partial<UserSettings>, String(field));
  }

  patch(change: Partial<UserSettings>, label = Object.keys(change).join(", ")): void {
    const next = { ...this.current, ...change };
    try {
      this.write(next);
    } catch (e) {
      this.onWriteError(label, e instanceof Error ? e.message : String(e));
    }
    this.current = next;
    for (const l of [...this.listeners]) l(next);
  }
}
