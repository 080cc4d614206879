import { useEffect, useId, useMemo, useRef, useState } from "react";
import { HexColorPicker } from "react-colorful";
import type { PaletteEntry, ThreadMapping } from "../../document/model";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { Modal } from "../../ui/dialogs/Modal";
import { MATCH_GRADE_KEYS, matchGrade } from "../matching/oklab";
import {
  loadThreadCatalogIndex,
  loadThreadChart,
  type ThreadChartIndexEntry,
} from "../threads/catalog";
import { DEFAULT_THREAD_WEIGHT, isValidThreadWeight, weightOptions } from "../threads/weights";
import { fieldsToHex, hexToFields, normalizeHex } from "./colorMath";
import { pickScreenColor } from "./eyedropper";
import {
  type ChartChoice,
  chartFilesOf,
  chartOptionLabel,
  defaultChartChoice,
  isLinkedRow,
  listRows,
  rowMapping,
  splitCharts,
  type ThreadRow,
  threadRows,
} from "./threadList";
import { ThreadSwatchPreview } from "./ThreadSwatchPreview";

export interface ColorPickerResult {
  hex: string;
  name: string;
  weight: number;
  thread: ThreadMapping | null;
}

export interface ColorPickerDialogProps {
  isOpen: boolean;
  mode: "add" | "edit";
  initialHex: string;
  initialName: string;
  initialWeight?: number | null;
  initialThread?: ThreadMapping | null;
  paletteColors: readonly PaletteEntry[];
  preferredThreadCharts: readonly string[];
  showWeight?: boolean;
  focusThreads?: boolean;
  onCancel: () => void;
  onConfirm: (result: ColorPickerResult) => void;
}

export function ColorPickerDialog(p: ColorPickerDialogProps) {
  const titleId = useId();
  const [picking, setPicking] = useState(false);
  return (
    <Modal
      isOpen={p.isOpen}
      onClose={p.onCancel}
      labelledBy={titleId}
      closeOnEscape={!picking}
      backdropStyle={picking ? { visibility: "hidden" } : undefined}
      surfaceStyle={{
        width: "min(1000px, calc(100vw - 32px))",
        // A fixed height: a centred dialog that grew would move the rows under the pointer.
        height: "min(640px, calc(100vh - 64px))",
        display: "flex",
        flexDirection: "column",
      }}
    >
      {p.isOpen ? (
        <PickerBody {...p} titleId={titleId} picking={picking} setPicking={setPicking} />
      ) : null}
    </Modal>
  );
}

// fixed-colour: a colour being added starts mid grey
export const NEW_COLOUR = "#888888";
const PAGE = 250;
const ALL_OWNED = "__all__";

function PickerBody(
  p: ColorPickerDialogProps & {
    titleId: string;
    picking: boolean;
    setPicking: (v: boolean) => void;
  },
) {
  const { picking, setPicking } = p;
  const { t } = useAppTranslation();
  const showWeight = p.showWeight ?? true;
  const start = normalizeHex(p.initialHex) ?? NEW_COLOUR;
  const [current, setCurrent] = useState(start);
  const [yours, setYours] = useState(start);
  const [thread, setThread] = useState<ThreadMapping | null>(p.initialThread ?? null);
  const [chartWeight, setChartWeight] = useState<number | null>(null);
  const [weight, setWeight] = useState(
    isValidThreadWeight(p.initialWeight) ? p.initialWeight : DEFAULT_THREAD_WEIGHT,
  );
  const [name, setName] = useState(p.initialName);
  const [nameTyped, setNameTyped] = useState(false);
  const [codeMode, setCodeMode] = useState<"hex" | "rgb" | "hsl">("hex");
  const [hexText, setHexText] = useState(start.toUpperCase());
  const [fields, setFields] = useState<[string, string, string]>(["", "", ""]);
  const [index, setIndex] = useState<ThreadChartIndexEntry[] | null>(null);
  const [choice, setChoice] = useState<ChartChoice>(null);
  const [rows, setRows] = useState<ThreadRow[] | null>(null);
  const [query, setQuery] = useState("");
  const [sort, setSort] = useState<"closest" | "chart">("closest");
  const [shown, setShown] = useState(PAGE);
  const searchRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const scrolledTo = useRef<string | null>(null);
  const areaActive = useRef(false);

  const charts = useMemo(
    () => splitCharts(index ?? [], p.preferredThreadCharts),
    [index, p.preferredThreadCharts],
  );

  useEffect(() => {
    if (p.focusThreads) searchRef.current?.focus();
    let live = true;
    loadThreadCatalogIndex()
      .then((idx) => {
        if (!live) return;
        setIndex(idx);
        const split = splitCharts(idx, p.preferredThreadCharts);
        setChoice(defaultChartChoice(split.owned, split.others, p.initialThread ?? null));
      })
      .catch(() => live && setIndex([]));
    return () => {
      live = false;
    };
    // Loaded once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const files = chartFilesOf(choice, charts.owned);
    setRows(null);
    if (files.length === 0) {
      setRows([]);
      return;
    }
    let live = true;
    Promise.all(
      files.map((file) =>
        loadThreadChart(file).then(
          (chart) => ({ file, chart }),
          () => null,
        ),
      ),
    ).then((loaded) => live && setRows(threadRows(loaded.filter((x) => x !== null))));
    return () => {
      live = false;
    };
  }, [choice, charts.owned]);

  useEffect(() => setShown(PAGE), [choice, query]);
  useEffect(() => {
    if (codeMode !== "hex") setFields(hexToFields(codeMode, current));
    setHexText(current.toUpperCase());
  }, [current, codeMode]);

  const listed = useMemo(
    () => (rows ? listRows(rows, query, yours, sort) : []),
    [rows, query, yours, sort],
  );
  const selectedIndex = listed.findIndex((r) => isLinkedRow(r.row, thread));

  useEffect(() => {
    if (selectedIndex < 0 || !thread) return;
    const key = `${thread.brand}|${thread.chart}|${thread.code}`;
    if (scrolledTo.current === key) return;
    scrolledTo.current = key;
    // Scroll the list alone: scrolling the dialog would move rows under a double-click.
    const list = listRef.current;
    const row = list?.querySelector<HTMLElement>('[aria-selected="true"]');
    if (!list || !row) return;
    const top = row.offsetTop;
    if (top < list.scrollTop || top + row.offsetHeight > list.scrollTop + list.clientHeight)
      list.scrollTop = Math.max(0, top - (list.clientHeight - row.offsetHeight) / 2);
  }, [selectedIndex, thread]);

  const setByHand = (hex: string, swatchName?: string) => {
    const n = normalizeHex(hex);
    if (!n) return;
    setCurrent(n);
    setYours(n);
    setThread(null);
    setChartWeight(null);
    if (!nameTyped) setName(swatchName ?? p.initialName);
  };

  const chooseRow = (row: ThreadRow) => {
    setCurrent(row.hex);
    setThread(rowMapping(row));
    setChartWeight(row.weight ?? null);
    if (isValidThreadWeight(row.weight)) setWeight(row.weight);
    if (!nameTyped) setName(row.name.trim() !== "" ? row.name : row.code);
  };

  const confirm = (result?: ColorPickerResult) => {
    const valid = normalizeHex(current);
    if (!valid) return;
    p.onConfirm(result ?? { hex: valid, name: name.trim(), weight, thread });
  };

  const onRowKey = (e: React.KeyboardEvent) => {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    if (listed.length === 0) return;
    const next =
      selectedIndex < 0
        ? 0
        : Math.min(
            listed.length - 1,
            Math.max(0, selectedIndex + (e.key === "ArrowDown" ? 1 : -1)),
          );
    if (next >= shown) setShown(shown + PAGE);
    chooseRow(listed[next]!.row);
  };

  const eyedropper = async () => {
    setPicking(true);
    const color = await pickScreenColor(document, {
      hint: t(
        typeof matchMedia === "function" && matchMedia("(pointer: coarse)").matches
          ? "dialogs.colorPickerPickHintTouch"
          : "dialogs.colorPickerPickHint",
      ),
    }).catch(() => null);
    setPicking(false);
    if (color) setByHand(color);
  };

  const commitHexText = () => {
    const n = normalizeHex(hexText);
    if (n && n !== current) setByHand(n);
    setHexText((n ?? current).toUpperCase());
  };

  const shownWeight = showWeight
    ? weight
    : isValidThreadWeight(chartWeight)
      ? chartWeight
      : DEFAULT_THREAD_WEIGHT;
  const label = name.trim() || current.toUpperCase();
  const weightText = (w: number) => t("dialogs.colorPickerWeightText", { weight: w });
  const chartValue = choice === null ? "" : choice.kind === "all" ? ALL_OWNED : choice.file;
  const allOwnedListed = choice?.kind === "all";

  return (
    <div
      className="dialog color-picker-dialog"
      style={{ display: picking ? "none" : "flex", flexDirection: "column", gap: 12, minHeight: 0 }}
    >
      <h2 id={p.titleId}>
        {t(p.mode === "add" ? "dialogs.colorPickerAddTitle" : "dialogs.colorPickerEditTitle")}
      </h2>
      <div style={{ display: "flex", gap: 16, minHeight: 0, flex: 1 }}>
        <section
          style={{ width: 232, flex: "none", display: "flex", flexDirection: "column", gap: 8 }}
        >
          {/* The area reports a rounded colour back after a new colour is given to it; only the
              user's own pointer or key moves count as setting a colour. */}
          <div
            onPointerDownCapture={() => (areaActive.current = true)}
            onKeyDownCapture={() => (areaActive.current = true)}
            onPointerUp={() => (areaActive.current = false)}
            onPointerCancel={() => (areaActive.current = false)}
            onKeyUp={() => (areaActive.current = false)}
          >
            <HexColorPicker
              color={current}
              onChange={(hex) => areaActive.current && setByHand(hex)}
              style={{ width: 232, height: 170 }}
            />
          </div>
          <div role="group" style={{ display: "flex", gap: 4 }}>
            {(["hex", "rgb", "hsl"] as const).map((m) => (
              <button
                key={m}
                type="button"
                className="btn"
                aria-pressed={codeMode === m}
                onClick={() => setCodeMode(m)}
              >
                {m.toUpperCase()}
              </button>
            ))}
          </div>
          {codeMode === "hex" ? (
            <input
              aria-label="HEX"
              data-testid="hex-field"
              maxLength={7}
              value={hexText}
              onChange={(e) => {
                const text = e.target.value;
                setHexText(text);
                if (/^#?[0-9a-f]{6}$/i.test(text.trim())) setByHand(text);
              }}
              onBlur={commitHexText}
              onKeyDown={(e) => e.key === "Enter" && (e.currentTarget as HTMLInputElement).blur()}
              style={{ fontFamily: "monospace" }}
            />
          ) : (
            <div style={{ display: "flex", gap: 4 }}>
              {(codeMode === "rgb" ? ["R", "G", "B"] : ["H", "S", "L"]).map((letter, i) => (
                <label
                  key={letter}
                  style={{ display: "flex", flexDirection: "column", fontSize: 12 }}
                >
                  {letter}
                  <input
                    type="number"
                    aria-label={letter}
                    min={0}
                    max={codeMode === "rgb" ? 255 : i === 0 ? 360 : 100}
                    value={fields[i]}
                    style={{ width: 64 }}
                    onChange={(e) => {
                      const next = [...fields] as [string, string, string];
                      next[i] = e.target.value;
                      setFields(next);
                      const hex = fieldsToHex(codeMode, next);
                      if (hex) setByHand(hex);
                    }}
                    onBlur={() => {
                      if (!fieldsToHex(codeMode, fields)) setFields(hexToFields(codeMode, current));
                    }}
                  />
                </label>
              ))}
            </div>
          )}
          <button
            type="button"
            className="btn"
            onClick={eyedropper}
            title={t("dialogs.colorPickerEyedropper")}
          >
            {t("dialogs.colorPickerEyedropper")}
          </button>
          <input
            aria-label={t("dialogs.colorPickerName")}
            maxLength={64}
            placeholder={t("dialogs.colorPickerNamePlaceholder")}
            value={name}
            onChange={(e) => {
              setName(e.target.value);
              setNameTyped(true);
            }}
          />
          {p.paletteColors.length > 0 ? (
            <div>
              <div style={{ fontSize: 12, opacity: 0.7 }}>{t("dialogs.colorPickerInPalette")}</div>
              <div style={{ display: "flex", flexWrap: "wrap", gap: 4 }}>
                {p.paletteColors.map((c) => (
                  <button
                    key={c.id}
                    type="button"
                    title={`${c.name} (${c.hex})`}
                    aria-label={c.name}
                    onClick={() => setByHand(c.hex, nameTyped ? undefined : c.name)}
                    style={{
                      width: 22,
                      height: 22,
                      padding: 0,
                      background: c.hex,
                      borderRadius: 4,
                      border: "1px solid var(--panel-border)",
                      outline:
                        c.hex.toLowerCase() === current
                          ? "2px solid var(--accent-bg)"
                          : "none",
                    }}
                  />
                ))}
              </div>
            </div>
          ) : null}
        </section>

        <section style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 6 }}>
          <label style={{ display: "flex", flexDirection: "column", fontSize: 12 }}>
            {t("dialogs.colorPickerChart")}
            <select
              data-testid="chart-select"
              value={chartValue}
              disabled={charts.owned.length + charts.others.length === 0}
              onChange={(e) =>
                setChoice(
                  e.target.value === ALL_OWNED
                    ? { kind: "all" }
                    : { kind: "chart", file: e.target.value },
                )
              }
            >
              {charts.owned.length > 0 ? (
                <optgroup label={t("dialogs.colorPickerYourCharts")}>
                  {charts.owned.length > 1 ? (
                    <option value={ALL_OWNED}>{t("dialogs.colorPickerAllYourCharts")}</option>
                  ) : null}
                  {charts.owned.map((c) => (
                    <option key={c.file} value={c.file}>
                      {chartOptionLabel(c, weightText)}
                    </option>
                  ))}
                </optgroup>
              ) : null}
              {charts.others.length > 0 ? (
                <optgroup label={t("dialogs.colorPickerAllCharts")}>
                  {charts.others.map((c) => (
                    <option key={c.file} value={c.file}>
                      {chartOptionLabel(c, weightText)}
                    </option>
                  ))}
                </optgroup>
              ) : null}
            </select>
          </label>
          <div style={{ display: "flex", gap: 6 }}>
            <input
              ref={searchRef}
              type="search"
              data-testid="thread-search"
              placeholder={t("dialogs.colorPickerSearch")}
              aria-label={t("dialogs.colorPickerSearch")}
              value={query}
              onChange={(e) => setQuery(e.target.value)}
              style={{ flex: 1 }}
            />
            <select
              aria-label={t("dialogs.colorPickerSort")}
              value={sort}
              onChange={(e) => setSort(e.target.value as "closest" | "chart")}
            >
              <option value="closest">{t("dialogs.colorPickerClosest")}</option>
              <option value="chart">{t("dialogs.colorPickerChartOrder")}</option>
            </select>
          </div>
          <div style={{ fontSize: 12, opacity: 0.7 }} data-testid="thread-count">
            {t("dialogs.colorPickerThreadCount", { count: listed.length })}
          </div>
          <div
            ref={listRef}
            role="listbox"
            tabIndex={0}
            aria-label={t("dialogs.colorPickerChart")}
            onKeyDown={onRowKey}
            data-testid="thread-list"
            style={{
              flex: 1,
              overflowY: "auto",
              minHeight: 120,
              border: "1px solid var(--panel-border)",
              borderRadius: 6,
            }}
          >
            {rows === null ? (
              <p role="status">{t("dialogs.colorPickerLoading")}</p>
            ) : rows.length === 0 ? (
              choice ? (
                <p role="status">{t("dialogs.colorPickerEmptyChart")}</p>
              ) : null
            ) : listed.length === 0 ? (
              <p role="status">{t("dialogs.colorPickerNoMatch", { query })}</p>
            ) : (
              listed.slice(0, shown).map(({ row, deltaE }) => {
                const grade = matchGrade(deltaE);
                const selected = isLinkedRow(row, thread);
                return (
                  <div
                    key={row.key}
                    role="option"
                    aria-selected={selected}
                    data-code={row.code}
                    title={t("dialogs.colorPickerDifference", { value: (deltaE * 100).toFixed(1) })}
                    onClick={() => chooseRow(row)}
                    onDoubleClick={() =>
                      confirm({
                        hex: row.hex,
                        name: nameTyped ? name.trim() : row.name.trim() || row.code,
                        weight: isValidThreadWeight(row.weight) ? row.weight : weight,
                        thread: rowMapping(row),
                      })
                    }
                    style={{
                      display: "flex",
                      alignItems: "center",
                      gap: 8,
                      padding: "3px 6px",
                      cursor: "pointer",
                      background: selected
                        ? "color-mix(in srgb, var(--accent-bg) 16%, transparent)"
                        : undefined,
                    }}
                  >
                    <span
                      style={{
                        width: 34,
                        height: 22,
                        flex: "none",
                        borderRadius: 3,
                        backgroundColor: row.hex,
                        // fixed-colour: the thread's sheen over its own colour, not a theme colour
                        backgroundImage: "repeating-linear-gradient(135deg, rgba(255,255,255,0.16) 0 1px, transparent 1px 3px)",
                      }}
                    />
                    <span style={{ fontFamily: "monospace", width: 64, flex: "none" }}>
                      {row.code}
                    </span>
                    <span style={{ flex: 1, minWidth: 0 }}>
                      {row.name}
                      {allOwnedListed ? (
                        <span
                          style={{ display: "block", fontSize: 11, opacity: 0.7 }}
                        >{`${row.brand} ${row.chart}`}</span>
                      ) : null}
                    </span>
                    <span
                      style={{
                        fontWeight: grade === "exact" || grade === "veryClose" ? 700 : 400,
                        opacity: grade === "far" && !selected ? 0.55 : 1,
                        fontSize: 12,
                      }}
                    >
                      {t(MATCH_GRADE_KEYS[grade])}
                    </span>
                  </div>
                );
              })
            )}
          </div>
          {listed.length > shown ? (
            <button type="button" className="btn" onClick={() => setShown(shown + PAGE)}>
              {t("dialogs.colorPickerShowMore", { count: Math.min(PAGE, listed.length - shown) })}
            </button>
          ) : null}
          {charts.owned.length === 0 && (index?.length ?? 0) > 0 ? (
            <p style={{ fontSize: 12, opacity: 0.7 }}>{t("dialogs.colorPickerOwnHint")}</p>
          ) : null}
        </section>

        <section
          style={{ width: 232, flex: "none", display: "flex", flexDirection: "column", gap: 8 }}
        >
          <ThreadSwatchPreview
            hex={current}
            weight={shownWeight}
            size={232}
            label={t("dialogs.colorPickerPreviewLabel", { name: label, weight: shownWeight })}
          />
          {showWeight ? (
            <div>
              <div style={{ fontSize: 12 }} title={t("dialogs.colorPickerWeightHelp")}>
                {t("dialogs.colorPickerWeight")}
              </div>
              <div role="group" style={{ display: "flex", flexWrap: "wrap", gap: 4 }}>
                {weightOptions(weight).map((w) => (
                  <button
                    key={w}
                    type="button"
                    className="btn"
                    aria-pressed={w === weight}
                    onClick={() => setWeight(w)}
                  >
                    {w}
                  </button>
                ))}
              </div>
              {thread && isValidThreadWeight(chartWeight) ? (
                <p style={{ fontSize: 12 }}>
                  {t("dialogs.colorPickerChartSells", { weight: chartWeight })}
                </p>
              ) : null}
            </div>
          ) : null}
          <div data-testid="thread-card" style={{ fontSize: 13 }}>
            {thread ? (
              <>
                <strong>{t("dialogs.colorPickerThread")}</strong>
                <div>
                  <span style={{ fontFamily: "monospace" }}>{thread.code}</span> {thread.name}
                </div>
                <div
                  style={{ opacity: 0.7 }}
                >{`${thread.brand} ${thread.chart} · ${current.toUpperCase()}`}</div>
                {yours !== current ? (
                  <button type="button" className="btn" onClick={() => setByHand(yours)}>
                    <span
                      style={{
                        display: "inline-block",
                        width: 12,
                        height: 12,
                        background: yours,
                        marginRight: 4,
                      }}
                    />
                    {t("dialogs.colorPickerUseMine")}
                  </button>
                ) : (
                  <button type="button" className="btn" onClick={() => setByHand(current)}>
                    {t("dialogs.colorPickerUnlink")}
                  </button>
                )}
              </>
            ) : (
              <>
                <strong>{t("dialogs.colorPickerYourColor")}</strong>
                <div style={{ fontFamily: "monospace" }}>{current.toUpperCase()}</div>
                <div style={{ opacity: 0.7 }}>{t("dialogs.colorPickerNotLinked")}</div>
              </>
            )}
          </div>
        </section>
      </div>
      <div className="dialog__actions">
        <button type="button" className="btn" onClick={p.onCancel}>
          {t("common.cancel")}
        </button>
        <button
          type="button"
          className="btn btn--primary"
          disabled={!normalizeHex(current)}
          onClick={() => confirm()}
        >
          {t(p.mode === "add" ? "dialogs.colorPickerAdd" : "common.save")}
        </button>
      </div>
    </div>
  );
}
