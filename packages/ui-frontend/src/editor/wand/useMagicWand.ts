// The magic wand in the editor: a canvas click on a reference picture becomes a wand click on
// that picture's own pixels; the bar shows while a click is being digitized.
import { useCallback, useMemo, useRef, useState } from "react";
import { newUuid, type Point } from "../../document/model";
import type { DocumentStore } from "../../document/store";
import type { Platform } from "../../platform/types";
import { pictureAt, picturePixels, pixelAt } from "./picturePreview";
import { loadMagicWandSettings } from "./settings";
import { createMagicWand } from "./wandClick";

export interface MagicWandHookDeps {
  store: DocumentStore;
  platform: Pick<Platform, "autodigitizeTraceMask" | "autodigitizeStitchTypes"> | null;
  isReadOnly: boolean;
  onReadOnly: () => void;
  /** Read at click time: the editor's selection lives outside React. */
  getSelection: () => readonly string[];
  setSelection: (ids: string[]) => void;
  toast: (text: string, level?: "info" | "error") => void;
  t: (key: string, params?: Record<string, unknown>) => string;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function useMagicWand(d: MagicWandHookDeps) {
  const [busy, setBusy] = useState(false);
  const live = useRef(d);
  live.current = d;
  const wand = useMemo(
    () =>
      createMagicWand({
        store: () => live.current.store,
        isReadOnly: () => live.current.isReadOnly,
        onReadOnly: () => live.current.onReadOnly(),
        onTooSmall: () => live.current.toast(live.current.t("wand.tooSmall"), "info"),
        onFailed: (e) =>
          live.current.toast(live.current.t("wand.failed", { detail: errorText(e) }), "error"),
        selection: () => live.current.getSelection(),
        setSelection: (ids) => live.current.setSelection(ids),
        settings: loadMagicWandSettings,
        traceMask: (mask, w, h, params) => {
          const p = live.current.platform;
          if (!p) return Promise.reject(new Error("not available yet: autodigitizeTraceMask"));
          return p.autodigitizeTraceMask(mask, w, h, params);
        },
        classify: (regions, params) => {
          const p = live.current.platform;
          if (!p) return Promise.reject(new Error("not available yet: autodigitizeStitchTypes"));
          return p.autodigitizeStitchTypes(regions, params);
        },
        get regionName() {
          return live.current.t("wand.regionName");
        },
        newId: newUuid,
      }),
    [],
  );

  const onCanvasClick = useCallback(
    async (e: { world: Point; shift: boolean }) => {
      if (wand.isBusy()) return;
      const hit = pictureAt(live.current.store.getSnapshot().refImages, e.world);
      if (!hit) return;
      setBusy(true);
      try {
        const pixels = await picturePixels(hit.picture.assetPath);
        if (!pixels) return;
        const { x, y } = pixelAt(pixels, hit.u, hit.v);
        await wand.onWandClick({ frame: hit.picture, pixels, x, y, additive: e.shift });
      } catch (err) {
        live.current.toast(live.current.t("wand.failed", { detail: errorText(err) }), "error");
      } finally {
        setBusy(false);
      }
    },
    [wand],
  );

  return { busy, onCanvasClick };
}
