// The bar across the top of the editor: home, title and save state, undo and redo, save and
// export, the design's machine, hoop and fabric, and the account area.
import { useSyncExternalStore, type ReactNode } from "react";
import { DEFAULT_DESIGN_TITLE, type DocumentStore } from "../document";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { markInteraction } from "../runtime/interactions";
import { Tooltip } from "../ui/kit/Tooltip";
import { FabricPicker } from "../ui/dialogs/FabricPicker";
import type { Hoop } from "../machines";
import type { FabricCalibration, MachineProfile } from "../settings";
import { RenameField } from "./RenameField";
import { SaveIndicator } from "./SaveIndicator";
import { commandTooltip, type TooltipCommand } from "./commandTooltip";

export interface DesignTitleAreaProps {
  designTitle: string;
  onRenameDesign: (title: string) => void;
  isReadOnly: boolean;
  readOnlyText?: string;
  store: DocumentStore;
  saveTarget: "local" | "cloud";
  lastSavedCursor: number;
}

export function DesignTitleArea(p: DesignTitleAreaProps) {
  const { t } = useAppTranslation();
  return (
    <div
      className="design-title-area"
      style={{ display: "flex", alignItems: "center", gap: 8, minWidth: 0 }}
    >
      <RenameField
        value={p.designTitle === DEFAULT_DESIGN_TITLE ? "" : p.designTitle}
        onCommit={p.onRenameDesign}
        ariaLabel={t("header.renameDesign")}
        placeholder={t("header.untitledDesign")}
        maxLength={120}
        readOnly={p.isReadOnly}
        readOnlyTitle={p.readOnlyText}
      />
      <SaveIndicator
        store={p.store}
        saveTarget={p.saveTarget}
        lastSavedCursor={p.lastSavedCursor}
      />
    </div>
  );
}

export interface HeaderProps extends DesignTitleAreaProps {
  toolbarBg?: string;
  borderColor?: string;
  onNavigateHome: () => void;
  commands?: readonly TooltipCommand[];
  isDesktop: boolean;
  onSaveProject?: () => void;
  onOpenAnalysis?: () => void;
  onOpenExport?: () => void;
  exporting?: boolean;
  stitchesGenerating?: boolean;
  cloudConfigured: boolean;
  machineProfiles: readonly MachineProfile[];
  activeMachineId: string | null;
  onChangeMachine: (id: string) => void;
  hoops: readonly Hoop[];
  activeHoopName: string | null;
  onChangeHoop: (name: string) => void;
  fabricPresetId: string;
  onChangeFabricPreset: (id: string) => void;
  fabricCalibrations: Record<string, FabricCalibration>;
  onCalibrateFabric?: () => void;
}

function useUndoState(store: DocumentStore): string {
  return useSyncExternalStore(
    (cb) => store.subscribe(cb),
    () => `${store.canUndo() ? 1 : 0}${store.canRedo() ? 1 : 0}`,
  );
}

function Sep() {
  return <span aria-hidden="true" className="header-bar__sep" />;
}

function HeaderButton(props: {
  name: string;
  tip: { label: string; description?: string };
  children: ReactNode;
  onClick?: () => void;
  disabled?: boolean;
  ariaLabel?: string;
}) {
  return (
    <Tooltip label={props.tip.label} description={props.tip.description} placement="bottom">
      <button
        type="button"
        className="header-bar__btn"
        data-stall-surface={`header:${props.name}`}
        onClick={props.onClick}
        disabled={props.disabled}
        aria-label={props.ariaLabel}
      >
        {props.children}
      </button>
    </Tooltip>
  );
}

export function Header(p: HeaderProps) {
  const { t } = useAppTranslation();
  const undoState = useUndoState(p.store);
  const commands = p.commands ?? [];
  const canUndo = undoState[0] === "1" && !p.isReadOnly;
  const canRedo = undoState[1] === "1" && !p.isReadOnly;
  const exportLabel = p.exporting
    ? t("common.exporting")
    : p.stitchesGenerating
      ? t("common.generatingStitches")
      : t("common.export");
  const activeProfile = p.machineProfiles.find((m) => m.id === p.activeMachineId) ?? null;
  return (
    <header
      role="banner"
      className="header-bar"
      style={{ background: p.toolbarBg, borderBottomColor: p.borderColor }}
    >
      <div className="header-bar__row">
        <HeaderButton
          name="home"
          tip={{ label: t("header.home"), description: t("header.homeDescription") }}
          onClick={p.onNavigateHome}
          ariaLabel={t("header.home")}
        >
          ⌂
        </HeaderButton>
        <span className="header-bar__brand">Fennorbeck</span>
        <DesignTitleArea {...p} />
        <Sep />
        <HeaderButton
          name="undo"
          tip={commandTooltip(commands, "edit.undo")}
          ariaLabel={t("header.undo")}
          disabled={!canUndo}
          onClick={() => {
            markInteraction("undo_redo");
            p.store.undo();
          }}
        >
          ↶
        </HeaderButton>
        <HeaderButton
          name="redo"
          tip={commandTooltip(commands, "edit.redo")}
          ariaLabel={t("header.redo")}
          disabled={!canRedo}
          onClick={() => {
            markInteraction("undo_redo");
            p.store.redo();
          }}
        >
          ↷
        </HeaderButton>
        {p.onSaveProject && (
          <HeaderButton
            name="save"
            tip={commandTooltip(commands, "file.save")}
            onClick={p.onSaveProject}
          >
            {p.isDesktop || !p.cloudConfigured ? t("common.save") : t("common.saveToCloud")}
          </HeaderButton>
        )}
        {p.onOpenExport && (
          <HeaderButton
            name="export"
            tip={commandTooltip(commands, "file.export")}
            onClick={p.onOpenExport}
            disabled={p.exporting || p.stitchesGenerating}
          >
            {exportLabel}
          </HeaderButton>
        )}
        {p.onOpenAnalysis && (
          <HeaderButton
            name="analysis"
            tip={{ label: t("header.analysis"), description: t("header.analysisDesc") }}
            onClick={p.onOpenAnalysis}
          >
            {t("header.analysis")}
          </HeaderButton>
        )}
        <Sep />
        {p.machineProfiles.length > 0 && (
          <select
            aria-label={t("header.machinePlaceholder")}
            className="select header-bar__select"
            value={activeProfile?.id ?? ""}
            onChange={(e) => p.onChangeMachine(e.target.value)}
          >
            {!activeProfile && <option value="">{t("header.machinePlaceholder")}</option>}
            {p.machineProfiles.map((m) => (
              <option key={m.id} value={m.id}>
                {m.label}
              </option>
            ))}
          </select>
        )}
        {p.hoops.length > 0 && (
          <select
            aria-label={t("header.hoopPlaceholder")}
            className="select header-bar__select"
            value={p.hoops.some((h) => h.name === p.activeHoopName) ? p.activeHoopName! : ""}
            onChange={(e) => p.onChangeHoop(e.target.value)}
          >
            {!p.hoops.some((h) => h.name === p.activeHoopName) && (
              <option value="">{t("header.hoopPlaceholder")}</option>
            )}
            {p.hoops.map((h) => (
              <option key={h.name} value={h.name}>
                {`${h.name} (${h.width}×${h.height} mm)`}
              </option>
            ))}
          </select>
        )}
        <FabricPicker
          value={p.fabricPresetId}
          onChange={p.onChangeFabricPreset}
          label={t("fabric.label")}
          note={(preset) => {
            const c = p.fabricCalibrations[preset.id];
            return c ? t("calibration.measuredNote", { date: c.measuredOn }) : null;
          }}
          footer={
            p.onCalibrateFabric
              ? (close) => (
                  <button
                    type="button"
                    className="btn btn--sm btn--block"
                    onClick={() => {
                      close();
                      p.onCalibrateFabric!();
                    }}
                  >
                    {t("calibration.entry")}
                  </button>
                )
              : undefined
          }
        />
        <span className="header-bar__spacer" />
        {!p.cloudConfigured && (
          <span className="header-cloud-off" style={{ color: "var(--text-muted)", fontSize: 12 }}>
            {t("header.cloudOff")}
          </span>
        )}
      </div>
    </header>
  );
}
