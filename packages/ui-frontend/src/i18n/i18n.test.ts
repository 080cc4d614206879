import i18next from "i18next";
import { describe, expect, it } from "vitest";
import { configureTranslations, i18n, syncDocumentLanguage } from "./i18n";
import { LANGUAGES } from "./languages";
import { flatTable, STRING_TABLES, type StringTable } from "./tables";
import { applyTabletStrings, tabletBaseKey } from "./tabletStrings";
import { touchOptions } from "./useAppTranslation";

const flat = (table: StringTable) => flatTable(table);

const placeholders = (text: string) =>
  [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort();

function fresh() {
  return configureTranslations(i18next.createInstance());
}

describe("string tables", () => {
  const english = flat(STRING_TABLES.en);

  it.each(LANGUAGES.map((l) => l.code))(
    "%s has exactly the English keys and placeholders, none empty",
    (code) => {
      const table = flat(STRING_TABLES[code as keyof typeof STRING_TABLES]);
      expect([...table.keys()].sort()).toEqual([...english.keys()].sort());
      for (const [key, text] of table) {
        expect(text.trim(), key).not.toBe("");
        expect(placeholders(text), key).toEqual(placeholders(english.get(key)!));
      }
    },
  );

  // Texts a language may keep word for word: brands, paper and file names, units, keys and stitch
  // names every language uses as they are, then the words each language shares with English.
  const sameEverywhere =
    "OK|A4|Esc|Enter|Backspace|Zoom|Zoom 3×|Zoom 6×|Auto|Tatami|Seigaiha|Redwork|Melco|Janome|Pfaff / Husqvarna Viking|Barudan|Singer / Compucon|{{speed}}/s|{{weight}} wt|{{weight}} wt, {{width}} mm|{{label}} ({{step}} mm)".split(
      "|",
    );
  const sameIn: Record<string, string> = {
    de: "App|Chat|Chevron|Cloud|Denim|Design|Diagonal|Editor|Ellipse|Format|Lasso|Name|Pause|Polygon|Radial|Relief|Ring|Satin|Segment|Standard|Text|Transparent|US Letter",
    es: "Chat|Color|Color {{n}}|Manual|Simple|{{count}} color|Denim|Diagonal|Editor|Error|No|Personal|Pixel art|Radial|Total|Triple|Vector|Zigzag",
    fr: "Angle|Angle (°)|Appliqué|Chevron|Cloud|Code|Compensation|Contour|Cutter|Denim|Direction|Documentation|Double|Ellipse|Exact|Format|Image|Intersection|Lasso|Machine|Menu|Mini-satin|Mode|Modes|Motif|Motifs|Notifications|Page|Page {{n}} / {{total}}|Pause|Pixel art|Portrait (9:16)|Radial|Rectangle|Relief|Rotation|Satin|Segment|{{count}} segment|{{count}} segments|Simple|Standard|Total|Transparent|Triangle|Triple|Type|Union|Verdict|Zigzag",
    it: "App|Area|Backspace|Chat|Chevron|Cloud|Denim|Editor|File|Home|Menu|No|Offset|Pixel art|Satin|Standard|Stipple|Zigzag",
    ja: "",
    "pt-BR":
      "Chat|Chevron|Diagonal|Editor|{{count}} item|Manual|Menu|Pixel art|Radial|Total|Widescreen (16:9)",
    "zh-Hans": "",
    "zh-Hant": "",
  };

  it.each(LANGUAGES.map((l) => l.code).filter((c) => c !== "en"))(
    "%s leaves no phrase in English",
    (code) => {
      const table = flat(STRING_TABLES[code as keyof typeof STRING_TABLES]);
      const allowed = new Set(
        [...sameEverywhere, ...(sameIn[code] ?? "").split("|")].map((s) => s.toLowerCase()),
      );
      const left = [...english].filter(([key, text]) => {
        // Texts of placeholders and signs alone ("#", "~{{size}}") have nothing to translate.
        if (!/\p{L}/u.test(text.replace(/\{\{\s*\w+\s*\}\}/g, ""))) return false;
        return table.get(key) === text && !allowed.has(text.toLowerCase());
      });
      expect(left.map(([key]) => key)).toEqual([]);
    },
  );

  it("holds the quoted English texts", () => {
    expect(i18n.t("common.saving")).toBe("Saving…");
    expect(i18n.t("errors.deleteDesignFailed", { detail: "gone" })).toBe(
      "Couldn't delete design: gone",
    );
    expect(i18n.t("toast.refImageUnsupported", { type: "<tiff>" })).toBe(
      "Unsupported image type (<tiff>). Use PNG, JPEG, WebP, GIF, BMP, or SVG.",
    );
  });
});

describe("translation set-up", () => {
  it("picks plural forms by count, also for the many form of exact millions", async () => {
    const t = fresh();
    expect(t.t("app.shapesTooSmallToStitch", { count: 1 })).toBe("1 shape is too small to stitch.");
    expect(t.t("app.shapesTooSmallToStitch", { count: 3 })).toBe(
      "3 shapes are too small to stitch.",
    );
    for (const code of ["fr", "es", "it", "pt-BR"]) {
      await t.changeLanguage(code);
      const other = flat(STRING_TABLES[code as "fr"]).get("app.shapesTooSmallToStitch_other")!;
      expect(t.t("app.shapesTooSmallToStitch", { count: 1_000_000 }), code).toBe(
        other.replace("{{count}}", "1000000"),
      );
    }
  });

  it("falls back to English for missing or empty texts and to the key when nothing exists", async () => {
    const t = fresh();
    t.addResource("de", "translation", "common.save", "");
    await t.changeLanguage("de");
    expect(t.t("common.save")).toBe("Save");
    expect(t.t("common.nope")).toBe("common.nope");
  });

  it("keeps the document's lang attribute on the resolved language", async () => {
    const t = fresh();
    const doc = { documentElement: { lang: "" } } as unknown as Document;
    const stop = syncDocumentLanguage(t, doc);
    expect(doc.documentElement.lang).toBe("en");
    await t.changeLanguage("zh-Hant");
    expect(doc.documentElement.lang).toBe("zh-Hant");
    stop();
    await t.changeLanguage("ja");
    expect(doc.documentElement.lang).toBe("zh-Hant");
  });

  it("uses a key's touch text on the touch form factor only", () => {
    const t = fresh();
    t.addResource("en", "translation", "x.hint", "Click");
    t.addResource("en", "translation", "x.hint_touch", "Tap");
    expect(t.t("x.hint", touchOptions(undefined, true))).toBe("Tap");
    expect(t.t("x.hint", touchOptions(undefined, false))).toBe("Click");
    expect(t.t("common.save", touchOptions({}, true))).toBe("Save");
  });
});

describe("tablet strings", () => {
  it.each([
    ["save_ipad", "save"],
    ["a.items_ipad_one", "a.items_one"],
    ["a.items_ipad_other", "a.items_other"],
    ["a._ipad", null],
    ["_ipad_one", null],
    ["a.save", null],
    ["a.ipad", null],
  ])("%s replaces %s", (key, base) => {
    expect(tabletBaseKey(key)).toBe(base);
  });

  it("replaces the general texts in every language, keeping plural suffixes and the many form in step", async () => {
    const t = fresh();
    t.addResource("en", "translation", "layers.save_ipad", "Tap to save");
    t.addResource("en", "translation", "layers._ipad", "nothing");
    t.addResource("fr", "translation", "layers.items_one", "{{count}} élément");
    t.addResource("fr", "translation", "layers.items_other", "{{count}} éléments");
    t.addResource("fr", "translation", "layers.items_ipad_other", "{{count}} éléments (iPad)");
    applyTabletStrings(t);
    expect(t.t("layers.save")).toBe("Tap to save");
    expect(t.exists("layers.")).toBe(false);
    await t.changeLanguage("fr");
    expect(t.t("layers.items", { count: 2 })).toBe("2 éléments (iPad)");
    expect(t.t("layers.items", { count: 1_000_000 })).toBe("1000000 éléments (iPad)");
    expect(t.t("layers.items", { count: 1 })).toBe("1 élément");
  });
});
