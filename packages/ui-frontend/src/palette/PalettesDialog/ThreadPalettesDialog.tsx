import { useEffect, useId, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { DocumentStore } from "../../document/store";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { Modal } from "../../ui/dialogs/Modal";
import {
  addPaletteColor,
  mapPaletteToOwnedThreads,
  type PaletteEditContext,
  removePaletteColor,
  setPaletteColorWeight,
  updatePaletteColor,
} from "../commands";
import type { OwnedThread } from "../matching/apply";
import { ColorPickerDialog, NEW_COLOUR, type ColorPickerResult } from "../picker/ColorPickerDialog";
import { loadThreadCatalogIndex, type ThreadChartIndexEntry } from "../threads/catalog";
import { threadWeightOf, weightOptions } from "../threads/weights";
import {
  applyPalettePreset,
  BUILTIN_PALETTES,
  loadOwnedThreads,
  newPresetId,
  type PalettePreset,
  parsePalettePreset,
  presetProblemText,
} from "./presets";

export type PalettesTab = "current" | "preset" | "threads";

export interface ThreadPalettesDialogProps {
  isOpen: boolean;
  onClose: () => void;
  store: DocumentStore;
  isReadOnly: () => boolean;
  onReadOnlyAttempt: () => void;
  customPalettes: readonly PalettePreset[];
  onSavePreset: (preset: PalettePreset) => Promise<void> | void;
  onDeletePreset: (id: string) => Promise<void> | void;
  onExportPreset: (preset: PalettePreset) => Promise<void> | void;
  onImportPreset: (preset: PalettePreset) => Promise<void> | void;
  preferredThreadCharts: readonly string[];
  onSetOwnedCharts: (files: string[]) => Promise<void> | void;
  /** Shows an error notice. */
  onError?: (text: string) => void;
  onFirstStyleChanged?: () => void;
  initialTab?: PalettesTab;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The owned thread charts chooser: one check per chart of the index. */
export function ThreadChartPicker(p: {
  value: readonly string[];
  onChange: (files: string[]) => void;
}) {
  const { t } = useAppTranslation();
  const [index, setIndex] = useState<ThreadChartIndexEntry[] | null>(null);
  useEffect(() => {
    let live = true;
    loadThreadCatalogIndex().then(
      (i) => live && setIndex(i),
      () => live && setIndex([]),
    );
    return () => {
      live = false;
    };
  }, []);
  if (index === null) return <p role="status">{t("dialogs.colorPickerLoading")}</p>;
  const owned = new Set(p.value);
  return (
    <div
      data-testid="thread-chart-picker"
      style={{ display: "flex", flexDirection: "column", gap: 4 }}
    >
      <p style={{ fontSize: 12, opacity: 0.75 }}>{t("dialogs.palettesChartsHint")}</p>
      {index.map((c) => (
        <label key={c.file} style={{ display: "flex", gap: 6, alignItems: "center" }}>
          <input
            type="checkbox"
            checked={owned.has(c.file)}
            onChange={(e) =>
              p.onChange(
                e.target.checked ? [...p.value, c.file] : p.value.filter((f) => f !== c.file),
              )
            }
          />
          {`${c.brand} ${c.chart}`}
          <span style={{ opacity: 0.6, fontSize: 12 }}>
            {t("dialogs.palettesColorCount", { count: c.color_count })}
          </span>
        </label>
      ))}
    </div>
  );
}

type PickerState =
  { mode: "add"; n: number } | { mode: "edit"; id: string; focusThreads: boolean } | null;

export function ThreadPalettesDialog(p: ThreadPalettesDialogProps) {
  const { t } = useAppTranslation();
  const titleId = useId();
  const state = useSyncExternalStore(
    (cb) => p.store.subscribe(() => cb()),
    () => p.store.getSnapshot(),
  );
  const [tab, setTab] = useState<PalettesTab>(p.initialTab ?? "current");
  const [owned, setOwned] = useState<OwnedThread[]>([]);
  const [injective, setInjective] = useState(false);
  const [picker, setPicker] = useState<PickerState>(null);
  const [confirming, setConfirming] = useState<{
    title: string;
    body: string;
    run: () => void;
  } | null>(null);
  const [savingName, setSavingName] = useState<string | null>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const readOnly = p.isReadOnly();
  const ctx: PaletteEditContext = useMemo(
    () => ({ store: p.store, isReadOnly: p.isReadOnly, onReadOnlyAttempt: p.onReadOnlyAttempt }),
    [p.store, p.isReadOnly, p.onReadOnlyAttempt],
  );

  useEffect(() => {
    if (p.isOpen) setTab(p.initialTab ?? "current");
  }, [p.isOpen, p.initialTab]);

  const chartsKey = p.preferredThreadCharts.join("|");
  useEffect(() => {
    if (!p.isOpen) return;
    let live = true;
    loadOwnedThreads(p.preferredThreadCharts).then(
      (threads) => live && setOwned(threads),
      () => live && setOwned([]),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.isOpen, chartsKey]);

  /** Runs a settings write; a failure becomes an error notice from the key's text. */
  const report = async (key: string, work: () => Promise<void> | void) => {
    try {
      await work();
    } catch (e) {
      p.onError?.(t(key, { detail: errorText(e) }));
    }
  };

  const palette = state.palette;
  const matchReason = readOnly
    ? null
    : owned.length === 0
      ? t("dialogs.palettesNoOwned")
      : injective && palette.length > owned.length
        ? t("dialogs.palettesTooFewThreads", { colors: palette.length, threads: owned.length })
        : null;

  const onPicked = (r: ColorPickerResult) => {
    if (!picker) return;
    if (picker.mode === "add") {
      addPaletteColor(ctx, {
        hex: r.hex,
        name: r.name || `Color ${picker.n}`,
        weight: r.weight,
        thread: r.thread,
      });
    } else if (
      updatePaletteColor(ctx, picker.id, {
        hex: r.hex,
        name: r.name,
        weight: r.weight,
        thread: r.thread,
      })
    ) {
      p.onFirstStyleChanged?.();
    }
    setPicker(null);
  };
  const editing = picker?.mode === "edit" ? palette.find((c) => c.id === picker.id) : undefined;

  const presetCard = (preset: PalettePreset, own: boolean) => (
    <div
      key={preset.id}
      data-testid={`preset-${preset.id}`}
      style={{
        border: "1px solid var(--panel-border)",
        borderRadius: 8,
        padding: 8,
        minWidth: 200,
      }}
    >
      <strong>{preset.name}</strong>
      <div style={{ fontSize: 12, opacity: 0.7 }}>
        {t("dialogs.palettesColorCount", { count: preset.colors.length })}
      </div>
      <div style={{ display: "flex", margin: "6px 0" }}>
        {preset.colors.slice(0, 12).map((c, i) => (
          <span
            key={i}
            title={`${c.name} (${c.hex})`}
            style={{ flex: 1, minWidth: 8, height: 28, background: c.hex }}
          />
        ))}
        {preset.colors.length > 12 ? (
          <span style={{ fontSize: 12 }}>{`+${preset.colors.length - 12}`}</span>
        ) : null}
      </div>
      <div style={{ display: "flex", gap: 4 }}>
        <button
          type="button"
          className="btn"
          disabled={readOnly}
          title={t("dialogs.palettesApplyTip")}
          onClick={() => applyPalettePreset(ctx, preset)}
        >
          {t("dialogs.palettesApply")}
        </button>
        <button
          type="button"
          className="btn"
          title={t("dialogs.palettesExportTip")}
          onClick={() =>
            report("dialogs.threadsPalettesExportFailed", () => p.onExportPreset(preset))
          }
        >
          {t("dialogs.palettesExport")}
        </button>
        {own ? (
          <button
            type="button"
            className="btn"
            title={t("dialogs.palettesDeletePreset", { name: preset.name })}
            aria-label={t("dialogs.palettesDeletePreset", { name: preset.name })}
            onClick={() =>
              setConfirming({
                title: t("dialogs.palettesDeleteTitle"),
                body: t("dialogs.palettesDeletePresetBody", { name: preset.name }),
                run: () =>
                  void report("dialogs.threadsPalettesDeletePresetFailed", () =>
                    p.onDeletePreset(preset.id),
                  ),
              })
            }
          >
            ×
          </button>
        ) : null}
      </div>
    </div>
  );

  return (
    <>
      <Modal
        isOpen={p.isOpen && picker === null}
        onClose={p.onClose}
        labelledBy={titleId}
        surfaceStyle={{
          width: 760,
          maxWidth: "100%",
          maxHeight: "calc(100vh - 64px)",
          display: "flex",
          flexDirection: "column",
        }}
      >
        <div
          className="dialog"
          style={{ display: "flex", flexDirection: "column", minHeight: 0, gap: 8 }}
        >
          <h2 id={titleId}>{t("dialogs.palettesTitle")}</h2>
          <div style={{ display: "flex", gap: 12, minHeight: 0, flex: 1 }}>
            <div
              role="tablist"
              aria-orientation="vertical"
              style={{ width: 160, flex: "none", display: "flex", flexDirection: "column", gap: 4 }}
            >
              {(["current", "preset", "threads"] as const).map((k) => (
                <button
                  key={k}
                  type="button"
                  role="tab"
                  aria-selected={tab === k}
                  className="btn"
                  onClick={() => setTab(k)}
                >
                  {t(`dialogs.palettesTab_${k}`)}
                </button>
              ))}
            </div>
            <div role="tabpanel" style={{ flex: 1, minWidth: 0, overflowY: "auto" }}>
              {tab === "current" ? (
                <div>
                  <div
                    style={{
                      display: "flex",
                      justifyContent: "space-between",
                      alignItems: "center",
                    }}
                  >
                    <h3>{t("dialogs.palettesCurrent", { count: palette.length })}</h3>
                    <button
                      type="button"
                      className="btn"
                      onClick={() =>
                        readOnly
                          ? p.onReadOnlyAttempt()
                          : setPicker({ mode: "add", n: palette.length + 1 })
                      }
                    >
                      {t("dialogs.palettesAddColor")}
                    </button>
                  </div>
                  {palette.length === 0 ? <p>{t("dialogs.palettesEmpty")}</p> : null}
                  <div
                    style={{
                      display: "grid",
                      gridTemplateColumns: "repeat(auto-fill, minmax(124px, 1fr))",
                      gap: 8,
                    }}
                  >
                    {palette.map((c) => {
                      const mapping = state.catalogMappings.get(c.id);
                      const own = threadWeightOf(c);
                      return (
                        <div
                          key={c.id}
                          data-testid={`palette-card-${c.id}`}
                          style={{
                            border: `1px solid ${state.activePaletteColorId === c.id ? "var(--accent-bg)" : "var(--panel-border)"}`,
                            borderRadius: 8,
                            padding: 6,
                            display: "flex",
                            flexDirection: "column",
                            gap: 4,
                          }}
                        >
                          <button
                            type="button"
                            disabled={readOnly}
                            title={readOnly ? c.hex : t("dialogs.colorPickerEditTitle")}
                            aria-label={t("dialogs.palettesEditHex", { name: c.name })}
                            onClick={() =>
                              setPicker({ mode: "edit", id: c.id, focusThreads: false })
                            }
                            style={{
                              height: 48,
                              background: c.hex,
                              border: "1px solid var(--panel-border)",
                              borderRadius: 6,
                            }}
                          />
                          <span
                            style={{
                              overflow: "hidden",
                              textOverflow: "ellipsis",
                              whiteSpace: "nowrap",
                            }}
                          >
                            {c.name}
                          </span>
                          <span style={{ fontFamily: "monospace", fontSize: 12 }}>{c.hex}</span>
                          <select
                            disabled={readOnly}
                            aria-label={t("dialogs.palettesWeightLabel", { name: c.name })}
                            title={t("dialogs.palettesWeightTip")}
                            value={own}
                            onChange={(e) =>
                              setPaletteColorWeight(ctx, c.id, Number(e.target.value))
                            }
                          >
                            {weightOptions(own).map((w) => (
                              <option key={w} value={w}>
                                {t("dialogs.colorPickerWeightText", { weight: w })}
                              </option>
                            ))}
                          </select>
                          {mapping ? (
                            <span
                              style={{ fontSize: 12 }}
                              title={`${mapping.brand} ${mapping.chart} ${mapping.code} · ${mapping.name}`}
                            >{`${mapping.brand.slice(0, 1)}·${mapping.code}`}</span>
                          ) : null}
                          <div style={{ display: "flex", gap: 4 }}>
                            <button
                              type="button"
                              className="btn"
                              disabled={readOnly}
                              title={t("dialogs.palettesMatchTip")}
                              onClick={() =>
                                setPicker({ mode: "edit", id: c.id, focusThreads: true })
                              }
                            >
                              {t(mapping ? "dialogs.palettesRematch" : "dialogs.palettesMatch")}
                            </button>
                            {!readOnly && palette.length > 1 ? (
                              <button
                                type="button"
                                className="btn"
                                title={t("dialogs.palettesDeleteColor")}
                                aria-label={t("dialogs.palettesDeleteNamed", { name: c.name })}
                                onClick={() =>
                                  setConfirming({
                                    title: t("dialogs.palettesDeleteTitle"),
                                    body: t("dialogs.palettesDeleteColorBody", { name: c.name }),
                                    run: () => removePaletteColor(ctx, c.id),
                                  })
                                }
                              >
                                ×
                              </button>
                            ) : null}
                          </div>
                        </div>
                      );
                    })}
                  </div>
                  <div
                    style={{
                      display: "flex",
                      gap: 8,
                      alignItems: "center",
                      marginTop: 12,
                      flexWrap: "wrap",
                    }}
                  >
                    <button
                      type="button"
                      className="btn"
                      disabled={readOnly || palette.length === 0 || matchReason !== null}
                      title={matchReason ?? t("dialogs.palettesAutoMatchTip")}
                      onClick={() =>
                        mapPaletteToOwnedThreads(ctx, { ownedThreads: owned, injective })
                      }
                    >
                      {t("dialogs.palettesAutoMatch")}
                    </button>
                    {matchReason ? (
                      <span title={matchReason} aria-label={matchReason} className="hint-badge">
                        ?
                      </span>
                    ) : null}
                    <label>
                      <input
                        type="checkbox"
                        checked={injective}
                        disabled={readOnly || owned.length === 0}
                        onChange={(e) => setInjective(e.target.checked)}
                      />
                      {t("dialogs.palettesInjective")}
                    </label>
                    <button
                      type="button"
                      className="btn"
                      disabled={readOnly || palette.length === 0}
                      title={t("dialogs.palettesSavePresetTip")}
                      onClick={() =>
                        setSavingName(
                          t("dialogs.palettesPresetDefaultName", { count: palette.length }),
                        )
                      }
                    >
                      {t("dialogs.palettesSavePreset")}
                    </button>
                  </div>
                </div>
              ) : tab === "preset" ? (
                <div>
                  <h3>{t("dialogs.palettesBuiltIn")}</h3>
                  <div
                    style={{
                      display: "grid",
                      gridTemplateColumns: "repeat(auto-fill, minmax(200px, 1fr))",
                      gap: 8,
                    }}
                  >
                    {BUILTIN_PALETTES.map((b) => presetCard(b, false))}
                  </div>
                  <div
                    style={{
                      display: "flex",
                      justifyContent: "space-between",
                      alignItems: "center",
                    }}
                  >
                    <h3>{t("dialogs.palettesYours")}</h3>
                    <button
                      type="button"
                      className="btn"
                      title={t("dialogs.palettesImportTip")}
                      onClick={() => fileRef.current?.click()}
                    >
                      {t("dialogs.palettesImport")}
                    </button>
                    <input
                      ref={fileRef}
                      type="file"
                      accept="application/json,.json"
                      data-testid="preset-import"
                      style={{ display: "none" }}
                      onChange={async (e) => {
                        const input = e.currentTarget;
                        const file = input.files?.[0];
                        input.value = "";
                        if (!file) return;
                        await report("dialogs.threadsPalettesImportFailed", async () => {
                          const parsed = parsePalettePreset(await file.text());
                          if (!parsed.ok) throw new Error(presetProblemText(parsed.error, t));
                          await p.onImportPreset({
                            id: newPresetId(),
                            name: parsed.name,
                            colors: parsed.colors,
                          });
                        });
                      }}
                    />
                  </div>
                  {p.customPalettes.length === 0 ? (
                    <p>{t("dialogs.palettesNoSaved")}</p>
                  ) : (
                    <div
                      style={{
                        display: "grid",
                        gridTemplateColumns: "repeat(auto-fill, minmax(200px, 1fr))",
                        gap: 8,
                      }}
                    >
                      {p.customPalettes.map((c) => presetCard(c, true))}
                    </div>
                  )}
                </div>
              ) : (
                <ThreadChartPicker
                  value={p.preferredThreadCharts}
                  onChange={(files) =>
                    void report("dialogs.threadsPalettesChartsFailed", () =>
                      p.onSetOwnedCharts(files),
                    )
                  }
                />
              )}
            </div>
          </div>
          <div className="dialog__actions">
            <button type="button" className="btn" onClick={p.onClose}>
              {t("common.close")}
            </button>
          </div>
        </div>
      </Modal>

      <Modal
        isOpen={p.isOpen && confirming !== null}
        onClose={() => setConfirming(null)}
        ariaLabel={confirming?.title}
        surfaceStyle={{ width: 360 }}
      >
        <div className="dialog">
          <h2>{confirming?.title}</h2>
          <p>{confirming?.body}</p>
          <div className="dialog__actions">
            <button type="button" className="btn" onClick={() => setConfirming(null)}>
              {t("common.cancel")}
            </button>
            <button
              type="button"
              className="btn btn--danger"
              onClick={() => {
                confirming?.run();
                setConfirming(null);
              }}
            >
              {t("common.delete")}
            </button>
          </div>
        </div>
      </Modal>

      <Modal
        isOpen={p.isOpen && savingName !== null}
        onClose={() => setSavingName(null)}
        ariaLabel={t("dialogs.palettesSavePresetTitle")}
        surfaceStyle={{ width: 360 }}
      >
        <div className="dialog">
          <h2>{t("dialogs.palettesSavePresetTitle")}</h2>
          <label style={{ display: "flex", flexDirection: "column" }}>
            {t("dialogs.palettesPresetName")}
            <input
              maxLength={80}
              value={savingName ?? ""}
              onChange={(e) => setSavingName(e.target.value)}
              onKeyDown={(e) => e.key === "Enter" && savePreset()}
            />
          </label>
          <div className="dialog__actions">
            <button type="button" className="btn" onClick={() => setSavingName(null)}>
              {t("common.cancel")}
            </button>
            <button
              type="button"
              className="btn btn--primary"
              disabled={!savingName?.trim()}
              onClick={savePreset}
            >
              {t("common.save")}
            </button>
          </div>
        </div>
      </Modal>

      {picker ? (
        <ColorPickerDialog
          isOpen
          mode={picker.mode}
          initialHex={editing?.hex ?? NEW_COLOUR}
          initialName={editing?.name ?? `Color ${picker.mode === "add" ? picker.n : ""}`}
          initialWeight={editing?.weight ?? null}
          initialThread={editing ? (state.catalogMappings.get(editing.id) ?? null) : null}
          paletteColors={palette}
          preferredThreadCharts={p.preferredThreadCharts}
          focusThreads={picker.mode === "edit" && picker.focusThreads}
          onCancel={() => setPicker(null)}
          onConfirm={onPicked}
        />
      ) : null}
    </>
  );

  function savePreset() {
    const name = savingName?.trim();
    if (!name) return;
    const preset: PalettePreset = {
      id: newPresetId(),
      name,
      colors: palette.map((c) => ({ hex: c.hex, name: c.name })),
    };
    setSavingName(null);
    void report("dialogs.threadsPalettesSavePresetFailed", () => p.onSavePreset(preset));
  }
}
