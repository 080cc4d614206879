import { afterEach, describe, expect, it } from "vitest";

import { prepareReference, setPictureRegistry } from "./reference";

describe("prepareReference", () => {
  afterEach(() => setPictureRegistry(null));

  it("reads the bytes as a named file and registers the picture under its asset path", async () => {
    const registered: [string, string][] = [];
    let seen: { name: string; type: string; size: number } | null = null;
    setPictureRegistry({
      loadReferencePicture: async (file) => {
        seen = { name: file.name, type: file.type, size: file.size };
        return {
          id: "r1",
          assetPath: "assets/ref_r1.png",
          bitmap: null,
          bytes: new Uint8Array(2),
          mime: "image/png",
        };
      },
      registerPictureBitmap: (path, entry) => registered.push([path, entry.mime]),
    });
    const r = await prepareReference({
      bytes: new Uint8Array(5),
      name: "cat.jpg",
      mime: "image/jpeg",
    });
    expect(r).toEqual({ id: "r1", assetPath: "assets/ref_r1.png" });
    expect(seen).toEqual({ name: "cat.jpg", type: "image/jpeg", size: 5 });
    expect(registered).toEqual([["assets/ref_r1.png", "image/png"]]);
  });

  it("is null when the picture cannot be read or there is no registry", async () => {
    const input = { bytes: new Uint8Array(1), name: "x.png", mime: "image/png" };
    expect(await prepareReference(input)).toBeNull();
    setPictureRegistry({
      loadReferencePicture: async () => {
        throw new Error("not a picture");
      },
      registerPictureBitmap: () => {},
    });
    expect(await prepareReference(input)).toBeNull();
  });
});
