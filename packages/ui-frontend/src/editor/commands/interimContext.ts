// A command context whose members not supplied yet say so with an info toast, so every
// command can be wired now and each feature replaces its member when it lands.
import { i18n } from "../../i18n";
import { toast as showToast } from "../../ui/toast";
import type { CommandContext } from "./context";

/** Members that only exist where their feature does: absent means "not offered", not a toast. */
const OPTIONAL = new Set(["openConnectAgent", "installCommandLine", "openAddToGroup", "toggleEditShape", "toggleFillAngleTool", "setSelection", "fabricCalibrations"]);

export function notAvailableYetText(): string {
  return i18n.t("app.notAvailableYet", { defaultValue: "This isn't available yet." }) as string;
}

type Required = Pick<CommandContext, "store" | "selection" | "isReadOnly">;

/**
 * Fills every callback the caller does not give with one that shows the info toast, and the
 * flags with their quiet defaults.
 */
export function interimCommandContext(given: Required & Partial<CommandContext>): CommandContext {
  const toast = given.toast ?? ((text, options) => showToast(text, options));
  const defaults: Partial<CommandContext> = {
    isEditMode: false,
    isAnimating: false,
    contextTarget: null,
    stitchesGenerating: false,
    isTeamDesign: false,
    isSnapEnabled: false,
    nodeEditActive: false,
    fillAngleArmed: false,
    viewport: null,
    toast,
    isPanelOpen: () => false,
  };
  const base = { ...defaults, ...given } as Record<string, unknown>;
  return new Proxy(base, {
    get(target, prop) {
      if (typeof prop !== "string") return undefined;
      if (prop in target) return target[prop];
      if (OPTIONAL.has(prop) || prop === "then") return undefined;
      return () => toast(notAvailableYetText(), { level: "info" });
    },
  }) as unknown as CommandContext;
}
