import { beforeEach, describe, expect, it, vi } from "vitest";
import { publicFetch } from "../palette/threads/publicData.testUtil";
import type { FetchLike } from "../palette/threads/catalog";
import {
  type CatalogLoaders,
  DEFAULT_CUSTOM_HOOP,
  hoopsForProfile,
  loadMachineCatalog,
  loadMachineCatalogIndex,
  machineFormatsFor,
  type MachineProfileLike,
  resetMachineCatalogCache,
} from "./catalog";

beforeEach(() => resetMachineCatalogCache());

const shipped: CatalogLoaders = {
  loadIndex: () => loadMachineCatalogIndex(publicFetch),
  loadBrand: (file) => loadMachineCatalog(file, publicFetch),
};

const custom = {
  kind: "custom" as const,
  hoop: { name: "Mine", shape: "rect" as const, width: 50, height: 70 },
};

describe("shipped machine catalog", () => {
  it("every brand file validates and matches its index entry", async () => {
    const index = await loadMachineCatalogIndex(publicFetch);
    expect(index.length).toBeGreaterThan(0);
    for (const entry of index) {
      const catalog = await loadMachineCatalog(entry.file, publicFetch);
      expect(catalog.brand).toBe(entry.brand);
      expect(catalog.default_format).toBe(entry.default_format);
      expect(catalog.machines).toHaveLength(entry.model_count);
      const models = catalog.machines.map((m) => m.model);
      expect(new Set(models).size).toBe(models.length);
      for (const m of catalog.machines) {
        const names = m.hoops.map((h) => h.name);
        expect(new Set(names).size).toBe(names.length);
      }
    }
  });

  it("keeps the SE600's hoops", async () => {
    const brother = await loadMachineCatalog("brother.json", publicFetch);
    const se600 = brother.machines.find((m) => m.model === "SE600");
    expect(se600?.hoops.map((h) => [h.name, h.width_mm, h.height_mm, h.part_number])).toEqual([
      ["Small Hoop", 20, 60, "SA431"],
      ["Medium Hoop", 100, 100, "SA432"],
      ["Large Hoop", 100, 170, "SA434"],
    ]);
  });
});

describe("machine profiles", () => {
  const catalogProfile = (
    brand: string,
    model: string,
    hoops: MachineProfileLike["hoops"] = [],
  ) => ({
    id: "p",
    source: "catalog" as const,
    brand,
    model,
    hoops,
  });

  it.each<[string, MachineProfileLike | null, string[]]>([
    ["no profile", null, []],
    ["custom ' PES '", { id: "c", source: "custom", defaultFormat: " PES " }, ["pes"]],
    ["custom png", { id: "c", source: "custom", defaultFormat: "png" }, []],
    ["Baby Lock Array", catalogProfile("Baby Lock", "Array"), ["pes", "dst"]],
    ["removed model", catalogProfile("Brother", "Gone 9000"), []],
    ["unknown brand", catalogProfile("Nobody", "SE600"), []],
  ])("formats of %s", async (_name, profile, formats) => {
    expect(await machineFormatsFor(profile, shipped)).toEqual(formats);
  });

  it.each<[string, MachineProfileLike, string[]]>([
    [
      "catalog hoops in catalog order, then custom",
      catalogProfile("Brother", "SE600", [
        { kind: "catalog", name: "Large Hoop" },
        custom,
        { kind: "catalog", name: "Small Hoop" },
      ]),
      ["Small Hoop", "Large Hoop", "Mine"],
    ],
    [
      "a hoop name the machine lacks",
      catalogProfile("Brother", "SE600", [{ kind: "catalog", name: "Giant" }]),
      [],
    ],
    [
      "removed model keeps custom hoops",
      catalogProfile("Brother", "Gone 9000", [{ kind: "catalog", name: "Small Hoop" }, custom]),
      ["Mine"],
    ],
    [
      "custom profile",
      { id: "c", source: "custom", hoops: [custom, { kind: "catalog", name: "Small Hoop" }] },
      ["Mine"],
    ],
  ])("hoops: %s", async (_name, profile, names) => {
    expect((await hoopsForProfile(profile, shipped)).map((h) => h.name)).toEqual(names);
  });

  it("converts catalog hoops to hoop records", async () => {
    const [hoop] = await hoopsForProfile(
      catalogProfile("Brother", "SE600", [{ kind: "catalog", name: "Large Hoop" }]),
      shipped,
    );
    expect(hoop).toEqual({ name: "Large Hoop", shape: "rect", width: 100, height: 170 });
    expect(DEFAULT_CUSTOM_HOOP).toEqual({
      name: "100×100",
      shape: "rect",
      width: 100,
      height: 100,
    });
  });

  it("treats an unloadable catalog as no machine", async () => {
    const failing: CatalogLoaders = {
      loadIndex: () => Promise.reject(new Error("x")),
      loadBrand: () => Promise.reject(new Error("x")),
    };
    const p = catalogProfile("Brother", "SE600", [custom]);
    expect(await machineFormatsFor(p, failing)).toEqual([]);
    expect((await hoopsForProfile(p, failing)).map((h) => h.name)).toEqual(["Mine"]);
  });
});

describe("machine catalog loading", () => {
  const resp = (body: unknown, status = 200) => ({
    ok: status < 300,
    status,
    json: async () => body,
  });

  it.each([
    ["HTTP failure", resp(null, 503), "Machine catalog brother.json unavailable (503)"],
    ["not an object", resp([1, 2]), "Machine catalog brother.json unavailable (malformed)"],
    [
      "bad hoop shape",
      resp({
        brand: "B",
        default_format: "pes",
        machines: [
          {
            model: "M",
            type: null,
            formats: [],
            max_area: null,
            hoops: [{ name: "h", width_mm: 1, height_mm: 1, shape: "star" }],
          },
        ],
      }),
      "Machine catalog brother.json unavailable (malformed)",
    ],
  ])("a %s is a failed load, and the next call fetches again", async (_n, first, text) => {
    const answers = [first, resp({ brand: "B", default_format: "pes", machines: [] })];
    const fetcher = vi.fn<FetchLike>(async () => answers.shift() ?? resp(null, 500));
    await expect(loadMachineCatalog("brother.json", fetcher)).rejects.toThrow(text);
    await expect(loadMachineCatalog("brother.json", fetcher)).resolves.toMatchObject({
      brand: "B",
    });
    await loadMachineCatalog("brother.json", fetcher);
    expect(fetcher).toHaveBeenCalledTimes(2);
    expect(fetcher).toHaveBeenCalledWith("/data/machines/brother.json");
  });

  it("names the index in its failure", async () => {
    await expect(loadMachineCatalogIndex(async () => resp(null, 404))).rejects.toThrow(
      "Machine catalog index unavailable (404)",
    );
  });
});
