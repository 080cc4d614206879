// How a stitch block joins its sewing neighbours: the inferred connection and an override.
import {
  createAction,
  type ActionRecord,
  type ConnectionType,
  type DesignState,
} from "../document";
import { resolveSceneVisibility } from "../scene/resolve";
import { inferConnections } from "../sewing/plan";
import { SelectRow, useAppTranslation } from "../ui/kit";
import { runEdit, type InspectorEditContext } from "./editing";
import { InspectorSection } from "./InspectorSection";

export const CLEAR_OVERRIDE = "__clear__";

/** The action of a choice in a connection row, or null when it changes nothing. */
export function connectionChoiceAction(
  key: string,
  inForce: ConnectionType,
  inferred: ConnectionType,
  choice: ConnectionType | typeof CLEAR_OVERRIDE,
): ActionRecord | null {
  if (choice === CLEAR_OVERRIDE)
    return createAction("connection.clear_override", { key }) as ActionRecord;
  if (choice === inForce) return null;
  return createAction("connection.set_override", { key, type: choice, inferred }) as ActionRecord;
}

export function BlockConnections(p: {
  state: DesignState;
  ctx: InspectorEditContext;
  id: string;
  thresholds?: { connectMm: number; trimMm: number };
}) {
  const { t } = useAppTranslation();
  const all = inferConnections(
    p.state,
    p.state.stitchOrder,
    resolveSceneVisibility(p.state).hiddenIds,
    p.thresholds,
  );
  const rows = [
    {
      c: all.find((c) => c.toId === p.id),
      label: t("inspector.fromPrevious"),
      neighbour: (c: { fromId: string }) => t("inspector.prevId", { id: c.fromId }),
    },
    {
      c: all.find((c) => c.fromId === p.id),
      label: t("inspector.toNext"),
      neighbour: (c: { toId: string }) => t("inspector.nextId", { id: c.toId }),
    },
  ].filter((r) => r.c && !r.c.isColorChange);
  if (rows.length === 0) return null;
  const typeLabel = (v: ConnectionType) => t(`inspector.connection_${v}`);
  return (
    <InspectorSection title={t("inspector.connections")} testId="block-connections">
      {rows.map(({ c, label, neighbour }) => {
        const conn = c!;
        const overridden = p.state.connectionOverrides.has(conn.key);
        return (
          <div key={conn.key} className="ins-group">
            <p className="ins-note">
              {t("inspector.connectionInferred", {
                neighbor: neighbour(conn as never),
                type: typeLabel(conn.inferred),
              })}
            </p>
            <SelectRow
              label={label}
              value={conn.type}
              options={[
                ...(["connected", "jump", "trim"] as const).map((v) => ({
                  value: v as string,
                  label: typeLabel(v),
                })),
                ...(overridden
                  ? [
                      {
                        value: CLEAR_OVERRIDE,
                        label: t("inspector.clearOverride", { inferred: typeLabel(conn.inferred) }),
                      },
                    ]
                  : []),
              ]}
              disabled={p.ctx.isReadOnly}
              onReadOnlyAttempt={p.ctx.onReadOnlyAttempt}
              onChange={(v) => {
                const a = connectionChoiceAction(
                  conn.key,
                  conn.type,
                  conn.inferred,
                  v as ConnectionType,
                );
                if (a) runEdit(p.ctx, [a]);
              }}
            />
          </div>
        );
      })}
    </InspectorSection>
  );
}
