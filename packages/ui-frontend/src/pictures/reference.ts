// Agents hand in a picture as bytes: it is read as a reference picture and registered under its
// asset path. The picture registry is reached through this small interface until the project
// files' registry is wired in at start-up.

export interface LoadedReference {
  id: string;
  assetPath: string;
  bitmap: unknown;
  bytes: Uint8Array;
  mime: string;
}

export interface PictureRegistry {
  loadReferencePicture(file: File): Promise<LoadedReference>;
  registerPictureBitmap(
    assetPath: string,
    entry: { bitmap: unknown; bytes: Uint8Array; mime: string },
  ): void;
}

let registry: PictureRegistry | null = null;

export function setPictureRegistry(r: PictureRegistry | null): void {
  registry = r;
}

/** {id, assetPath} of the registered picture, or null when it cannot be read or registered. */
export async function prepareReference(input: {
  bytes: Uint8Array;
  name: string;
  mime: string;
}): Promise<{ id: string; assetPath: string } | null> {
  if (!registry) return null;
  try {
    const file = new File([input.bytes as Uint8Array<ArrayBuffer>], input.name, {
      type: input.mime,
    });
    const picture = await registry.loadReferencePicture(file);
    registry.registerPictureBitmap(picture.assetPath, {
      bitmap: picture.bitmap,
      bytes: picture.bytes,
      mime: picture.mime,
    });
    return { id: picture.id, assetPath: picture.assetPath };
  } catch {
    return null;
  }
}
