// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../i18n";
import { DocumentStore, type ActionRecord } from "../../document";
import { act as record, build, vectorAdd } from "../../document/testFixtures";
import type { FillParamsPatch } from "../../stitch-settings/fillParams";
import { EssentialsBar } from "./EssentialsBar";
import { forgetPopoverPlace, keepInside, placeUnder, POPOVER_WIDTH } from "./EssentialsPopover";

function setup(actions: ActionRecord[], selection: string[], extra: object = {}) {
  const store = new DocumentStore({ genesis: build(actions) });
  const dispatched: ActionRecord[] = [];
  const orig = store.dispatch.bind(store);
  store.dispatch = (a) => {
    dispatched.push(a);
    orig(a);
  };
  const clearStoredDefaults = vi.fn();
  render(
    <EssentialsBar
      store={store}
      selection={selection}
      isReadOnly={false}
      onReadOnlyAttempt={() => {}}
      calibrations={{}}
      clearStoredDefaults={clearStoredDefaults}
      {...extra}
    />,
  );
  return { store, dispatched, clearStoredDefaults };
}

const satinAdd = (id: string) =>
  record("vector.update_fill_params", { id, params: { fillType: "satin" } });

beforeEach(() => forgetPopoverPlace());
afterEach(cleanup);

describe("popover place", () => {
  const win = { width: 1000, height: 700 };
  const size = { width: POPOVER_WIDTH, height: 200 };
  it.each([
    [
      "under a button, right edges aligned",
      placeUnder({ right: 600, bottom: 40 } as DOMRect, 300),
      { left: 300, top: 46 },
    ],
    ["pulled in from the left", { left: -50, top: 100 }, { left: 8, top: 100 }],
    ["pulled in from the right and bottom", { left: 900, top: 650 }, { left: 692, top: 492 }],
  ] as const)("%s", (_n, place, expected) => {
    expect(keepInside(place, size, win)).toEqual(expected);
  });
});

describe("essentials bar", () => {
  it.each([
    [[], "Select an object to edit its stitch settings"],
    [["a", "b"], "2 objects selected"],
    [["ghost"], "1 item selected"],
  ])("selection %j shows %s", (sel, text) => {
    setup([vectorAdd("a"), vectorAdd("b")], sel);
    expect(screen.getByTestId("essentials-bar").textContent).toContain(text);
  });

  it("satin Width edits the object in one step; the underlay reset appears only after a change", () => {
    const t = setup([vectorAdd("a"), satinAdd("a")], ["a"]);
    fireEvent.change(screen.getByLabelText("Width"), { target: { value: "4.5" } });
    expect(t.store.getSnapshot().vectorObjects[0].fillParams.satinWidth).toBe(4.5);
    fireEvent.click(screen.getByTestId("ess-underlay"));
    const pop = screen.getByRole("dialog", { name: "Underlay" });
    expect(within(pop).queryByRole("button", { name: "Reset" })).toBeNull();
    fireEvent.change(within(pop).getByLabelText("Underlay"), { target: { value: "manual" } });
    const reset = within(pop).getByRole("button", { name: "Reset" });
    fireEvent.click(reset);
    expect(t.dispatched.at(-1)).toMatchObject({
      type: "vector.update_fill_params",
      payload: { params: { satinUnderlayMode: null, centerUnderlay: null } },
    });
  });

  it("tatami underlay popover holds the underlay's skip and travel checks, reset with the group", () => {
    const t = setup([vectorAdd("a")], ["a"]);
    fireEvent.click(screen.getByTestId("ess-underlay"));
    const pop = screen.getByRole("dialog", { name: "Underlay" });
    expect(within(pop).queryByRole("button", { name: "Reset" })).toBeNull();
    fireEvent.click(within(pop).getByLabelText("Underlay skip last stitch"));
    expect(t.store.getSnapshot().vectorObjects[0].fillParams.tatamiFillUnderlaySkipLast).toBe(true);
    fireEvent.click(within(pop).getByRole("button", { name: "Reset" }));
    expect(
      t.store.getSnapshot().vectorObjects[0].fillParams.tatamiFillUnderlaySkipLast,
    ).toBeUndefined();
  });

  it("a popover closes on Escape and on a press outside", () => {
    setup([vectorAdd("a"), satinAdd("a")], ["a"]);
    fireEvent.click(screen.getByTestId("ess-compensation"));
    expect(screen.getByRole("dialog", { name: "Pull compensation" })).toBeTruthy();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByTestId("ess-compensation"));
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("Reset stitch settings stores the differing keys, clears the defaults, and is then absent", () => {
    const t = setup(
      [
        vectorAdd("a"),
        record("vector.update_fill_params", { id: "a", params: { rowSpacing: 0.6 } }),
      ],
      ["a"],
    );
    fireEvent.click(screen.getByRole("button", { name: "Reset stitch settings" }));
    const patch = (t.dispatched.at(-1) as { payload: { params: Record<string, unknown> } }).payload
      .params;
    expect(patch).toHaveProperty("rowSpacing");
    expect(patch.rowSpacing).not.toBe(0.6);
    expect(t.clearStoredDefaults).toHaveBeenCalledWith("tatami");
    expect(screen.queryByRole("button", { name: "Reset stitch settings" })).toBeNull();
  });

  it("two satins share their fields: one edit sets both in one undo step", () => {
    const t = setup([vectorAdd("a"), satinAdd("a"), vectorAdd("b"), satinAdd("b")], ["a", "b"]);
    const steps = vi.spyOn(t.store, "pushUndo");
    fireEvent.change(screen.getByLabelText("Width"), { target: { value: "2" } });
    expect(steps).toHaveBeenCalledTimes(1);
    expect(t.store.getSnapshot().vectorObjects.map((v) => v.fillParams.satinWidth)).toEqual([2, 2]);
  });

  it("a reference picture: opacity in % stored as a fraction, and a Transform popover that moves it", () => {
    const t = setup(
      [
        record("ref_image.add", {
          id: "pic",
          name: "Sketch",
          assetPath: "pictures/pic.png",
          baseWidth: 40,
          baseHeight: 20,
          opacity: 0.5,
          visible: true,
          locked: false,
          transform: [1, 0, 0, 1, 0, 0],
        }),
      ],
      ["pic"],
    );
    fireEvent.change(screen.getByLabelText("Opacity"), { target: { value: "130" } });
    expect(t.store.getSnapshot().refImages[0].opacity).toBe(1);
    fireEvent.click(screen.getByTestId("ess-transform"));
    const pop = screen.getByRole("dialog", { name: "Transform" });
    const x = within(pop).getAllByRole("spinbutton")[0] as HTMLInputElement;
    const before = t.store.getSnapshot().refImages[0].transform[4];
    fireEvent.change(x, { target: { value: String(Number(x.value) + 5) } });
    expect(t.store.getSnapshot().refImages[0].transform[4]).toBeCloseTo(before + 5);
  });

  it.each([
    ["tatami", false],
    ["mini_satin", true],
  ] as const)(
    "a %s pixel grid shows its method and cell size; Satin popover: %s",
    (method, satin) => {
      const grid = {
        kind: "pixel_grid" as const,
        cols: 3,
        rows: 1,
        cellMm: 2,
        method,
        slots: [{ paletteColorId: "default-charcoal" }],
        cells: [3, 0],
      };
      const t = setup(
        [
          record("vector.add", {
            id: "px",
            shape: { contours: [], parametric: grid },
            color: "#303231",
            color_name: "T",
            fillParams: { fillType: "tatami" },
            transform: [1, 0, 0, 1, 0, 0],
            bounding_box: [0, 0, 6, 2],
            visible: true,
            locked: false,
          }),
        ],
        ["px"],
      );
      expect(!!screen.queryByTestId("ess-pixel-satin")).toBe(satin);
      fireEvent.change(screen.getByLabelText("Cell size"), { target: { value: "3" } });
      const shape = t.store.getSnapshot().vectorObjects[0].shape.parametric;
      expect(shape?.kind === "pixel_grid" && shape.cellMm).toBe(3);
    },
  );

  it("two closed satins offer the placement; Inner goes to both and swaps Width for Overlap", () => {
    const t = setup([vectorAdd("a"), satinAdd("a"), vectorAdd("b"), satinAdd("b")], ["a", "b"]);
    fireEvent.click(screen.getByRole("button", { name: "Inner" }));
    expect(t.store.getSnapshot().vectorObjects.map((v) => v.fillParams.satinFill)).toEqual([
      "inner",
      "inner",
    ]);
    expect(screen.queryByLabelText("Width")).toBeNull();
    expect(screen.getByLabelText("Overlap")).toBeTruthy();
  });

  it("Align moves the selection in one step; a click that moves nothing dispatches nothing", () => {
    const t = setup(
      [
        vectorAdd("a"),
        vectorAdd("b"),
        record("vector.update_transform", { id: "b", transform: [1, 0, 0, 1, 30, 5] }),
      ],
      ["a", "b"],
    );
    const steps = vi.spyOn(t.store, "pushUndo");
    fireEvent.click(screen.getByTestId("ess-align"));
    const pop = screen.getByRole("dialog", { name: "Align" });
    fireEvent.click(within(pop).getByRole("button", { name: "Align left" }));
    expect(steps).toHaveBeenCalledTimes(1);
    const moved = t.dispatched.length;
    expect(moved).toBeGreaterThan(0);
    fireEvent.click(within(pop).getByRole("button", { name: "Align left" }));
    expect(t.dispatched.length).toBe(moved);
    // Distributing needs three items.
    expect(
      (within(pop).getByRole("button", { name: "Distribute horizontally" }) as HTMLButtonElement)
        .disabled,
    ).toBe(true);
  });

  it("Combine runs the enabled boolean commands with their shortcuts; divide shows only when it can run", () => {
    const union = vi.fn();
    const subtract = vi.fn();
    setup([vectorAdd("a"), vectorAdd("b")], ["a", "b"], {
      commands: [
        {
          id: "path.boolean_union",
          label: "Union",
          shortcut: "Alt+Shift+U",
          enabled: true,
          run: union,
        },
        { id: "path.boolean_subtract", label: "Subtract", enabled: false, run: subtract },
        { id: "path.divide_by_drawing", label: "Divide by drawing", enabled: false, run: vi.fn() },
      ],
    });
    expect(screen.queryByRole("button", { name: "Divide by drawing" })).toBeNull();
    fireEvent.click(screen.getByTestId("ess-combine"));
    const pop = screen.getByRole("dialog", { name: "Combine" });
    fireEvent.click(within(pop).getByRole("button", { name: /^Subtract/ }));
    expect(subtract).not.toHaveBeenCalled();
    const u = within(pop).getByRole("button", { name: /^Union/ });
    expect(u.textContent).toContain("Alt+Shift+U");
    fireEvent.click(u);
    expect(union).toHaveBeenCalledTimes(1);
  });

  const POPOVERS = [
    "ess-run-motif",
    "ess-pattern",
    "ess-motif-fill",
    "ess-motif-layout",
    "ess-motif-column",
    "ess-flexi",
    "ess-applique-fabric",
    "ess-applique-tack",
    "ess-applique-cover",
    "ess-gradient",
  ];
  it.each<[string, FillParamsPatch, string[]]>([
    ["plain tatami", {}, ["ess-pattern", "ess-gradient"]],
    ["motif fill", { fillStitch: "motif" }, ["ess-motif-fill", "ess-motif-layout"]],
    [
      "appliqué fill",
      { fillStitch: "applique" },
      ["ess-applique-fabric", "ess-applique-tack", "ess-applique-cover"],
    ],
    ["plain satin", { fillType: "satin" }, ["ess-flexi"]],
    ["motif column", { fillType: "satin", satinColumnStitch: "motif" }, ["ess-motif-column"]],
    ["contour column", { fillType: "satin", satinColumnStitch: "contour" }, []],
    ["motif run", { fillType: "running", runStyle: "motif" }, ["ess-run-motif"]],
    ["plain run", { fillType: "running" }, []],
  ])("%s offers only its own setting popovers", (_n, params, expected) => {
    setup([vectorAdd("a"), record("vector.update_fill_params", { id: "a", params })], ["a"]);
    expect(POPOVERS.filter((id) => screen.queryByTestId(id))).toEqual(expected);
  });

  it("the Pattern and appliqué popovers edit through the inspector's own rows, in one step", () => {
    const t = setup([vectorAdd("a")], ["a"]);
    fireEvent.click(screen.getByTestId("ess-pattern"));
    const radios = within(screen.getByRole("dialog", { name: "Pattern" })).getAllByRole("radio");
    fireEvent.click(radios.find((r) => r.getAttribute("aria-checked") !== "true")!);
    expect(t.dispatched.at(-1)).toMatchObject({ type: "vector.update_fill_params" });
    cleanup();
  });

  // Each appliqué popover holds one group and resets only that group's keys.
  it.each<[string, string, string, string, FillParamsPatch, FillParamsPatch]>([
    [
      "Fabric",
      "ess-applique-fabric",
      "Cutting",
      "preCut",
      { appliqueCutting: "preCut" },
      { appliqueCutting: null, appliqueGuideOffsetMm: null },
    ],
    [
      "Tack-down",
      "ess-applique-tack",
      "Stitch",
      "run",
      { appliqueTack: "run" },
      { appliqueTack: null, appliqueTackWidthMm: null, appliqueTackSpacingMm: null },
    ],
    [
      "Cover",
      "ess-applique-cover",
      "Stitch",
      "zigzag",
      { appliqueCover: "zigzag" },
      { appliqueCover: null, appliqueCornerMethod: null },
    ],
  ])("appliqué %s popover edits and resets its own group", (name, id, field, value, set, reset) => {
    const a = setup(
      [
        vectorAdd("a"),
        record("vector.update_fill_params", {
          id: "a",
          params: { fillStitch: "applique" },
        }),
      ],
      ["a"],
    );
    fireEvent.click(screen.getByTestId(id));
    const pop = screen.getByRole("dialog", { name });
    expect(within(pop).queryByRole("button", { name: "Reset" })).toBeNull();
    fireEvent.change(within(pop).getByLabelText(field), { target: { value } });
    expect(a.store.getSnapshot().vectorObjects[0].fillParams).toMatchObject(set);
    fireEvent.click(within(pop).getByRole("button", { name: "Reset" }));
    expect(a.dispatched.at(-1)).toMatchObject({ payload: { params: reset } });
    expect(within(pop).queryByRole("button", { name: "Reset" })).toBeNull();
  });

  it("inner satin: Overlap instead of Width; One angle stores the fill angle, shows Angle and Draw the angle", () => {
    const draw = vi.fn();
    const t = setup(
      [
        vectorAdd("a"),
        record("vector.update_fill_params", {
          id: "a",
          params: { fillType: "satin", satinFill: "inner", angle: 30 },
        }),
      ],
      ["a"],
      { onToggleFillAngle: draw },
    );
    const params = () => t.store.getSnapshot().vectorObjects[0].fillParams;
    expect(screen.queryByLabelText("Width")).toBeNull();
    fireEvent.change(screen.getByLabelText("Overlap"), { target: { value: "5" } });
    expect(params().satinPartOverlap).toBe(2);
    expect(screen.queryByLabelText("Angle")).toBeNull();
    fireEvent.click(screen.getByLabelText("One angle"));
    expect(params().satinAngle).toBe(30);
    fireEvent.change(screen.getByLabelText("Angle"), { target: { value: "-20" } });
    expect(params().satinAngle).toBe(-20);
    fireEvent.click(screen.getByRole("button", { name: "Draw the angle" }));
    expect(draw).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByLabelText("One angle"));
    expect(params().satinAngle ?? null).toBeNull();
    expect(screen.queryByRole("button", { name: "Draw the angle" })).toBeNull();
  });
  it("inner satin: Guides arms the tool with a count badge; Remove all guides clears them in one step", () => {
    const arm = vi.fn();
    const guide = [
      { x: 0, y: 5 },
      { x: 10, y: 5 },
    ];
    const inner = (extra: object) =>
      setup(
        [
          vectorAdd("a"),
          record("vector.update_fill_params", {
            id: "a",
            params: { fillType: "satin", satinFill: "inner", ...extra },
          }),
        ],
        ["a"],
        { onToggleSatinGuides: arm },
      );
    const t = inner({ satinGuides: [guide, guide] });
    const button = screen.getByRole("button", { name: "Draw satin guides (2 stored)" });
    expect(within(button).getByTestId("satin-guides-count").textContent).toBe("2");
    fireEvent.click(button);
    expect(arm).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Remove all guides" }));
    expect("satinGuides" in t.store.getSnapshot().vectorObjects[0].fillParams).toBe(false);
    expect(screen.queryByTestId("satin-guides-count")).toBeNull();
    expect(screen.queryByRole("button", { name: "Remove all guides" })).toBeNull();
    t.store.undo();
    expect(t.store.getSnapshot().vectorObjects[0].fillParams.satinGuides).toHaveLength(2);
    cleanup();
    // One angle replaces the guides.
    inner({ satinAngle: 10, satinGuides: [guide] });
    expect(screen.queryByRole("button", { name: /Draw satin guides/ })).toBeNull();
  });

  it("while the satin-guide tool is armed the bar shows the button pressed and the hint, and no Remove all guides", () => {
    setup(
      [
        vectorAdd("a"),
        record("vector.update_fill_params", {
          id: "a",
          params: { fillType: "satin", satinFill: "inner", satinGuides: [[{ x: 0, y: 5 }, { x: 10, y: 5 }]] },
        }),
      ],
      ["a"],
      { onToggleSatinGuides: () => {}, satinGuidesArmed: true },
    );
    const button = screen.getByRole("button", { name: "Draw satin guides (1 stored)" });
    expect(button.getAttribute("aria-pressed")).toBe("true");
    expect(screen.queryByRole("button", { name: "Remove all guides" })).toBeNull();
    expect(screen.getByText(/^Drag edge to edge to add a guide; (Alt|⌥ Option)\+click one to remove it\.$/)).toBeTruthy();
    expect(screen.queryByLabelText("Overlap")).toBeNull();
  });

  it("plain tatami: Draw the angle arms the fill-angle tool; the armed bar shows the drag hint", () => {
    const draw = vi.fn();
    setup([vectorAdd("a")], ["a"], { onToggleFillAngle: draw });
    fireEvent.click(screen.getByRole("button", { name: "Draw the angle" }));
    expect(draw).toHaveBeenCalledTimes(1);
    cleanup();
    setup([vectorAdd("a")], ["a"], { onToggleFillAngle: draw, fillAngleArmed: true });
    expect(screen.getByText("Drag a line on the canvas to set the angle")).toBeTruthy();
    expect(screen.queryByLabelText("Angle")).toBeNull();
  });
});
