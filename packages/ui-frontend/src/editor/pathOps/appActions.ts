// The application's side of the path operations: weld distance from the settings, outcomes as
// toasts and the canvas notice, pieces selected afterwards.
import type { DocumentStore } from "../../document";
import { hasCuttable, splitObjectsByPaths, type CutPath } from "./cut";
import {
  booleanOpSelection,
  executeFolderBooleanOp,
  type BooleanOperation,
  type FolderBooleanOperation,
} from "./booleans";
import { DEFAULT_WELD_MM, errorText, type GeometryPlatform } from "./common";
import { divideByDrawing } from "./divide";
import { folderBooleanTarget, isBooleanEligible } from "../commands/operations";

export interface PathOpDeps {
  store: DocumentStore;
  platform: GeometryPlatform | null;
  isReadOnly: () => boolean;
  onReadOnlyAttempt: () => void;
  selection: () => readonly string[];
  setSelection: (ids: string[]) => void;
  weldMm: () => number | undefined;
  toast: (text: string, level?: "info" | "error") => void;
  notice: (title: string, detail: string) => void;
  t: (key: string, params?: Record<string, unknown>) => string;
}

export function pathOpActions(d: PathOpDeps) {
  const guard = (): GeometryPlatform | null => {
    if (d.isReadOnly()) {
      d.onReadOnlyAttempt();
      return null;
    }
    return d.platform;
  };
  const weld = () => {
    const w = d.weldMm();
    return w !== undefined && Number.isFinite(w) && w >= 0 && w <= 5 ? w : DEFAULT_WELD_MM;
  };
  const booleanCtx = (platform: GeometryPlatform) => ({
    store: d.store,
    platform,
    weldMm: weld(),
    isReadOnly: d.isReadOnly,
    onError: (op: string, e: unknown) =>
      d.toast(d.t("app.booleanFailed", { op, detail: errorText(e) }), "error"),
    onEmpty: () => d.toast(d.t("app.booleanEmpty"), "info"),
  });
  const actions = {
    async executeBooleanOp(op: BooleanOperation): Promise<boolean> {
      const platform = guard();
      if (!platform) return false;
      const done = await booleanOpSelection(booleanCtx(platform), d.selection(), op);
      // Consumed objects leave the selection; the first result kept the first object's id.
      if (done) {
        const s = d.store.getSnapshot();
        const live = new Set(s.vectorObjects.map((o) => o.id));
        const sel = d.selection();
        const kept = sel.filter((id) => live.has(id) || !!s.sceneTree.folders[id]);
        if (kept.length !== sel.length) d.setSelection(kept);
      }
      return done;
    },
    executeFolderBooleanOp(op: FolderBooleanOperation): Promise<boolean> {
      const platform = guard();
      const folder = d.selection().find((id) => !!d.store.getSnapshot().sceneTree.folders[id]);
      if (!platform || !folder) return Promise.resolve(false);
      return executeFolderBooleanOp(booleanCtx(platform), folder, op);
    },
    async executeDivideByDrawing(): Promise<void> {
      const platform = guard();
      if (!platform) return;
      const ids = await divideByDrawing(
        {
          store: d.store,
          platform,
          isReadOnly: d.isReadOnly,
          onError: (e) => d.toast(d.t("app.divideFailed", { detail: errorText(e) }), "error"),
          onNoDivide: () => d.toast(d.t("app.divideNoDivide"), "info"),
        },
        d.selection(),
      );
      if (ids.length) d.setSelection(ids);
    },
    /**
     * The scene panel's path-operation footer: a folder holding two or more closed outlines
     * combines its contents (subtract needs two objects, so it stays off there); otherwise
     * the selected objects are combined.
     */
    sceneFooter() {
      const state = d.store.getSnapshot();
      const sel = new Set(d.selection());
      const folder = folderBooleanTarget(state, sel);
      const eligible = !folder && isBooleanEligible(state, sel, d.isReadOnly());
      return {
        booleanMultiOpEnabled: (!!folder && !d.isReadOnly()) || (eligible && sel.size >= 2),
        booleanOpEnabled: eligible && sel.size === 2,
        onBooleanOp: (op: BooleanOperation) => {
          if (folder && op !== "difference") void actions.executeFolderBooleanOp(op);
          else void actions.executeBooleanOp(op);
        },
      };
    },
    /** A knife line or lasso from the cutter tool. */
    async cut(path: CutPath, keepInside: boolean): Promise<void> {
      const platform = guard();
      if (!platform) return;
      if (!hasCuttable(d.store.getSnapshot(), d.selection())) {
        d.notice(d.t("app.cutSelectFirst"), d.t("app.cutSelectFirstArmedDetail"));
        return;
      }
      const ids = await splitObjectsByPaths(
        {
          store: d.store,
          platform,
          isReadOnly: d.isReadOnly,
          onError: (e) => d.toast(d.t("app.cutFailed", { detail: errorText(e) }), "error"),
          onNoCut: () => d.toast(d.t("app.cutNoDivide"), "info"),
        },
        d.selection(),
        path,
        { keepInside },
      );
      if (ids.length) d.setSelection(ids);
    },
  };
  return actions;
}
