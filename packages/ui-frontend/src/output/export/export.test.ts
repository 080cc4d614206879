import { unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { DocumentStore } from "../../document/store";
import { designOf, stitchBlock, vectorObject } from "../../document/testFixtures";
import type { EncodableBlock } from "../../platform/types";
import { sanitizeFileName } from "../../sewing/plan";
import { type AppliqueCutShape, appliqueCutShapesForExport, appliqueCutSvg } from "./applique";
import {
  ensureExtension,
  estimateFileSize,
  EXPORT_FORMATS,
  exportMimeType,
  formatFileSize,
  formatWarnings,
  groupWarnings,
  NOT_STITCHABLE_WARNING,
} from "./formats";
import {
  bundleExportFiles,
  encodeMachineFile,
  type ExportRunDeps,
  runExport,
  runRunSheetExport,
  webGpuAvailable,
  zipExportFiles,
} from "./run";
import {
  centerOptionApplies,
  clampPngSide,
  defaultPngOptions,
  designFrame,
  exportOptionsOf,
  exportRequestsOf,
  exportWizardReducer,
  type ExportWizardAction,
  initialExportWizardState,
  resultIsZip,
  withPngFit,
  withPngSide,
  withResume,
} from "./wizardState";

const hoop = { width: 100, height: 100 };
const fresh = () => initialExportWizardState([], "design", hoop);
const run = (actions: ExportWizardAction[], s = fresh()) => actions.reduce(exportWizardReducer, s);

describe("wizard reducer", () => {
  it.each<[string, ExportWizardAction[], string[]]>([
    [
      "pes then dst",
      [
        { type: "toggleFormat", format: "pes" },
        { type: "toggleFormat", format: "dst" },
      ],
      ["dst", "pes"],
    ],
    [
      "toggle twice",
      [
        { type: "toggleFormat", format: "png" },
        { type: "toggleFormat", format: "png" },
      ],
      [],
    ],
    [
      "select a group",
      [
        { type: "toggleFormat", format: "txt" },
        { type: "setFormats", formats: ["svg", "png", "json"], selected: true },
      ],
      ["svg", "png", "json", "txt"],
    ],
    [
      "deselect a group",
      [
        { type: "setFormats", formats: EXPORT_FORMATS, selected: true },
        { type: "setFormats", formats: ["svg", "png"], selected: false },
      ],
      ["dst", "pes", "exp", "jef", "pec", "vp3", "u01", "xxx", "json", "csv", "txt"],
    ],
    ["unknown format ignored", [{ type: "toggleFormat", format: "zip" as never }], []],
    [
      "no toggling after the format step",
      [
        { type: "toggleFormat", format: "dst" },
        { type: "confirm" },
        { type: "toggleFormat", format: "pes" },
      ],
      ["dst"],
    ],
  ])("selection: %s", (_n, actions, formats) => {
    expect(run(actions).selectedFormats).toEqual(formats);
  });

  it.each<[string, ExportWizardAction[], string]>([
    ["confirm without selection", [{ type: "confirm" }], "format"],
    [
      "confirm with selection",
      [{ type: "toggleFormat", format: "dst" }, { type: "confirm" }],
      "confirm",
    ],
    [
      "confirm twice",
      [{ type: "toggleFormat", format: "dst" }, { type: "confirm" }, { type: "confirm" }],
      "done",
    ],
    [
      "done stays",
      [
        { type: "toggleFormat", format: "dst" },
        { type: "confirm" },
        { type: "confirm" },
        { type: "confirm" },
      ],
      "done",
    ],
    [
      "back from done",
      [
        { type: "toggleFormat", format: "dst" },
        { type: "confirm" },
        { type: "confirm" },
        { type: "back" },
      ],
      "confirm",
    ],
    ["back at format", [{ type: "back" }], "format"],
  ])("steps: %s", (_n, actions, step) => {
    expect(run(actions).step).toBe(step);
  });

  it("cancel clears selection and flags but keeps name, count and PNG options", () => {
    const png = { ...defaultPngOptions(hoop), width: 77 };
    const s = run([
      { type: "toggleFormat", format: "dst" },
      { type: "toggleIncludePdf" },
      { type: "toggleCenterInHoop" },
      { type: "setFilename", filename: " my " },
      { type: "setPngOptions", pngOptions: png },
      { type: "confirm" },
      { type: "cancel" },
    ]);
    expect(s).toMatchObject({
      step: "format",
      selectedFormats: [],
      includePdf: false,
      centerInHoop: false,
      baseFilename: " my ",
      pngOptions: png,
    });
  });

  it("an unknown action changes nothing", () => {
    const s = fresh();
    expect(exportWizardReducer(s, { type: "nope" } as never)).toBe(s);
  });

  it.each([
    [{ formats: ["pes", "dst", "zip"], atConfirm: true }, ["dst", "pes"], "confirm"],
    [{ formats: ["png"], atConfirm: false }, ["png"], "format"],
    [{ formats: [], atConfirm: true }, [], "format"],
  ])("resume %j", (resume, formats, step) => {
    expect(withResume(fresh(), resume)).toMatchObject({ selectedFormats: formats, step });
  });

  it("counts stitch vertices only", () => {
    const s = initialExportWizardState(
      [{ vertices: [0, 0, 1, 1, 1, 2, 2, 2, 1, 3, 3, 0] }],
      "d",
      hoop,
    );
    expect(s.stitchCount).toBe(2);
  });

  it("builds requests with PES v6 and the options record", () => {
    const s = run([
      { type: "toggleFormat", format: "pes" },
      { type: "toggleFormat", format: "dst" },
      { type: "toggleIncludeColorSidecar" },
    ]);
    expect(exportRequestsOf(s)).toEqual([
      { format: "dst", options: { format: "dst" } },
      { format: "pes", options: { format: "pes", version: "v6" } },
    ]);
    expect(exportOptionsOf(s)).toMatchObject({ includeColorSidecar: true, includePdf: false });
  });
});

describe("review rules", () => {
  it.each<[string, ExportWizardAction[], boolean, boolean]>([
    ["dst alone", [{ type: "toggleFormat", format: "dst" }], false, false],
    [
      "dst with side file",
      [{ type: "toggleFormat", format: "dst" }, { type: "toggleIncludeColorSidecar" }],
      false,
      true,
    ],
    [
      "pes with side file (not offered)",
      [{ type: "toggleFormat", format: "pes" }, { type: "toggleIncludeColorSidecar" }],
      false,
      false,
    ],
    [
      "two formats",
      [
        { type: "toggleFormat", format: "dst" },
        { type: "toggleFormat", format: "pes" },
      ],
      false,
      true,
    ],
    [
      "with the run sheet",
      [{ type: "toggleFormat", format: "pes" }, { type: "toggleIncludePdf" }],
      false,
      true,
    ],
    [
      "cut checked, no appliqué",
      [{ type: "toggleFormat", format: "pes" }, { type: "toggleIncludeAppliqueCut" }],
      false,
      false,
    ],
    [
      "cut checked with appliqué",
      [{ type: "toggleFormat", format: "pes" }, { type: "toggleIncludeAppliqueCut" }],
      true,
      true,
    ],
  ])("zip suffix: %s", (_n, actions, applique, zip) => {
    expect(resultIsZip(run(actions), applique)).toBe(zip);
  });

  it.each([
    [["dst", "exp", "jef", "u01", "xxx", "pes", "pec"], false],
    [["vp3"], true],
    [["dst", "png"], true],
    [["txt"], true],
  ] as const)("centre box for %j: %s", (formats, shown) => {
    expect(centerOptionApplies(formats)).toBe(shown);
  });

  it.each([
    ["design", "dst", "design.dst"],
    ["design.DST", "dst", "design.DST"],
    ["design.dst", "pes", "design.dst.pes"],
  ])("ensureExtension(%s, %s)", (base, f, name) => expect(ensureExtension(base, f)).toBe(name));

  it.each([
    [estimateFileSize("dst", 0), "0 B"],
    [estimateFileSize("png", 0), "0 B"],
    [estimateFileSize("dst", 1000), "3.4 KB"],
    [1023, "1023 B"],
    [1024 * 1024, "1.0 MB"],
  ])("size %s shows as %s", (bytes, text) => expect(formatFileSize(bytes, "en")).toBe(text));

  it("groups identical warnings with their formats in canonical order", () => {
    const extra = "2 colors have no thread-catalog mapping";
    const groups = groupWarnings(["dst", "jef", "pec", "svg", "png"], (f) =>
      formatWarnings(f, f === "pec" || f === "jef" ? [extra] : []),
    );
    expect(groups).toEqual([
      { formats: ["jef", "pec"], text: extra },
      { formats: ["svg", "png"], text: NOT_STITCHABLE_WARNING },
    ]);
  });

  it.each([
    ["svg", "image/svg+xml"],
    ["png", "image/png"],
    ["json", "application/json"],
    ["csv", "text/csv"],
    ["txt", "text/plain"],
    ["dst", "application/octet-stream"],
  ])("mime type of %s", (f, mime) => expect(exportMimeType(f)).toBe(mime));
});

describe("PNG options", () => {
  const frame = { width: 200, height: 100 };
  it.each([
    [0, 1],
    [-5, 1],
    [10_000, 8192],
    [12.6, 13],
    [Number.NaN, 1],
  ])("side %s clamps to %s", (v, out) => expect(clampPngSide(v)).toBe(out));

  it("keeps the frame's aspect when locked and not when unlocked", () => {
    const o = { ...defaultPngOptions(frame) };
    expect([o.width, o.height]).toEqual([512, 256]);
    expect(withPngSide(o, "width", 100, frame)).toMatchObject({ width: 100, height: 50 });
    expect(withPngSide(o, "height", 10_000, frame)).toMatchObject({ width: 8192, height: 8192 });
    expect(withPngSide({ ...o, lockAspect: false }, "width", 100, frame)).toMatchObject({
      width: 100,
      height: 256,
    });
  });

  it("a degenerate frame gives a square default and does not divide by zero", () => {
    expect(defaultPngOptions({ width: 0, height: 0 })).toMatchObject({ width: 512, height: 512 });
    expect(
      withPngSide(defaultPngOptions({ width: 0, height: 0 }), "width", 300, {
        width: 0,
        height: 0,
      }),
    ).toMatchObject({ width: 300, height: 300 });
  });

  it("a new frame keeps the larger side as the long side", () => {
    const o = { ...defaultPngOptions(frame), width: 300, height: 150 };
    expect(withPngFit(o, "design", { width: 10, height: 40 })).toMatchObject({
      fit: "design",
      width: 75,
      height: 300,
    });
  });

  it("the design frame widens the stitch bounds by 8 % a side", () => {
    expect(
      designFrame([{ vertices: [0, 0, 1, 100, 50, 1], transform: [1, 0, 0, 1, 10, 0] }]),
    ).toEqual({ x: 2, y: -4, width: 116, height: 58 });
    expect(designFrame([])).toBeNull();
  });
});

describe("appliqué cut SVG", () => {
  const square: AppliqueCutShape = {
    number: 1,
    rings: [
      [
        [0, 0],
        [10, 0],
        [10, 10],
        [0, 10],
      ],
    ],
  };

  it("lays a 10 mm square out at actual size", () => {
    const svg = appliqueCutSvg([square], { mirror: false });
    expect(svg).toContain('width="30mm" height="37mm" viewBox="0 0 30 37"');
    expect(svg).toContain('<text x="10" y="15" font-family="sans-serif" font-size="5">1</text>');
    expect(svg).toContain('d="M10 27 L20 27 L20 17 L10 17 Z"');
    expect(
      svg.startsWith(
        '<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg"',
      ),
    ).toBe(true);
    expect(svg.endsWith("</svg>\n")).toBe(true);
  });

  it("mirrors, places shapes side by side and keeps holes in one even-odd path", () => {
    const ring: AppliqueCutShape = {
      number: 2,
      rings: [
        [
          [0, 0],
          [20, 0],
          [20, 5],
          [0, 5],
        ],
        [
          [1, 1],
          [2, 1],
          [2, 2],
        ],
      ],
    };
    const svg = appliqueCutSvg([square, ring], { mirror: true });
    expect(svg).toContain('width="60mm" height="37mm"');
    expect(svg).toContain('d="M20 27 L10 27 L10 17 L20 17 Z"');
    expect(svg).toContain('<text x="30" y="15"');
    expect(svg).toContain("Z M49 21 L48 21 L48 20 Z");
  });

  it("an empty list still gives a valid page", () => {
    expect(appliqueCutSvg([], { mirror: false })).toContain(
      'width="20mm" height="27mm" viewBox="0 0 20 27"',
    );
  });

  it("numbers regions in sewing order, skips failed ones and maps through the world transform", async () => {
    const a = vectorObject("a", {
      fillParams: { fillType: "tatami", fillStitch: "applique" },
      transform: [1, 0, 0, 1, 100, 0],
    });
    const b = vectorObject("b", { fillParams: { fillType: "tatami", fillStitch: "applique" } });
    const plain = vectorObject("c");
    const state = designOf({ vectors: [a, b, plain], order: ["b", "c", "a"] });
    let calls = 0;
    const shapes = await appliqueCutShapesForExport(state, async (outline) => {
      calls++;
      if (calls === 1) throw new Error("bad region");
      return [1, outline.length / 2, ...outline];
    });
    expect(calls).toBe(2);
    expect(shapes.map((s) => s.number)).toEqual([1]);
    expect(shapes[0].rings[0][0][0]).toBeGreaterThanOrEqual(100);
  });
});

describe("file names", () => {
  it.each([
    ["  my:design  ", "my_design"],
    ["a\t\tb", "a_b"],
    ["  ", "design"],
    ["x" + "😀".repeat(70), "x" + "😀".repeat(59)],
    ["\ud800x", "_x"],
  ])("sanitizeFileName(%j) is %j", (name, safe) => expect(sanitizeFileName(name)).toBe(safe));

  it("never yields a reserved character, control character, split pair or empty name", () => {
    let seed = 99;
    const r = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32;
    const pool = [
      0x09, 0x20, 0x2f, 0x5c, 0x3a, 0x2a, 0x3f, 0x22, 0x3c, 0x3e, 0x7c, 0x00, 0x1f, 0x7f, 0x85,
      0xa0, 0x3000, 0xd83d, 0xde00,
    ];
    for (let t = 0; t < 2000; t++) {
      let s = "";
      const n = Math.floor(r() * 200);
      for (let i = 0; i < n; i++) {
        s += String.fromCharCode(
          r() < 0.5 ? pool[Math.floor(r() * pool.length)] : Math.floor(r() * 0x10000),
        );
      }
      const out = sanitizeFileName(s);
      expect(out.length).toBeGreaterThan(0);
      expect(out.length).toBeLessThanOrEqual(120);
      expect(out).not.toMatch(/[\\/:*?"<>|\u0000-\u001f]/);
      expect(out).not.toMatch(
        /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/,
      );
    }
  });
});

describe("bundles", () => {
  const f = (filename: string) => ({ filename, data: filename });

  it.each([
    [{ embroidery: [f("d.dst")] }, { kind: "single", file: f("d.dst") }],
    [
      { embroidery: [f("d.dst")], colorSidecar: f("d.inf") },
      { kind: "zip", zipName: "d.zip", files: [f("d.dst"), f("d.inf")] },
    ],
    [
      {
        embroidery: [f("d.dst"), f("d.pes")],
        pdf: f("d.pdf"),
        colorSidecar: f("d.inf"),
        appliqueCut: f("d-applique-cut.svg"),
      },
      {
        kind: "zip",
        zipName: "d.zip",
        files: ["d.dst", "d.pes", "d.pdf", "d.inf", "d-applique-cut.svg"].map(f),
      },
    ],
    [
      { embroidery: [f("d.pes")], appliqueCut: null },
      { kind: "single", file: f("d.pes") },
    ],
  ])("bundles %#", (parts, want) =>
    expect(bundleExportFiles({ ...parts, baseFilename: "d" })).toEqual(want),
  );

  it("zips entries under their names in bundle order, text as UTF-8", () => {
    const zip = zipExportFiles([
      { filename: "b.pes", data: new Uint8Array([1, 2]) },
      { filename: "a.svg", data: "<svg>é</svg>" },
    ]);
    const entries = unzipSync(zip);
    expect(Object.keys(entries)).toEqual(["b.pes", "a.svg"]);
    expect(new TextDecoder().decode(entries["a.svg"])).toBe("<svg>é</svg>");
  });
});

describe("machine file encoding", () => {
  it.each([
    ["dst", undefined, false, { placement: "centerDesign" }],
    ["jef", undefined, false, { placement: "centerDesign" }],
    ["vp3", undefined, false, undefined],
    ["vp3", undefined, true, { placement: "centerDesign" }],
    ["pes", { version: "v6" as const }, false, { pes: { version: "v6" } }],
    [
      "pes",
      { version: "v6" as const },
      true,
      { pes: { version: "v6" }, placement: "centerDesign" },
    ],
  ])("%s options", async (format, pes, centre, options) => {
    const calls: unknown[] = [];
    const encodePattern = async (_b: unknown, _f: string, o?: Record<string, unknown>) => {
      calls.push(o);
      return new Uint8Array();
    };
    await encodeMachineFile({ encodePattern }, [], format, pes, centre);
    expect(calls).toEqual([options]);
  });
});

describe("WebGPU detection", () => {
  it.each([
    [{}, false],
    [{ gpu: { requestAdapter: async () => null } }, false],
    [
      {
        gpu: {
          requestAdapter: async () => {
            throw new Error("x");
          },
        },
      },
      false,
    ],
    [{ gpu: { requestAdapter: async () => ({}) } }, true],
  ])("%#", async (nav, ok) => expect(await webGpuAvailable(nav)).toBe(ok));
});

describe("export run", () => {
  const stitched = (id: string, color = "#ff0000") =>
    stitchBlock(id, [0, 0, 1, 5, 5, 1, 10, 0, 1], { color });

  function harness(
    state = designOf({ blocks: [stitched("a")] }),
    over: Partial<ExportRunDeps> = {},
  ) {
    const log: string[] = [];
    const saved: { name: string; data: Uint8Array | string; mime: string }[] = [];
    const deps: ExportRunDeps = {
      platform: {
        syncAllVertices: async (blocks) =>
          blocks.map((b) => ({
            id: b.id,
            color: b.color,
            vertices: Float64Array.from(b.vertices as ArrayLike<number>),
            transform: Array.from(b.transform),
          })) as EncodableBlock[],
        encodePattern: async (_b, format) =>
          format === "svg" ? "<svg/>" : new TextEncoder().encode(format),
        encodeColorSidecar: async () => new TextEncoder().encode("inf"),
        saveFile: async (name, data, mime) => {
          saved.push({ name, data, mime });
          return true;
        },
      },
      store: new DocumentStore({ genesis: state }),
      regen: { ensureGenerated: async () => void log.push("generated") },
      syncSettings: { connectThresholdMm: 3, trimThresholdMm: 10, connectRunLengthMm: 2 },
      isReadOnly: () => false,
      showReadOnlyNotice: () => void log.push("read-only"),
      setBusy: (b) => void log.push(`busy ${b}`),
      setExportError: (t) => void log.push(`error ${t}`),
      showProgress: () => {
        log.push("progress");
        return () => void log.push("dismiss");
      },
      showSuccess: (t) => void log.push(`success ${t}`),
      onExportSucceeded: () => void log.push("succeeded"),
      incrementExportCount: () => void log.push("count"),
      reportUsage: (e) => void log.push(`usage ${e}`),
      t: (key, p) =>
        key === "app.exportSaved"
          ? `Saved ${p?.filename}.`
          : key === "app.nothingToExport"
            ? "Nothing to export. Add some shapes first."
            : key,
      ...over,
    };
    return { deps, log, saved };
  }
  const opts = (o: Partial<ReturnType<typeof exportOptionsOf>> = {}) => ({
    ...exportOptionsOf(fresh()),
    ...o,
  });
  const req = (...formats: ("dst" | "pes" | "svg" | "vp3")[]) =>
    exportRequestsOf({ ...fresh(), selectedFormats: formats });

  it("saves one file with its mime type, notices and the usage event once", async () => {
    const h = harness();
    await runExport(req("svg"), "  my:design  ", opts(), h.deps);
    await runExport(req("dst"), "x", opts(), h.deps);
    expect(h.saved.map((s) => [s.name, s.mime])).toEqual([
      ["my_design.svg", "image/svg+xml"],
      ["x.dst", "application/octet-stream"],
    ]);
    expect(h.log.slice(0, 9)).toEqual([
      "busy true",
      "error null",
      "progress",
      "generated",
      "success Saved my_design.svg.",
      "succeeded",
      "count",
      "usage first_export",
      "dismiss",
    ]);
    expect(h.log.filter((l) => l.startsWith("usage"))).toHaveLength(1);
  });

  it("zips dst and its colour file, the notice naming the zip", async () => {
    const h = harness();
    await runExport(req("dst"), "d", opts({ includeColorSidecar: true }), h.deps);
    expect(h.saved[0].name).toBe("d.zip");
    expect(h.saved[0].mime).toBe("application/zip");
    expect(Object.keys(unzipSync(h.saved[0].data as Uint8Array))).toEqual(["d.dst", "d.inf"]);
    expect(h.log).toContain("success Saved d.zip.");
  });

  it("blocks reach the encoder with their palette colour's thread weight", async () => {
    const seen: (number | null | undefined)[][] = [];
    const state = designOf({
      blocks: [stitched("a", "#ff0000"), stitched("b", "#00ff00")],
      palette: [
        { id: "p1", hex: "#FF0000", name: "Red", weight: 60 },
        { id: "p2", hex: "#00ff00", name: "Green", weight: 40 },
      ],
    });
    const h = harness(state);
    h.deps.platform.encodePattern = async (blocks) => {
      seen.push(blocks.map((b) => b.threadWeight));
      return new Uint8Array([1]);
    };
    await runExport(req("dst"), "d", opts(), h.deps);
    expect(seen).toEqual([[60, undefined]]);
  });

  it("an appliqué cut with no shape saves the single file and names it", async () => {
    const h = harness(undefined, { cutShape: async () => [0] });
    await runExport(req("pes"), "d", opts({ includeAppliqueCut: true }), h.deps);
    expect(h.saved.map((s) => s.name)).toEqual(["d.pes"]);
    expect(h.log).toContain("success Saved d.pes.");
  });

  it.each([
    [
      "everything hidden",
      designOf({ blocks: [stitchBlock("a", [0, 0, 1], { visible: false })] }),
      "error Nothing to export. Add some shapes first.",
    ],
  ])("%s reports nothing to export", async (_n, state, error) => {
    const h = harness(state);
    await runExport(req("dst"), "d", opts(), h.deps);
    expect(h.saved).toEqual([]);
    expect(h.log).toContain(error);
    expect(h.log.at(-1)).toBe("busy false");
  });

  it("an encoder failure saves nothing and reports it", async () => {
    const h = harness();
    h.deps.platform.encodePattern = async (_b, f) => {
      if (f === "pes") throw "pes encoder broke";
      return new Uint8Array([1]);
    };
    await runExport(req("dst", "pes"), "d", opts(), h.deps);
    expect(h.saved).toEqual([]);
    expect(h.log).toContain("error Export failed: pes encoder broke");
    expect(h.log.slice(-2)).toEqual(["dismiss", "busy false"]);
  });

  it("a cancelled save shows no success but still counts", async () => {
    const h = harness();
    h.deps.platform.saveFile = async () => false;
    await runExport(req("dst"), "d", opts(), h.deps);
    expect(h.log.some((l) => l.startsWith("success"))).toBe(false);
    expect(h.log).toContain("count");
  });

  it("a read-only design only shows the notice", async () => {
    const h = harness(undefined, { isReadOnly: () => true });
    await runExport(req("dst"), "d", opts(), h.deps);
    expect(h.log).toEqual(["read-only"]);
  });

  it("PNG falls back from realistic to the stitch look to the engine", async () => {
    const png = (look: "stitch" | "realistic") =>
      opts({ pngOptions: { ...defaultPngOptions(hoop), look } });
    const stitchPng = new Uint8Array([7]);
    const h = harness(undefined, {
      painters: {
        renderRealistic: async () => Promise.reject(new Error("no adapter")),
        renderStitch: async () => stitchPng,
      },
    });
    await runExport(
      exportRequestsOf({ ...fresh(), selectedFormats: ["png"] }),
      "d",
      png("realistic"),
      h.deps,
    );
    expect(h.saved[0]).toMatchObject({ name: "d.png", data: stitchPng, mime: "image/png" });
    const bare = harness();
    await runExport(
      exportRequestsOf({ ...fresh(), selectedFormats: ["png"] }),
      "d",
      png("stitch"),
      bare.deps,
    );
    expect(new TextDecoder().decode(bare.saved[0].data as Uint8Array)).toBe("png");
  });
  it("exports the run sheet alone as a PDF with the dialog's name and paper; failures read Export failed", async () => {
    const asked: unknown[] = [];
    const h = harness(undefined, {
      writeRunSheet: async (input) => {
        asked.push([input.paper, input.baseFilename, input.blocks.length]);
        return {
          filename: `${sanitizeFileName(input.baseFilename)}.pdf`,
          bytes: new Uint8Array([37]),
        };
      },
    });
    await runRunSheetExport({ filename: "my sheet", paperSize: "letter" }, h.deps);
    expect(asked).toEqual([["letter", "my sheet", 1]]);
    expect(h.saved.map((s) => [s.name, s.mime])).toEqual([["my_sheet.pdf", "application/pdf"]]);
    const broken = harness(undefined, {
      writeRunSheet: async () => Promise.reject(new Error("no font")),
    });
    await runRunSheetExport({ filename: "x", paperSize: "a4" }, broken.deps);
    expect(broken.log).toContain("error Export failed: no font");
    expect(broken.saved).toHaveLength(0);
  });
});
