// Pictures pasted into the editor become reference pictures: from the page's paste event, and on
// the desktop from the system clipboard when Ctrl/Cmd+V finds no copied objects.
import type { DocumentStore } from "../document";
import { addReferenceImage, fitWithin, loadReferencePicture } from "../files";
import { i18n } from "../i18n";

export const PASTED_PICTURE_NAME = "pasted-image.png";

/** Text fields keep their own paste. */
export function isTextEntryTarget(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  const tag = el.tagName.toLowerCase();
  return tag === "input" || tag === "textarea" || tag === "select" || el.isContentEditable === true;
}

/** The first picture a paste carries, or null. */
export function pastedPicture(data: DataTransfer | null): File | null {
  if (!data) return null;
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== "file" || !item.type.startsWith("image/")) continue;
    const file = item.getAsFile();
    if (file) return file;
  }
  for (const file of Array.from(data.files ?? [])) if (file.type.startsWith("image/")) return file;
  return null;
}

export interface PastePictureTarget {
  store: DocumentStore;
  isReadOnly: () => boolean;
  onReadOnlyAttempt: () => void;
  setSelection: (ids: string[]) => void;
  /** The largest size a pasted picture takes at first (the hoop), in millimetres. */
  fitMm: { width: number; height: number };
  onError: (text: string) => void;
}

/** Adds the picture at the origin as one undo step and selects it; answers its id. */
export async function addPastedPicture(file: File, t: PastePictureTarget): Promise<string | null> {
  if (t.isReadOnly()) {
    t.onReadOnlyAttempt();
    return null;
  }
  try {
    const picture = await loadReferencePicture(file);
    const size = fitWithin(
      picture.naturalWidthMm,
      picture.naturalHeightMm,
      t.fitMm.width,
      t.fitMm.height,
    );
    const added = addReferenceImage(t.store, picture, {
      widthMm: size.width,
      heightMm: size.height,
    });
    t.setSelection([added.id]);
    return added.id;
  } catch (e) {
    const detail = e instanceof Error ? e.message : String(e);
    t.onError(i18n.t("toast.fileReadFailed", { name: file.name, detail }));
    return null;
  }
}
