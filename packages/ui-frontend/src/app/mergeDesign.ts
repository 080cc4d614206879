// Adding a project file's content to the open design as one new scene folder.
import { createAction } from "../document/actions";
import { DEFAULT_DESIGN_TITLE, DocumentStore } from "../document";
import { newUuid, SCENE_ID_PREFIX } from "../document/model";
import {
  copyOut,
  groupCopyName,
  pasteClipboardObjects,
  type PastePlan,
} from "../editing/clipboard";
import { addMissingPaletteColors } from "../files/importPattern";
import type { ReadProjectResult } from "../files";
import { titleFromFileName } from "./openDesign";

/** The store with its undo marks swallowed, for helpers run inside a step already opened. */
export function undoFolded(store: DocumentStore): DocumentStore {
  return new Proxy(store, {
    get(target, key) {
      if (key === "pushUndo") return () => {};
      const v = Reflect.get(target, key, target) as unknown;
      return typeof v === "function" ? v.bind(target) : v;
    },
  });
}

export interface MergeResult {
  /** The new folder, or null when the file held nothing to add. */
  folderId: string | null;
  name: string;
  count: number;
}

/**
 * Adds the state a project file ends in to `store` in one undo step: its objects and blocks keep
 * their places and groups inside one new folder named after the file (else its stored title);
 * colours the palette lacks are added.
 */
export function mergeProjectInto(
  store: DocumentStore,
  read: ReadProjectResult,
  fileName: string,
): MergeResult {
  const source = new DocumentStore({
    genesis: read.genesis,
    initialLog: read.log,
    initialCursor: read.cursor,
  }).getSnapshot();
  const stored = source.title.trim();
  const name =
    titleFromFileName(fileName) ||
    (stored && stored !== DEFAULT_DESIGN_TITLE ? stored : DEFAULT_DESIGN_TITLE);
  const ids = [...source.vectorObjects.map((v) => v.id), ...source.blocks.map((b) => b.id)];
  const objects = copyOut(source, ids);
  if (!objects) return { folderId: null, name, count: 0 };

  const plan: PastePlan = {
    vectors: objects.vectors.map((v) => ({ original: v, id: newUuid(), transform: v.transform })),
    blocks: objects.blocks.map((b) => ({ original: b, id: newUuid(), transform: b.transform })),
    groups: objects.groups,
  };
  const before = new Set(Object.keys(store.getSnapshot().sceneTree.folders));
  store.pushUndo();
  const folded = undoFolded(store);
  const colors = [
    ...source.palette.map((p) => ({ hex: p.hex, name: p.name })),
    ...[...objects.vectors, ...objects.blocks].map((o) => ({ hex: o.color, name: o.color_name })),
  ];
  addMissingPaletteColors(folded, colors);
  const added = pasteClipboardObjects(folded, plan);

  const tree = store.getSnapshot().sceneTree;
  const folderName = groupCopyName(tree, name);
  const folderId = SCENE_ID_PREFIX + newUuid();
  const top = (tree.children[""] ?? []).filter(
    (id) => added.includes(id) || (!before.has(id) && id in tree.folders),
  );
  store.dispatch(
    createAction("scene.create", {
      id: folderId,
      name: folderName,
      parentId: null,
      insertIndex: 0,
    }),
  );
  store.dispatch(createAction("scene.reparent", { ids: top, newParentId: folderId, newIndex: 0 }));
  return { folderId, name, count: added.length };
}
