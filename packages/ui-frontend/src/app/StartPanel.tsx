// The home route's start panel: a new design, opening a project, and the desktop's recent files.
import { useAppTranslation } from "../i18n/useAppTranslation";

export interface StartPanelProps {
  onNewDesign: () => void;
  /** The host's file dialog on the desktop, the browser's file picker elsewhere. */
  onOpenDialog: () => void;
  recentFiles: readonly string[];
  onOpenRecent?: (path: string) => void;
}

export function StartPanel(p: StartPanelProps) {
  const { t } = useAppTranslation();
  return (
    <main
      className="start-panel"
      style={{
        height: "100%",
        overflow: "auto",
        background: "var(--canvas-bg, var(--fallback-canvas-bg))",
        color: "var(--text-primary)",
      }}
    >
      <div style={{ maxWidth: 720, margin: "0 auto", padding: "64px 24px" }}>
        <h1 style={{ margin: "0 0 4px", fontSize: 28 }}>Fennorbeck</h1>
        <p style={{ margin: "0 0 28px", color: "var(--text-secondary)" }}>
          {t("app.startTagline")}
        </p>
        <div style={{ display: "flex", gap: 12, flexWrap: "wrap" }}>
          <button type="button" className="btn btn--primary" onClick={p.onNewDesign}>
            {t("common.newDesign")}
          </button>
          <button type="button" className="btn btn--outline" onClick={p.onOpenDialog}>
            {t("app.openEllipsis")}
          </button>
        </div>
        {p.onOpenRecent && p.recentFiles.length > 0 && (
          <section style={{ marginTop: 36 }}>
            <h2 style={{ fontSize: 15, margin: "0 0 8px" }}>{t("app.recentFiles")}</h2>
            <ul style={{ listStyle: "none", margin: 0, padding: 0 }}>
              {p.recentFiles.map((path) => (
                <li key={path}>
                  <button
                    type="button"
                    title={path}
                    onClick={() => p.onOpenRecent!(path)}
                    style={{
                      font: "inherit",
                      width: "100%",
                      textAlign: "left",
                      padding: "6px 8px",
                      border: "none",
                      borderRadius: 4,
                      background: "transparent",
                      color: "var(--text-primary)",
                      cursor: "pointer",
                      overflow: "hidden",
                      textOverflow: "ellipsis",
                      whiteSpace: "nowrap",
                    }}
                  >
                    {path.split(/[\\/]/).pop()}{" "}
                    <span style={{ color: "var(--text-muted)" }}>{path}</span>
                  </button>
                </li>
              ))}
            </ul>
          </section>
        )}
      </div>
    </main>
  );
}
