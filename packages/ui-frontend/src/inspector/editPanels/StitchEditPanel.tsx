// Editing one stitch block's stitches: the selected vertex, its kind and a split there.
import { createAction, newUuid, type DocumentStore } from "../../document";
import { useStoreSnapshot } from "../../panels/useStoreSnapshot";
import { useAppTranslation } from "../../ui/kit";
import { runEdit } from "../editing";
import { InspectorSection } from "../InspectorSection";
import { ChoiceGroup } from "./ChoiceGroup";
import { ActionRow } from "./ActionRow";

/** Vertex kinds as stored in a block's vertex triples. */
const KIND_CODE = { stitch: 1, jump: 0, trim: 2 } as const;
type VertexKind = keyof typeof KIND_CODE;
const kindOf = (code: number): VertexKind | null =>
  code === 1 ? "stitch" : code === 0 ? "jump" : code === 2 ? "trim" : null;

export interface StitchEditPanelProps {
  store: DocumentStore;
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  blockId: string;
  vertexIndex: number | null;
  onSplit: (newId: string) => void;
}

export function StitchEditPanel(p: StitchEditPanelProps) {
  const { t } = useAppTranslation();
  const state = useStoreSnapshot(p.store);
  const block = state.blocks.find((b) => b.id === p.blockId);
  if (!block) return null;
  const count = Math.floor(block.vertices.length / 3);
  const i = p.vertexIndex;
  const valid = i !== null && Number.isInteger(i) && i >= 0 && i < count;
  const ctx = { store: p.store, isReadOnly: p.isReadOnly, onReadOnlyAttempt: p.onReadOnlyAttempt };
  const splittable = valid && i < count - 1;
  return (
    <InspectorSection title={t("inspector.stitchEditTitle")} testId="stitch-edit-panel">
      {!valid ? (
        <p className="ins-help">{t("inspector.stitchEditPickVertex")}</p>
      ) : (
        <>
          <p className="ins-vertex-line">
            {t("inspector.stitchEditVertex", {
              index: i + 1,
              count,
              x: block.vertices[i * 3].toFixed(2),
              y: block.vertices[i * 3 + 1].toFixed(2),
            })}
          </p>
          <ChoiceGroup
            label={t("inspector.stitchEditTitle")}
            value={kindOf(block.vertices[i * 3 + 2])}
            onChange={(kind) =>
              runEdit(ctx, [
                createAction("block.update_vertex_type", {
                  id: block.id,
                  index: i,
                  type: KIND_CODE[kind],
                }),
              ])
            }
            choices={[
              { value: "stitch", icon: "stitch-points", label: t("inspector.stitchEditStitch") },
              { value: "jump", icon: "jump", label: t("inspector.stitchEditJump") },
              { value: "trim", icon: "cut", label: t("inspector.stitchEditTrim") },
            ]}
          />
        </>
      )}
      <ActionRow
        label={t("inspector.stitchEditSplit")}
        description={t(
          splittable ? "inspector.stitchEditSplitHelp" : "inspector.stitchEditSplitUnavailable",
        )}
        available={splittable}
        onPress={() => {
          if (!splittable) return;
          const newId = newUuid();
          if (runEdit(ctx, [createAction("block.split", { id: block.id, pointIndex: i, newId })]))
            p.onSplit(newId);
        }}
      />
    </InspectorSection>
  );
}
