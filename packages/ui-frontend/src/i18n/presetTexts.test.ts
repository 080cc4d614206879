// Built-in fabric presets carry their English name and backing note beside keys built from their
// ids. A key missing from the tables shows English in every language (or the raw key where a
// caller passes no fallback), so each key must hold the preset's own text.
import { describe, expect, it } from "vitest";
import { i18n } from "./i18n";
import { FABRIC_PRESETS } from "../settings/fabricPresets";

describe("fabric preset texts", () => {
  it.each(FABRIC_PRESETS.map((p) => [p.id, p] as const))(
    "%s has its name and backing note",
    (_, p) => {
      expect(i18n.t(p.nameKey, { lng: "en" })).toBe(p.name);
      expect(i18n.t(p.assumesKey, { lng: "en" })).toBe(p.assumes);
    },
  );
});
