// Position, size and rotation rows, the anchor grid and the angle dial.
import { useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { HintBadge, Icon, InlineNumber, useAppTranslation } from "../ui/kit";
import { formatNumber } from "../ui/kit/numberText";
import {
  ANCHOR_NAMES,
  anchorNameOf,
  anchorUV,
  useAnchor,
  wrapDeg,
  type Anchor,
  type AnchorName,
} from "./anchor";
import { lockedSize } from "./transformOps";

interface Guard {
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
}

export interface PositionSizeRowsProps extends Guard {
  x: number;
  y: number;
  w: number;
  h: number;
  onCommitPosition: (p: { x?: number; y?: number }) => void;
  onCommitSize: (s: { w?: number; h?: number }) => void;
}

export function PositionSizeRows(p: PositionSizeRowsProps) {
  const { t } = useAppTranslation();
  const [locked, setLocked] = useState(true);
  const field = (label: string, value: number, commit: (v: number) => void, min?: number) => (
    <label className="cx-transform__field">
      <span>{label}</span>
      <InlineNumber
        value={value}
        decimals={2}
        step={0.1}
        min={min}
        unit="mm"
        ariaLabel={label}
        width="3.4rem"
        disabled={p.isReadOnly}
        onReadOnlyAttempt={p.onReadOnlyAttempt}
        onCommit={commit}
      />
    </label>
  );
  const size = (side: "w" | "h", v: number) =>
    p.onCommitSize(locked ? lockedSize(side, v, p.w, p.h) : side === "w" ? { w: v } : { h: v });
  return (
    <>
      <div className="cx-transform__cap">{t("inspector.positionAndSize")}</div>
      <div className="cx-transform__row">
        {field("X", p.x, (x) => p.onCommitPosition({ x }))}
        {field("Y", p.y, (y) => p.onCommitPosition({ y }))}
      </div>
      <div className="cx-transform__row">
        {field("W", p.w, (w) => size("w", w), 0.01)}
        <button
          type="button"
          className={`cx-transform__lock ins-size-lock${locked ? " is-active" : ""}`}
          aria-pressed={locked}
          title={t("inspector.constrainProportions")}
          aria-label={t("inspector.constrainProportions")}
          onClick={() => setLocked(!locked)}
        >
          <Icon name={locked ? "lock" : "lock-open"} size={14} />
        </button>
        {field("H", p.h, (h) => size("h", h), 0.01)}
      </div>
    </>
  );
}

export interface AngleDialProps {
  label: string;
  value: number;
  disabled?: boolean;
  ccw?: boolean;
  onCommit: (deg: number) => void;
  title?: string;
  onReadOnlyAttempt?: () => void;
}

const DIAL = 60;
const DIAL_R = 26;

/** Angle from the dial's centre to a point, wrapped to −180..180. */
export function dialAngle(dx: number, dy: number, ccw: boolean): number {
  return wrapDeg((Math.atan2(ccw ? -dy : dy, dx) * 180) / Math.PI);
}

export function AngleDial(p: AngleDialProps) {
  const [live, setLive] = useState<number | null>(null);
  const el = useRef<HTMLDivElement>(null);
  const shown = live ?? p.value;
  const at = (e: PointerEvent) => {
    const r = el.current!.getBoundingClientRect();
    return dialAngle(
      e.clientX - (r.left + r.width / 2),
      e.clientY - (r.top + r.height / 2),
      !!p.ccw,
    );
  };
  const blocked = () => {
    if (!p.disabled) return false;
    p.onReadOnlyAttempt?.();
    return true;
  };
  const onKey = (e: KeyboardEvent) => {
    const step = e.shiftKey ? 15 : 1;
    const d =
      e.key === "ArrowUp" || e.key === "ArrowRight"
        ? step
        : e.key === "ArrowDown" || e.key === "ArrowLeft"
          ? -step
          : 0;
    if (!d) return;
    e.preventDefault();
    if (!blocked()) p.onCommit(wrapDeg(p.value + d));
  };
  const rad = ((p.ccw ? -shown : shown) * Math.PI) / 180;
  return (
    <div
      ref={el}
      className="cx-transform__dial"
      role="slider"
      tabIndex={0}
      aria-label={p.label}
      title={p.title}
      aria-valuemin={-180}
      aria-valuemax={180}
      aria-valuenow={Math.round(shown)}
      aria-disabled={p.disabled || undefined}
      style={{ width: DIAL, height: DIAL }}
      onKeyDown={onKey}
      onPointerDown={(e) => {
        if (e.button !== 0 || blocked()) return;
        e.currentTarget.setPointerCapture(e.pointerId);
        setLive(at(e));
      }}
      onPointerMove={(e) => live !== null && setLive(at(e))}
      onPointerUp={(e) => {
        if (live === null) return;
        const v = at(e);
        setLive(null);
        if (v !== p.value) p.onCommit(v);
      }}
      onPointerCancel={() => setLive(null)}
    >
      <svg width={DIAL} height={DIAL} aria-hidden="true">
        <circle cx={DIAL / 2} cy={DIAL / 2} r={DIAL_R} className="cx-transform__dial-ring" />
        <line
          x1={DIAL / 2}
          y1={DIAL / 2}
          x2={DIAL / 2 + Math.cos(rad) * DIAL_R}
          y2={DIAL / 2 + Math.sin(rad) * DIAL_R}
          className="cx-transform__dial-hand"
        />
      </svg>
      {live !== null && <span className="cx-transform__dial-live">{formatNumber(live, 0)}°</span>}
    </div>
  );
}

export interface AnchorFieldProps {
  value: Anchor;
  onChange: (a: Anchor) => void;
  label: string;
  description?: string;
  disabled?: boolean;
  onReadOnlyAttempt?: () => void;
}

const nearest = (x: number) => (x < 0.25 ? 0 : x < 0.75 ? 0.5 : 1);

/** The cell keyboard focus starts on: the selected one, or the nearest to a free point. */
export function anchorFocusCell(a: Anchor): AnchorName {
  const named = anchorNameOf(a);
  if (named) return named;
  const { u, v } = anchorUV(a);
  return anchorNameOf({ u: nearest(u), v: nearest(v) })!;
}

export function AnchorField(p: AnchorFieldProps) {
  const { t } = useAppTranslation();
  const named = anchorNameOf(p.value);
  const focus = anchorFocusCell(p.value);
  const cells = useRef<(HTMLButtonElement | null)[]>([]);
  const choose = (a: AnchorName) => (p.disabled ? p.onReadOnlyAttempt?.() : p.onChange(a));
  const onKey = (e: KeyboardEvent, i: number) => {
    const col = i % 3;
    const row = Math.floor(i / 3);
    const move: Record<string, [number, number]> = {
      ArrowLeft: [0, -1],
      ArrowRight: [0, 1],
      ArrowUp: [-1, 0],
      ArrowDown: [1, 0],
    };
    const m = move[e.key];
    if (!m) return;
    e.preventDefault();
    const j = Math.min(2, Math.max(0, row + m[0])) * 3 + Math.min(2, Math.max(0, col + m[1]));
    choose(ANCHOR_NAMES[j]);
    cells.current[j]?.focus();
  };
  const uv = anchorUV(p.value);
  const clamp = (x: number) => Math.min(1, Math.max(0, x));
  return (
    <div className="cx-transform__anchor anchor-field">
      <span className="ins-lab">
        {p.label}
        {p.description && <HintBadge label={p.label} description={p.description} />}
      </span>
      <div className="anchor-grid" role="radiogroup" aria-label={p.label}>
        {ANCHOR_NAMES.map((name, i) => (
          <button
            key={name}
            ref={(el) => (cells.current[i] = el)}
            type="button"
            role="radio"
            className={`anchor-grid__cell${named === name ? " is-active" : ""}`}
            aria-checked={named === name}
            aria-label={t(`inspector.anchor.${name.replace("-", "_")}`)}
            tabIndex={name === focus ? 0 : -1}
            onClick={() => choose(name)}
            onKeyDown={(e) => onKey(e, i)}
          />
        ))}
        {!named && (
          <span
            className="anchor-grid__dot"
            style={{ left: `${clamp(uv.u) * 100}%`, top: `${(1 - clamp(uv.v)) * 100}%` }}
          />
        )}
      </div>
    </div>
  );
}

export interface TransformSectionProps extends Guard {
  x: number;
  y: number;
  w: number;
  h: number;
  /** Null shows an empty field with the placeholder "Mixed". */
  rotation: number | null;
  onCommitPosition: (p: { x?: number; y?: number }) => void;
  onCommitSize: (s: { w?: number; h?: number }) => void;
  onRotateAbsolute: (deg: number) => void;
}

export function TransformSection(p: TransformSectionProps) {
  const { t } = useAppTranslation();
  const [anchor, setAnchor] = useAnchor();
  const [rotText, setRotText] = useState<string | null>(null);
  const shownRot = p.rotation === null ? "" : formatNumber(p.rotation, 1);
  const commitRot = (text: string) => {
    setRotText(null);
    const v = Number(text.trim());
    if (text.trim() === "" || !Number.isFinite(v)) return;
    const next = wrapDeg(v);
    if (p.isReadOnly) p.onReadOnlyAttempt();
    else if (p.rotation === null || wrapDeg(next) !== p.rotation) p.onRotateAbsolute(next);
  };
  return (
    <div className="cx-transform">
      <PositionSizeRows {...p} />
      <div className="cx-transform__cap">{t("inspector.rotationGroup")}</div>
      <div className="cx-transform__row">
        <label className="cx-transform__field">
          <span>∠</span>
          <input
            type="text"
            inputMode="decimal"
            className="ins-num"
            aria-label={t("inspector.rotation")}
            placeholder={p.rotation === null ? t("inspector.mixed") : undefined}
            value={rotText ?? shownRot}
            readOnly={p.isReadOnly}
            onMouseDown={p.isReadOnly ? p.onReadOnlyAttempt : undefined}
            onChange={(e) => setRotText(e.target.value)}
            onBlur={(e) => rotText !== null && commitRot(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") commitRot(e.currentTarget.value);
              else if (e.key === "Escape") setRotText(null);
            }}
            style={{ width: "4.5rem" }}
          />
          <span className="ins-unit">°</span>
        </label>
        <AngleDial
          label={t("inspector.rotation")}
          value={p.rotation ?? 0}
          ccw
          disabled={p.isReadOnly}
          onReadOnlyAttempt={p.onReadOnlyAttempt}
          onCommit={(d) => p.onRotateAbsolute(d)}
        />
      </div>
      <AnchorField
        value={anchor}
        onChange={setAnchor}
        label={t("inspector.anchorPoint")}
        description={t("inspector.anchorPointHint")}
      />
    </div>
  );
}
