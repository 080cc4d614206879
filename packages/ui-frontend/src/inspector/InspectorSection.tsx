// A titled block of the inspector, optionally collapsible and remembered by key.
import { createContext, useContext, useState, type ReactNode } from "react";
import { Icon, useAppTranslation } from "../ui/kit";
import { useRememberedOpen } from "./sectionMemory";

/** True inside the inspector panel, where every section collapses. */
export const InspectorPanelContext = createContext(false);

export interface InspectorSectionProps {
  title: string;
  action?: ReactNode;
  collapsible?: boolean;
  defaultOpen?: boolean;
  badge?: string;
  badgeTitle?: string;
  persistKey?: string;
  testId?: string;
  onboardingId?: string;
  children?: ReactNode;
}

export function InspectorSection(p: InspectorSectionProps) {
  const inPanel = useContext(InspectorPanelContext);
  const collapsible = inPanel || !!p.collapsible;
  const defaultOpen = p.defaultOpen ?? true;
  const [localOpen, setLocalOpen] = useState(defaultOpen);
  const [keptOpen, setKeptOpen] = useRememberedOpen(p.persistKey ?? "", defaultOpen);
  const open = !collapsible || (p.persistKey ? keptOpen : localOpen);
  const toggle = () => (p.persistKey ? setKeptOpen(!open) : setLocalOpen(!open));
  return (
    <section
      className={`ins-section${open ? " is-open" : ""}`}
      data-testid={p.testId}
      data-onboarding={p.onboardingId}
      data-section={p.persistKey}
    >
      <div className="ins-section__head">
        {collapsible ? (
          <button
            type="button"
            className="ins-section__toggle"
            aria-expanded={open}
            onClick={toggle}
          >
            <Icon name={open ? "chevron-down" : "chevron-right"} size={12} />
            <span className="ins-section__title">{p.title}</span>
          </button>
        ) : (
          <span className="ins-section__title">{p.title}</span>
        )}
        {p.badge && (
          <span className="ins-badge" title={p.badgeTitle}>
            {p.badge}
          </span>
        )}
        {p.action && <span className="ins-section__action">{p.action}</span>}
      </div>
      {open && <div className="ins-section__body">{p.children}</div>}
    </section>
  );
}

export interface AdvancedDisclosureProps {
  label: string;
  expanded: boolean;
  toggle: () => void;
  title?: string;
  showBadge?: boolean;
  badgeLabel?: string;
  badgeTitle?: string;
  children?: ReactNode;
}

export function AdvancedDisclosure(p: AdvancedDisclosureProps) {
  return (
    <div className={`ins-advanced${p.expanded ? " is-open" : ""}`}>
      <button
        type="button"
        className="ins-advanced__toggle"
        aria-expanded={p.expanded}
        title={p.title}
        onClick={p.toggle}
      >
        <Icon name={p.expanded ? "chevron-down" : "chevron-right"} size={12} />
        {p.label}
        {p.showBadge && (
          <span className="ins-badge" title={p.badgeTitle}>
            {p.badgeLabel}
          </span>
        )}
      </button>
      {p.expanded && <div className="ins-advanced__body">{p.children}</div>}
    </div>
  );
}

/** The advanced group of a settings block: disclosure, "modified" badge and reset. */
export function AdvancedGroup(p: {
  section: string;
  /** "Other" inside the essentials bar; "Advanced" otherwise. */
  label?: string;
  modified: boolean;
  onReset: () => void;
  disabled?: boolean;
  onReadOnlyAttempt?: () => void;
  children?: ReactNode;
}) {
  const { t } = useAppTranslation();
  // Starts open only when it holds a setting.
  const [open, setOpen] = useState(p.modified);
  return (
    <AdvancedDisclosure
      label={p.label ?? t("inspector.advanced")}
      expanded={open}
      toggle={() => setOpen(!open)}
      title={t(open ? "inspector.hideAdvanced" : "inspector.showAdvanced", { section: p.section })}
      showBadge={p.modified}
      badgeLabel={t("inspector.modified")}
      badgeTitle={t("inspector.modifiedTitle")}
    >
      {p.children}
      <button
        type="button"
        className="ins-btn ins-advanced__reset"
        disabled={!p.modified}
        title={t(p.modified ? "inspector.resetAdvancedTitle" : "inspector.resetAdvancedNone")}
        onClick={() => (p.disabled ? p.onReadOnlyAttempt?.() : p.onReset())}
      >
        {t("inspector.resetDefaults")}
      </button>
    </AdvancedDisclosure>
  );
}
