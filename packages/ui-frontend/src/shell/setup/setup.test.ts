import { describe, expect, it } from "vitest";
import { DEFAULT_USER_SETTINGS, type MachineProfile } from "../../settings/userSettings";
import {
  addMachineProfile,
  initialSetupState,
  needsStudioSetup,
  nextStep,
  previousStep,
  removeMachineProfile,
  setDefaultHoop,
  setMachineDefaultHoop,
  setPendingMachineProfile,
  setUnitSystem,
  STUDIO_SETUP_STEPS,
  type SetupState,
} from "./setupState";
import { AUTH_RESUME_KEY, takeAuthResume, writeAuthResume } from "./authResume";

const machine = (id: string, brand = "Brand", model = id): MachineProfile => ({
  id,
  label: `${brand} ${model}`,
  brand,
  model,
  source: "catalog",
  hoops: [],
});

const start = (): SetupState => initialSetupState(DEFAULT_USER_SETTINGS);

function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object") {
    Object.values(value).forEach(deepFreeze);
    Object.freeze(value);
  }
  return value;
}

describe("setup walk", () => {
  it("starts on language with the settings' draft until setup is completed", () => {
    const s = start();
    expect(s.step).toBe("language");
    expect(s.draft.pendingMachineProfile).toBeNull();
    expect(s.draft.unitSystem).toBe(DEFAULT_USER_SETTINGS.unitSystem);
    expect(needsStudioSetup(DEFAULT_USER_SETTINGS)).toBe(true);
    expect(needsStudioSetup({ hasCompletedSetup: true })).toBe(false);
  });

  it("walks every step in order and stays put at either end", () => {
    let s = start();
    expect(previousStep(s)).toBe(s);
    const seen = [s.step];
    for (let i = 0; i < STUDIO_SETUP_STEPS.length + 2; i++) {
      s = nextStep(s);
      if (seen[seen.length - 1] !== s.step) seen.push(s.step);
    }
    expect(seen).toEqual([...STUDIO_SETUP_STEPS]);
    expect(nextStep(s)).toBe(s);
    expect(previousStep(s).step).toBe("threadCharts");
    const unknown = { ...s, step: "bogus" } as unknown as SetupState;
    expect(nextStep(unknown)).toBe(unknown);
  });

  // Each transition on a deeply frozen state: a mutation would throw.
  const a = machine("a", "Acme", "One");
  const b = machine("b", "Acme", "Two");
  const withA = () => addMachineProfile(start(), a);
  const cases: [
    string,
    () => SetupState,
    (s: SetupState) => SetupState,
    (before: SetupState, after: SetupState) => void,
  ][] = [
    [
      "add keeps one profile per brand and model",
      withA,
      (s) => addMachineProfile(s, machine("c", "Acme", "One")),
      (_b, s) => expect(s.draft.machineProfiles.map((p) => p.id)).toEqual(["a"]),
    ],
    [
      "add of the same id keeps one profile",
      withA,
      (s) => addMachineProfile(s, { ...b, id: "a" }),
      (_b, s) => expect(s.draft.machineProfiles).toHaveLength(1),
    ],
    [
      "add clears the pending profile",
      () => setPendingMachineProfile(start(), b),
      (s) => addMachineProfile(s, b),
      (_b, s) => {
        expect(s.draft.pendingMachineProfile).toBeNull();
        expect(s.draft.machineProfiles).toEqual([b]);
      },
    ],
    [
      "an already listed machine never becomes pending",
      () => setPendingMachineProfile(withA(), b),
      (s) => setPendingMachineProfile(s, machine("x", "Acme", "One")),
      (_b, s) => expect(s.draft.pendingMachineProfile).toBeNull(),
    ],
    [
      "a new machine becomes pending",
      withA,
      (s) => setPendingMachineProfile(s, b),
      (_b, s) => expect(s.draft.pendingMachineProfile).toBe(b),
    ],
    [
      "the same pending profile is no change",
      () => setPendingMachineProfile(start(), b),
      (s) => setPendingMachineProfile(s, s.draft.pendingMachineProfile),
      (before, s) => expect(s).toBe(before),
    ],
    [
      "remove of an unknown id is no change",
      withA,
      (s) => removeMachineProfile(s, "zz"),
      (before, s) => expect(s).toBe(before),
    ],
    [
      "remove drops that profile",
      withA,
      (s) => removeMachineProfile(s, "a"),
      (_b, s) => expect(s.draft.machineProfiles).toEqual([]),
    ],
    [
      "a machine's hoop is set",
      withA,
      (s) => setMachineDefaultHoop(s, "a", "H1"),
      (_b, s) => expect(s.draft.machineProfiles[0].defaultHoopName).toBe("H1"),
    ],
    [
      "a machine's hoop is removed with null",
      () => setMachineDefaultHoop(withA(), "a", "H1"),
      (s) => setMachineDefaultHoop(s, "a", null),
      (_b, s) => expect("defaultHoopName" in s.draft.machineProfiles[0]).toBe(false),
    ],
    [
      "an unchanged machine hoop is no change",
      () => setMachineDefaultHoop(withA(), "a", "H1"),
      (s) => setMachineDefaultHoop(s, "a", "H1"),
      (before, s) => expect(s).toBe(before),
    ],
    [
      "an unknown machine is no change",
      withA,
      (s) => setMachineDefaultHoop(s, "nope", "H1"),
      (before, s) => expect(s).toBe(before),
    ],
    [
      "the same unit system is no change",
      start,
      (s) => setUnitSystem(s, s.draft.unitSystem),
      (before, s) => expect(s).toBe(before),
    ],
    [
      "the same default hoop is no change",
      () => setDefaultHoop(start(), "H2"),
      (s) => setDefaultHoop(s, "H2"),
      (before, s) => expect(s).toBe(before),
    ],
  ];
  it.each(cases)("%s", (_name, make, act, check) => {
    const before = deepFreeze(make());
    const snapshot = structuredClone(before);
    const after = act(before);
    check(before, after);
    expect(before).toEqual(snapshot);
  });
});

function memoryStorage(initial?: string) {
  const map = new Map<string, string>();
  if (initial !== undefined) map.set(AUTH_RESUME_KEY, initial);
  return {
    map,
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
    removeItem: (k: string) => void map.delete(k),
  };
}

describe("sign-in resume record", () => {
  const now = 10_000_000;
  const good = {
    designUuid: "d-1",
    dirty: true,
    resumeSave: false,
    exportFormats: ["pes"],
    at: now - 60_000,
  };

  it("is handed out once", () => {
    const storage = memoryStorage();
    writeAuthResume(storage, good);
    expect(takeAuthResume(storage, now)).toEqual(good);
    expect(takeAuthResume(storage, now)).toBeNull();
  });

  it.each([
    ["bad JSON", "{not json"],
    ["not an object", "[1,2]"],
    ["null", "null"],
    ["empty uuid", JSON.stringify({ ...good, designUuid: "" })],
    ["missing dirty", JSON.stringify({ ...good, dirty: undefined })],
    ["string resumeSave", JSON.stringify({ ...good, resumeSave: "yes" })],
    ["text time", JSON.stringify({ ...good, at: "now" })],
    ["formats not texts", JSON.stringify({ ...good, exportFormats: [1] })],
    ["61 minutes old", JSON.stringify({ ...good, at: now - 61 * 60_000 })],
  ])("ignores and removes a record with %s", (_name, text) => {
    const storage = memoryStorage(text);
    expect(takeAuthResume(storage, now)).toBeNull();
    expect(storage.map.has(AUTH_RESUME_KEY)).toBe(false);
  });

  it("accepts a record without export formats, exactly one hour old", () => {
    const { exportFormats: _, ...rest } = good;
    const storage = memoryStorage(JSON.stringify({ ...rest, at: now - 3_600_000 }));
    expect(takeAuthResume(storage, now)).toEqual({ ...rest, at: now - 3_600_000 });
  });

  it("survives a storage that throws", () => {
    const storage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {},
      removeItem: () => {},
    };
    expect(takeAuthResume(storage, now)).toBeNull();
  });
});
