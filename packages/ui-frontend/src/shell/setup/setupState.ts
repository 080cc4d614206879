// Pure state of the first-run setup walk: which step is shown and the draft
// of settings edited along the way. Every function returns a new state (or the
// same one when nothing changes) and never modifies its argument.
import type { MachineProfile, UserSettings } from "../../settings/userSettings";

export const STUDIO_SETUP_STEPS = [
  "language",
  "welcome",
  "units",
  "machine",
  "hoop",
  "threadCharts",
  "done",
] as const;

export type StudioSetupStep = (typeof STUDIO_SETUP_STEPS)[number];

export interface SetupDraft {
  language: string;
  unitSystem: UserSettings["unitSystem"];
  machineProfiles: MachineProfile[];
  pendingMachineProfile: MachineProfile | null;
  defaultHoopName: string | null;
  preferredThreadCharts: string[];
}

export interface SetupState {
  step: StudioSetupStep;
  draft: SetupDraft;
}

type SetupSource = Pick<
  UserSettings,
  | "hasCompletedSetup"
  | "language"
  | "unitSystem"
  | "machineProfiles"
  | "defaultHoopName"
  | "preferredThreadCharts"
>;

export function needsStudioSetup(settings: Pick<UserSettings, "hasCompletedSetup">): boolean {
  return settings.hasCompletedSetup !== true;
}

export function initialSetupState(settings: SetupSource): SetupState {
  return {
    step: "language",
    draft: {
      language: settings.language,
      unitSystem: settings.unitSystem,
      machineProfiles: settings.machineProfiles.map((p) => ({ ...p })),
      pendingMachineProfile: null,
      defaultHoopName: settings.defaultHoopName,
      preferredThreadCharts: [...settings.preferredThreadCharts],
    },
  };
}

function withDraft(state: SetupState, patch: Partial<SetupDraft>): SetupState {
  return { ...state, draft: { ...state.draft, ...patch } };
}

export function nextStep(state: SetupState): SetupState {
  const i = STUDIO_SETUP_STEPS.indexOf(state.step);
  if (i < 0 || i === STUDIO_SETUP_STEPS.length - 1) return state;
  return { ...state, step: STUDIO_SETUP_STEPS[i + 1] };
}

export function previousStep(state: SetupState): SetupState {
  const i = STUDIO_SETUP_STEPS.indexOf(state.step);
  if (i <= 0) return state;
  return { ...state, step: STUDIO_SETUP_STEPS[i - 1] };
}

export function setUnitSystem(state: SetupState, unitSystem: SetupDraft["unitSystem"]): SetupState {
  return state.draft.unitSystem === unitSystem ? state : withDraft(state, { unitSystem });
}

export function setLanguage(state: SetupState, language: string): SetupState {
  return withDraft(state, { language });
}

export function setPreferredThreadCharts(state: SetupState, charts: readonly string[]): SetupState {
  return withDraft(state, { preferredThreadCharts: [...charts] });
}

export function setDefaultHoop(state: SetupState, hoopName: string | null): SetupState {
  return state.draft.defaultHoopName === hoopName
    ? state
    : withDraft(state, { defaultHoopName: hoopName });
}

function sameMachine(a: MachineProfile, b: MachineProfile): boolean {
  return a.brand === b.brand && a.model === b.model;
}

export function addMachineProfile(state: SetupState, profile: MachineProfile): SetupState {
  const listed = state.draft.machineProfiles.some(
    (p) => p.id === profile.id || sameMachine(p, profile),
  );
  return withDraft(state, {
    machineProfiles: listed
      ? state.draft.machineProfiles
      : [...state.draft.machineProfiles, profile],
    pendingMachineProfile: null,
  });
}

export function removeMachineProfile(state: SetupState, id: string): SetupState {
  const kept = state.draft.machineProfiles.filter((p) => p.id !== id);
  return kept.length === state.draft.machineProfiles.length
    ? state
    : withDraft(state, { machineProfiles: kept });
}

export function setPendingMachineProfile(
  state: SetupState,
  profile: MachineProfile | null,
): SetupState {
  if (state.draft.pendingMachineProfile === profile) return state;
  if (profile && state.draft.machineProfiles.some((p) => sameMachine(p, profile))) {
    return state.draft.pendingMachineProfile === null
      ? state
      : withDraft(state, { pendingMachineProfile: null });
  }
  return withDraft(state, { pendingMachineProfile: profile });
}

export function setMachineDefaultHoop(
  state: SetupState,
  id: string,
  hoopName: string | null,
): SetupState {
  const i = state.draft.machineProfiles.findIndex((p) => p.id === id);
  if (i < 0) return state;
  const current = state.draft.machineProfiles[i];
  if ((current.defaultHoopName ?? null) === hoopName) return state;
  const updated: MachineProfile = { ...current };
  if (hoopName === null) delete updated.defaultHoopName;
  else updated.defaultHoopName = hoopName;
  const machineProfiles = [...state.draft.machineProfiles];
  machineProfiles[i] = updated;
  return withDraft(state, { machineProfiles });
}
