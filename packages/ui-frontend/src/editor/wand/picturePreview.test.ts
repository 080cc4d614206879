import { describe, expect, it } from "vitest";
import type { RefImage } from "../../document/model";
import { pictureAt, pixelAt } from "./picturePreview";

const picture = (id: string, transform: RefImage["transform"], visible = true): RefImage => ({
  id,
  name: id,
  assetPath: `assets/${id}.png`,
  baseWidth: 40,
  baseHeight: 20,
  opacity: 1,
  visible,
  locked: false,
  transform,
});

describe("the picture under a wand click", () => {
  const under = picture("under", [1, 0, 0, 1, -20, -10]);
  const over = picture("over", [2, 0, 0, 2, 0, 0]);
  it.each([
    // World point, pictures, expected picture and fractions from the top-left corner.
    [
      "the top-left corner of a picture centred on the origin",
      { x: -19, y: 9 },
      [under],
      "under",
      1 / 40,
      1 / 20,
    ],
    ["its bottom-right corner", { x: 19.9, y: -9.9 }, [under], "under", 39.9 / 40, 19.9 / 20],
    [
      "the topmost of two, through its scaling",
      { x: 10, y: 10 },
      [under, over],
      "over",
      5 / 40,
      15 / 20,
    ],
    [
      "a hidden picture is passed over",
      { x: 10, y: 5 },
      [under, picture("h", [2, 0, 0, 2, 0, 0], false)],
      "under",
      30 / 40,
      5 / 20,
    ],
    ["outside every picture", { x: 100, y: 0 }, [under, over], null, 0, 0],
  ])("%s", (_, world, pictures, id, u, v) => {
    const hit = pictureAt(pictures, world);
    if (id === null) return expect(hit).toBeNull();
    expect(hit!.picture.id).toBe(id);
    expect(hit!.u).toBeCloseTo(u, 9);
    expect(hit!.v).toBeCloseTo(v, 9);
  });

  it("maps fractions to pixels, the far edge kept inside", () => {
    expect(pixelAt({ width: 4, height: 2 }, 0.99, 0)).toEqual({ x: 3, y: 0 });
    expect(pixelAt({ width: 4, height: 2 }, 1, 1)).toEqual({ x: 3, y: 1 });
  });
});
