// @vitest-environment jsdom
// The Layers and Scene panels speak the interface language: in German no text, label or title
// they show is one of their English table texts.
import { cleanup, render } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DocumentStore } from "../document";
import { designOf, stitchBlock, vectorObject } from "../document/testFixtures";
import { i18n } from "../i18n/i18n";
import { flatTable, STRING_TABLES, type StringTable } from "../i18n/tables";
import { LayersPanel } from "./LayersPanel";
import { ScenePanel } from "./ScenePanel";

const G = "scene-g";
// The folder's members are sewn apart (a, c, b, d), so its header shows as two blocks.
const store = () =>
  new DocumentStore({
    genesis: designOf({
      vectors: ["a", "b", "c"].map((id) => vectorObject(id)),
      blocks: [stitchBlock("d", [0, 0, 0, 1, 1, 0])],
      folders: [{ id: G, parentId: null, children: ["a", "b"] }],
      order: ["a", "c", "b", "d"],
    }),
  });

/** Every English text of the panels' namespaces that German words differently, placeholders as wildcards. */
function englishPatterns(): [string, RegExp][] {
  const de = new Map<string, string>();
  const en = new Map<string, string>();
  for (const ns of ["layers", "scene", "panels"]) {
    for (const [k, v] of flatTable(STRING_TABLES.en[ns] as StringTable, ns)) en.set(k, v);
    for (const [k, v] of flatTable(STRING_TABLES.de[ns] as StringTable, ns)) de.set(k, v);
  }
  const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  return [...en]
    .filter(([key, text]) => de.get(key) !== text)
    .map(([key, text]) => [
      key,
      new RegExp(
        `^${text
          .split(/\{\{\s*\w+\s*\}\}/)
          .map(escape)
          .join(".+")}$`,
      ),
    ]);
}

/** What a person or a screen reader meets: text nodes, labels and titles. */
function shown(root: HTMLElement): string[] {
  const out: string[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode())
    if (n.textContent?.trim()) out.push(n.textContent.trim());
  for (const el of root.querySelectorAll("[aria-label], [title]"))
    for (const a of ["aria-label", "title"]) {
      const v = el.getAttribute(a);
      if (v) out.push(v);
    }
  return out;
}

beforeAll(async () => {
  await i18n.changeLanguage("de");
});
afterAll(async () => {
  cleanup();
  await i18n.changeLanguage("en");
});

describe("panel texts in German", () => {
  const patterns = englishPatterns();
  const english = (root: HTMLElement) =>
    shown(root).filter((s) => patterns.some(([, re]) => re.test(s)));

  it("the Layers panel, with a selection, a split group and the insertion marker, shows no English", () => {
    const s = store();
    const { container } = render(
      <LayersPanel
        store={s}
        selection={["a", "c"]}
        setSelection={() => {}}
        onAddToGroup={() => {}}
        insertSlot={{ dropParentKey: "layers", dropBeforeId: "b" }}
        onSetInsertSlot={() => {}}
      />,
    );
    expect(container.querySelectorAll("[data-group-block]")).toHaveLength(2);
    expect(container.querySelector("[data-insert-marker]")).not.toBeNull();
    expect(english(container)).toEqual([]);
    expect(shown(container)).toContain("Andere Farben ausblenden");
  });

  it.each([
    ["with a selection", ["a"]],
    ["with nothing selected", []],
  ])("the Scene panel %s shows no English", (_name, selection) => {
    const { container } = render(
      <ScenePanel
        store={store()}
        selection={selection}
        setSelection={() => {}}
        onBooleanOp={() => {}}
      />,
    );
    expect(english(container)).toEqual([]);
    expect(shown(container)).toContain("Pfadoperationen");
  });

  it("empty panels say so in German", () => {
    const empty = new DocumentStore({ genesis: designOf({}) });
    const layers = render(<LayersPanel store={empty} selection={[]} setSelection={() => {}} />);
    expect(layers.container.textContent).toContain("Noch keine Ebenen.");
    const scene = render(<ScenePanel store={empty} selection={[]} setSelection={() => {}} />);
    expect(scene.container.textContent).toContain("Noch keine Objekte.");
  });
});
