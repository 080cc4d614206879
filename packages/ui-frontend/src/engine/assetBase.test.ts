import { describe, expect, it } from "vitest";
import { staticAssetUrl } from "./assetBase";

describe("staticAssetUrl", () => {
  it.each([
    ["http://h/design/new", "/", "http://h/engine/e.mjs"],
    ["http://h/design/cloud/x", "/", "http://h/engine/e.mjs"],
    ["http://h/", "/", "http://h/engine/e.mjs"],
    // Relative builds (the test pages) keep their files beside the page.
    ["http://h/pages/a.html", "./", "http://h/pages/engine/e.mjs"],
  ])("%s with base %s loads %s", (page, base, want) => {
    expect(staticAssetUrl("engine/e.mjs", page, base)).toBe(want);
  });
});
