// The inspector while one outline is node-edited: what the selection can do, one
// row per operation, with the reason an operation is unavailable.
import { useState } from "react";
import type { ReactNode } from "react";
import { Icon, NumberInput, Tooltip, useAppTranslation } from "../../ui/kit";
import { InspectorSection } from "../InspectorSection";
import { ActionRow } from "./ActionRow";
import { ChoiceGroup } from "./ChoiceGroup";

export type NodeKind = "corner" | "smooth" | "symmetric";
export type SegmentKind = "line" | "curve";

/** The node-edit capabilities the panel reads (a subset of the node-edit state). */
export interface NodeCaps {
  view: "multi" | "curve" | "segment" | "node";
  nodeCount: number;
  isRawPath: boolean;
  curveClosed: boolean;
  hasCloseTarget: boolean;
  canToggleClosed: boolean;
  canSmooth: boolean;
  canFillHoles: boolean;
  nodeType: NodeKind | null;
  canDeleteNode: boolean;
  segmentType: SegmentKind | null;
  canDeleteSeg: boolean;
  canOpenSeg: boolean;
  isSatinColumn: boolean;
  onHole: boolean;
  selectedNodeCount: number;
  selectedSegmentCount: number;
  selectionNodeType: NodeKind | null;
  selectionSegmentType: SegmentKind | null;
  canSmoothSelection: boolean;
  canDeleteSelection: boolean;
  canOpenSelection: boolean;
}

/** Store operations of node editing, each called by the button of the same meaning. */
export interface NodeOps {
  setNodeType: (type: NodeKind) => void;
  setSegmentType: (type: SegmentKind) => void;
  insertMidpoint: () => void;
  smoothSegment: () => void;
  smoothSelection: () => void;
  smoothCurve: () => void;
  deleteNode: () => void;
  deleteSegment: () => void;
  deleteSelection: () => void;
  deleteAndOpen: () => void;
  removeHole: () => void;
  fillHoles: () => void;
  toggleClosed: () => void;
  simplify: (toleranceMm: number) => void;
}

export const TOLERANCE_MIN_MM = 0.05;
export const TOLERANCE_MAX_MM = 10;

/** A typed tolerance: clamped to 0.05..10 mm and kept to two decimals. */
export function clampTolerance(mm: number): number {
  if (!Number.isFinite(mm)) return TOLERANCE_MIN_MM;
  const v = Math.min(TOLERANCE_MAX_MM, Math.max(TOLERANCE_MIN_MM, mm));
  return Math.round(v * 100) / 100;
}

export interface NodePanelProps {
  caps: NodeCaps;
  ops: NodeOps;
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  /** The selection's default simplify tolerance in mm. */
  defaultTolerance: number;
  /** Whether simplifying with the tolerance would remove anything. */
  simplifyChanges: (toleranceMm: number) => boolean;
  touch?: boolean;
  /** Compact buttons for the essentials bar: tooltips carry the descriptions, no hints. */
  bar?: boolean;
}

/**
 * A bar button: an icon whose tooltip carries the label and description. Unavailable ones stay
 * focusable (no `disabled`) so the tooltip that says why is reachable; pressing them does nothing.
 */
function BarAction(p: {
  label: string;
  icon: string;
  description?: string;
  available: boolean;
  onPress: () => void;
}) {
  return (
    <Tooltip label={p.label} description={p.description} placement="bottom">
      <button
        type="button"
        className="ess-icon-btn"
        aria-label={p.label}
        aria-disabled={p.available ? undefined : true}
        onClick={() => p.available && p.onPress()}
      >
        <Icon name={p.icon} size={19} />
      </button>
    </Tooltip>
  );
}

export function NodePanel(p: NodePanelProps) {
  const { t } = useAppTranslation();
  const c = p.caps;
  // Every press goes through here: a read-only design only shows the notice.
  const run = (f: () => void) => () => (p.isReadOnly ? p.onReadOnlyAttempt() : f());
  const row = (
    icon: string,
    label: string,
    available: boolean,
    f: () => void,
    description?: string,
  ) =>
    p.bar ? (
      <BarAction
        icon={icon}
        label={label}
        available={available}
        description={description}
        onPress={run(f)}
      />
    ) : (
      <ActionRow label={label} available={available} description={description} onPress={run(f)} />
    );
  // A plain call, not a component: an inline component type would remount the rows each render.
  const section = (title: string, children: ReactNode) =>
    p.bar ? (
      <span className="ess-node-ops" data-testid="ess-node-ops">
        {children}
      </span>
    ) : (
      <InspectorSection title={title} testId="node-panel">
        {children}
      </InspectorSection>
    );
  const nodeChoices = [
    { value: "corner", icon: "node-corner", label: t("inspector.nodeCorner") },
    { value: "smooth", icon: "node-smooth", label: t("inspector.nodeSmooth") },
    { value: "symmetric", icon: "node-symmetric", label: t("inspector.nodeSymmetric") },
  ] as const;
  const segmentChoices = [
    { value: "line", icon: "segment-line", label: t("inspector.segmentLine") },
    { value: "curve", icon: "segment-curve", label: t("inspector.segmentCurve") },
  ] as const;
  const nodeType = (value: NodeKind | null) => (
    <div className={p.bar ? "ess-node-choice" : "ins-row-block"}>
      {!p.bar && <span className="ins-row-label">{t("inspector.nodeType")}</span>}
      <ChoiceGroup
        label={t("inspector.nodeType")}
        choices={nodeChoices}
        value={value}
        compact={p.bar}
        onChange={(v) => run(() => p.ops.setNodeType(v))()}
      />
    </div>
  );
  const segmentType = (value: SegmentKind | null) => (
    <div className={p.bar ? "ess-node-choice" : "ins-row-block"}>
      {!p.bar && <span className="ins-row-label">{t("inspector.segmentType")}</span>}
      <ChoiceGroup
        label={t("inspector.segmentType")}
        choices={segmentChoices}
        value={value}
        compact={p.bar}
        onChange={(v) => run(() => p.ops.setSegmentType(v))()}
      />
    </div>
  );
  const barSimplifyAvailable = p.bar && p.simplifyChanges(clampTolerance(p.defaultTolerance));
  const simplify =
    c.isRawPath && p.bar ? (
      <BarAction
        icon="curve-simplify"
        label={t("inspector.simplify")}
        available={!!barSimplifyAvailable}
        description={barSimplifyAvailable ? undefined : t("essentials.simplifyNothing")}
        onPress={run(() => p.ops.simplify(clampTolerance(p.defaultTolerance)))}
      />
    ) : (
      c.isRawPath && (
        <SimplifyControl
          defaultTolerance={p.defaultTolerance}
          changes={p.simplifyChanges}
          onSimplify={(mm) => run(() => p.ops.simplify(mm))()}
        />
      )
    );
  // Offered in the node and segment views when the part lies on a hole.
  const removeHole = row(
    "hole-remove",
    t("inspector.removeHole"),
    true,
    p.ops.removeHole,
    t("inspector.removeHoleHelp"),
  );
  const multiHint = t(p.touch ? "inspector.nodeEditMultiHintTouch" : "inspector.nodeEditMultiHint");
  const hint = (text: string, inBar = false) =>
    p.bar && !inBar ? null : <p className={p.bar ? "ess-hint" : "ins-help"}>{text}</p>;

  if (c.view === "multi") {
    const parts = [
      c.selectedNodeCount > 0 && t("inspector.nodeCount", { count: c.selectedNodeCount }),
      c.selectedSegmentCount > 0 && t("inspector.segmentCount", { count: c.selectedSegmentCount }),
    ].filter(Boolean);
    const deleteText = !c.canDeleteSelection
      ? t("inspector.deleteSelectionTooFew")
      : c.selectedSegmentCount > 0 && c.selectedNodeCount === 0
        ? t("inspector.deleteSelectionSegments")
        : t("inspector.deleteSelectionNodes");
    return section(
      t("inspector.nodeSelection"),
      <>
        <span className={p.bar ? "ess-name" : "ins-help"}>
          {t("inspector.partsSelected", { parts: parts.join(", ") })}
        </span>
        {c.selectedNodeCount > 0 && nodeType(c.selectionNodeType)}
        {c.selectedSegmentCount > 0 && segmentType(c.selectionSegmentType)}
        {c.canSmoothSelection &&
          row("curve-smooth", t("inspector.smoothSelection"), true, p.ops.smoothSelection)}
        {simplify}
        {row(
          "trash",
          t("inspector.deleteSelection"),
          c.canDeleteSelection,
          p.ops.deleteSelection,
          deleteText,
        )}
        {c.selectedSegmentCount > 0 &&
          !c.isSatinColumn &&
          row(
            "segment-open",
            t("inspector.deleteAndOpen"),
            c.canOpenSelection,
            p.ops.deleteAndOpen,
            t(
              c.canOpenSelection
                ? "inspector.deleteAndOpenHelp"
                : "inspector.deleteAndOpenNothingLeft",
            ),
          )}
        {hint(
          t(p.touch ? "inspector.nodeEditTransformHintTouch" : "inspector.nodeEditTransformHint"),
        )}
        {hint(multiHint)}
      </>,
    );
  }
  if (c.view === "segment") {
    return section(
      t("inspector.segment"),
      <>
        {c.segmentType === null ? (
          hint(t("inspector.segmentPick"))
        ) : (
          <>
            {segmentType(c.segmentType)}
            {row(
              "node-insert",
              t("inspector.insertMidpoint"),
              true,
              p.ops.insertMidpoint,
              c.isSatinColumn ? t("inspector.insertMidpointSatin") : undefined,
            )}
            {c.canSmooth &&
              row("curve-smooth", t("inspector.smoothSegment"), true, p.ops.smoothSegment)}
            {row(
              "trash",
              t("inspector.deleteSegment"),
              c.canDeleteSeg,
              p.ops.deleteSegment,
              !c.canDeleteSeg
                ? t("inspector.deleteAtMinimum")
                : c.isSatinColumn
                  ? t("inspector.deleteSegmentSatin")
                  : t("inspector.deleteSegmentHelp"),
            )}
            {!c.isSatinColumn &&
              row(
                "segment-open",
                t("inspector.deleteAndOpen"),
                c.canOpenSeg,
                p.ops.deleteAndOpen,
                t(
                  c.canOpenSeg
                    ? "inspector.deleteAndOpenHelp"
                    : "inspector.deleteAndOpenNothingLeft",
                ),
              )}
            {c.onHole && removeHole}
          </>
        )}
      </>,
    );
  }
  if (c.view === "node") {
    return section(
      t("inspector.node"),
      <>
        {nodeType(c.nodeType)}
        {row(
          "trash",
          t("inspector.deleteNode"),
          c.canDeleteNode,
          p.ops.deleteNode,
          t(c.canDeleteNode ? "inspector.deleteNodeHelp" : "inspector.deleteAtMinimum"),
        )}
        {c.onHole && removeHole}
        {hint(t("inspector.nodeEditSlideHint"))}
      </>,
    );
  }
  return section(
    t("inspector.curve"),
    <>
      <span className={p.bar ? "ess-name" : "ins-help"}>
        {t("inspector.nodeCount", { count: c.nodeCount })}
      </span>
      {c.isRawPath &&
        row(
          "curve-smooth",
          t("inspector.smoothCurve"),
          c.canSmooth,
          p.ops.smoothCurve,
          t("inspector.smoothCurveHelp"),
        )}
      {simplify}
      {c.hasCloseTarget &&
        row(
          c.curveClosed ? "curve-open" : "curve-close",
          t(c.curveClosed ? "inspector.openCurve" : "inspector.closeCurve"),
          c.canToggleClosed,
          p.ops.toggleClosed,
          c.canToggleClosed ? undefined : t("inspector.closeCurveTooFew"),
        )}
      {c.canFillHoles &&
        row(
          "hole-fill",
          t("inspector.fillHoles"),
          true,
          p.ops.fillHoles,
          t("inspector.fillHolesHelp"),
        )}
      {hint(t("inspector.nodePick"), true)}
      {hint(multiHint)}
    </>,
  );
}

function SimplifyControl(p: {
  defaultTolerance: number;
  changes: (mm: number) => boolean;
  onSimplify: (mm: number) => void;
}) {
  const { t } = useAppTranslation();
  const [typed, setTyped] = useState<number | null>(null);
  const tolerance = typed ?? clampTolerance(p.defaultTolerance);
  const available = p.changes(tolerance);
  return (
    <div className="ins-simplify">
      <label className="ins-row-label">
        {t("inspector.simplifyTolerance")}
        <NumberInput
          value={tolerance}
          min={TOLERANCE_MIN_MM}
          max={TOLERANCE_MAX_MM}
          step={0.05}
          decimals={2}
          ariaLabel={t("inspector.simplifyTolerance")}
          onCommit={(v) => setTyped(clampTolerance(v))}
        />
        <span className="ins-unit">mm</span>
      </label>
      <ActionRow
        label={t("inspector.simplify")}
        available={available}
        description={available ? undefined : t("inspector.simplifyNothing")}
        onPress={() => p.onSimplify(tolerance)}
      />
    </div>
  );
}
