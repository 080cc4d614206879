// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../i18n";
import { DocumentStore, type ActionRecord } from "../../document";
import { act as record, build, vectorAdd } from "../../document/testFixtures";
import type { FillParams, FillParamsPatch } from "../../stitch-settings/fillParams";
import { EssentialsBar } from "../essentials/EssentialsBar";
import { SettingsBlock } from "../ObjectInspector";
import { barRows } from "./rowTables";

afterEach(cleanup);

/** What the essentials bar stores when `label` gets `typed`. */
function barCommit(params: FillParamsPatch, label: string, typed: string) {
  const store = new DocumentStore({
    genesis: build([vectorAdd("a"), record("vector.update_fill_params", { id: "a", params })]),
  });
  const sent: ActionRecord[] = [];
  const orig = store.dispatch.bind(store);
  store.dispatch = (a) => {
    sent.push(a);
    orig(a);
  };
  render(
    <EssentialsBar
      store={store}
      selection={["a"]}
      isReadOnly={false}
      onReadOnlyAttempt={() => {}}
    />,
  );
  fireEvent.change(screen.getByLabelText(label, { exact: true, selector: "input" }), {
    target: { value: typed },
  });
  cleanup();
  const last = sent.filter((a) => a.type === "vector.update_fill_params").at(-1);
  return (last?.payload as { params: FillParamsPatch } | undefined)?.params;
}

/** What the Properties panel's block stores when `label` gets `typed`. */
function panelCommit(params: FillParamsPatch, label: string, typed: string) {
  const update = vi.fn();
  render(
    <SettingsBlock
      s={{
        params: { fillType: "tatami", ...params } as FillParams,
        update,
        isReadOnly: false,
        onReadOnlyAttempt: () => {},
      }}
    />,
  );
  fireEvent.change(screen.getByLabelText(label, { exact: true, selector: "input" }), {
    target: { value: typed },
  });
  cleanup();
  return update.mock.calls.at(-1)?.[0] as FillParamsPatch | undefined;
}

describe("bar fields and panel rows store the same thing", () => {
  it.each<[string, FillParamsPatch, string, string, string, FillParamsPatch]>([
    // case, record, bar label, panel label, typed, stored
    ["tatami spacing floored", {}, "Spacing", "Row spacing", "0.01", { rowSpacing: 0.05 }],
    [
      "bean passes made odd",
      { fillType: "running" },
      "Beans",
      "Bean passes",
      "4",
      { beanRepeats: 3 },
    ],
    [
      "run length floored",
      { fillType: "running" },
      "Length",
      "Stitch length",
      "0.01",
      { runStitchLength: 0.1 },
    ],
    ["satin width floored", { fillType: "satin" }, "Width", "Width", "0.1", { satinWidth: 0.2 }],
    [
      "fixed satin spacing stays fixed",
      { fillType: "satin", satinSpacingMode: "fixed" },
      "Spacing",
      "Spacing",
      "0.05",
      { satinSpacing: 0.1, satinSpacingMode: "fixed" },
    ],
    [
      "contour column spacing clamped",
      { fillType: "satin", satinColumnStitch: "contour" },
      "Spacing",
      "Row spacing",
      "20",
      { contourSpacing: 10 },
    ],
    [
      "stipple loop spacing clamped",
      { fillStitch: "stipple" },
      "Loop spacing",
      "Loop spacing",
      "50",
      { stippleLoopSpacing: 20 },
    ],
    [
      "radial hole clamped",
      { fillStitch: "radial" },
      "Center hole",
      "Center hole",
      "99",
      { radialHoleRadius: 50 },
    ],
  ])("%s", (_n, params, barLabel, panelLabel, typed, stored) => {
    expect(barCommit(params, barLabel, typed)).toEqual(stored);
    expect(panelCommit(params, panelLabel, typed)).toEqual(stored);
  });

  it("the bar's tatami Angle sets the fill angle the engine reads", () => {
    expect(barCommit({}, "Angle", "30")).toEqual({ angle: 30 });
  });
});

describe("bar rows", () => {
  const keys = (p: FillParamsPatch, scope = {}) => barRows(p as FillParams, scope).map((r) => r.k);
  it.each<[string, FillParamsPatch, object, string[]]>([
    ["plain tatami", { fillType: "tatami" }, {}, ["angle", "rowSpacing"]],
    ["tatami with a gradient", { fillType: "tatami", tatamiGradient: true }, {}, ["angle"]],
    [
      "appliqué with no cover",
      { fillType: "tatami", fillStitch: "applique", appliqueCover: "none" },
      {},
      [],
    ],
    ["sculpture run", { fillType: "running", runStyle: "sculpture" }, {}, []],
    ["triple run", { fillType: "running", beanRepeats: 2 }, {}, ["runStitchLength", "beanPasses"]],
    ["line art run", { fillType: "running" }, { lineArt: true }, ["runStitchLength"]],
    ["automatic satin", { fillType: "satin" }, {}, ["satinWidth", "satinAutoSpacingPct"]],
    ["two-rail satin", { fillType: "satin" }, { widthFromRails: true }, ["satinAutoSpacingPct"]],
    [
      "inner satin",
      { fillType: "satin", satinFill: "inner" },
      { inner: true },
      ["satinPartOverlap", "satinAutoSpacingPct"],
    ],
    [
      "motif column",
      { fillType: "satin", satinColumnStitch: "motif" },
      {},
      ["satinWidth", "motifColumnSizeXPct", "motifColumnSpacingPct"],
    ],
    [
      "motif column sized fixed",
      { fillType: "satin", satinColumnStitch: "motif", motifColumnSizing: "fixed" },
      {},
      ["satinWidth", "motifColumnSizeXMm", "motifColumnSpacingMm"],
    ],
  ])("%s", (_n, p, scope, expected) => {
    expect(keys(p, scope)).toEqual(expected);
  });
});
