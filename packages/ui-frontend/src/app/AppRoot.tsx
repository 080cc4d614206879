// The application root: owns the router's current route, the open design and the settings in
// use, applies the theme and window title, and shows the route's screen.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { getPlatform, invoke, isDesktopHost, type Platform } from "../platform";
import { listenForFileOpens } from "../platform/deepLinks";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { i18n } from "../i18n/i18n";
import { clampDevicePpi, ppiFromScreen, resolveTheme } from "../settings";
import { applyThemeVariables } from "../runtime/theme";
import { useToast } from "../ui/toast/toast";
import { routeHasDesign, type Route } from "../routes";
import { menuModeForRoute, setNativeMenuMode } from "../editor/commands/nativeMenu";
import { ConfirmDialog, LeaveDesignDialog, OpenOrAddDialog } from "./dialogs";
import { EditorScreen, type EditorUi } from "./EditorScreen";
import { StartPanel } from "./StartPanel";
import { OpenDesign, windowTitleFor, type ToastLevel } from "./openDesign";
import type { AppRouter } from "./router";
import { RegenStatusHub, storeServicesFactory } from "./services";
import { SettingsState } from "./settingsState";
import { canAutosave, classifyDroppedFile, type DroppedFileKind } from "../files";
import { pickFiles } from "../files/importPattern";
import { DesignSaver, type ProjectFileAccess } from "./saveDesign";

export interface AppRootProps {
  router: AppRouter;
  settings?: SettingsState;
  platform?: Platform;
}

// No cloud back end is wired into this build yet: cloud routes take their "not configured" branches.
const cloudConfigured = false;

/** Project saves through the desktop host: its save dialog grants the write of the picked path. */
const hostProjectFiles: ProjectFileAccess = {
  pickSavePath: async (defaultPath, filterName) => {
    const path = await invoke<string | null>("plugin:dialog|save", {
      defaultPath,
      filters: [{ name: filterName, extensions: ["vemb"] }],
    });
    return typeof path === "string" && path !== "" ? path : null;
  },
  writeFile: async (path, bytes) => {
    await invoke("plugin:fs|write_file", { path, data: Array.from(bytes) });
  },
};

/** The design's own part of the page title, kept in step with the store. */
function useWindowTitle(od: OpenDesign, platform: Platform) {
  const snap = useSyncExternalStore(
    (cb) => od.subscribe(cb),
    () => od.snapshot(),
  );
  const title = useSyncExternalStore(
    (cb) => snap.store.subscribe(cb),
    () => snap.store.getSnapshot().title,
  );
  useEffect(() => {
    platform.window.setTitle(windowTitleFor(title));
  }, [title, platform]);
}

/** The desktop asks the host for the screen's resolution until the person calibrates. */
async function detectDevicePpi(platform: Platform, settings: SettingsState): Promise<void> {
  const s = settings.get();
  if (s.devicePpiCalibrated || s.devicePpi !== 96) return;
  let ppi = await platform.detectScreenPpi();
  if (ppi === null && typeof screen !== "undefined") {
    // An estimate: a 96-dpi CSS pixel scaled by the device pixel ratio over a typical panel.
    ppi = ppiFromScreen(screen.width * (window.devicePixelRatio || 1), (screen.width / 96) * 25.4);
  }
  const value = clampDevicePpi(ppi ?? 96);
  if (value !== settings.get().devicePpi) settings.update("devicePpi", value);
}

export function AppRoot({
  router,
  settings: givenSettings,
  platform: givenPlatform,
}: AppRootProps) {
  const { t } = useAppTranslation();
  // The provider's own service: reachable from the first effect on, unlike the page-wide one,
  // which registers only after its children's effects ran.
  const toastService = useToast();
  const toastRef = useRef(toastService);
  toastRef.current = toastService;
  const toastAt = useCallback(
    (level: ToastLevel | undefined, text: string) =>
      toastRef.current.toast(text, { level: level ?? "info" }),
    [],
  );
  const settings = useMemo(() => givenSettings ?? new SettingsState(), [givenSettings]);
  const platform = useMemo(() => givenPlatform ?? getPlatform(), [givenPlatform]);
  const regenStatus = useMemo(() => new RegenStatusHub(), []);
  const openDesign = useMemo(
    () =>
      new OpenDesign({
        router,
        settings,
        t: (key, params) => i18n.t(key, params ?? {}) as string,
        toast: (text, level) => toastAt(level, text),
        startServices: storeServicesFactory({
          platform: () => platform,
          settings,
          t: (key, params) => i18n.t(key, params ?? {}) as string,
          toast: (text, level) => toastAt(level, text),
          regenStatus,
          autosave: canAutosave(),
        }),
        readByPath: (path) => platform.openProjectFromPath(path),
        isDesktop: platform.kind === "desktop",
      }),
    [router, settings, platform, regenStatus, toastAt],
  );
  useEffect(() => () => openDesign.dispose(), [openDesign]);
  const saver = useMemo(
    () =>
      new DesignSaver({
        openDesign,
        platform,
        files: hostProjectFiles,
        settings,
        t: (key, params) => i18n.t(key, params ?? {}) as string,
        toast: (text, level) => toastAt(level, text),
        progress: (text) => {
          toastAt("info", text);
          return () => {};
        },
        cloudConfigured,
      }),
    [openDesign, platform, settings, toastAt],
  );

  const route = useSyncExternalStore(
    (cb) => router.subscribe(cb),
    () => router.current(),
  );
  const s = useSyncExternalStore(
    (cb) => settings.subscribe(cb),
    () => settings.get(),
  );
  const od = useSyncExternalStore(
    (cb) => openDesign.subscribe(cb),
    () => openDesign.snapshot(),
  );
  const [leaveOpen, setLeaveOpen] = useState(false);
  const [openOrAdd, setOpenOrAdd] = useState<File | null>(null);
  const editorUi = useRef<EditorUi | null>(null);
  const picker = useRef<HTMLInputElement>(null);

  const theme = useMemo(() => resolveTheme(s.themeId, s), [s.themeId, s.customThemes]);
  useEffect(() => applyThemeVariables(theme.tokens), [theme]);
  useEffect(() => {
    if (i18n.language !== s.language) void i18n.changeLanguage(s.language);
  }, [s.language]);
  useWindowTitle(openDesign, platform);
  useEffect(() => void detectDevicePpi(platform, settings).catch(() => {}), [platform, settings]);

  // Cloud routes without a cloud: the editor stays usable on a fresh sketchpad.
  useEffect(() => {
    if (cloudConfigured) return;
    if (route.kind === "design") {
      toastAt("error", t("app.cloudNotConfiguredOpen"));
      router.navigateToSketchpad();
    } else if (route.kind === "share") {
      toastAt("error", t("app.cloudNotConfiguredShare"));
      router.navigateToSketchpad();
    }
  }, [route, router, t, toastAt]);

  // The native menu follows the route; on editor routes the command layer sends it with the
  // shortcut table.
  useEffect(() => {
    if (!platform.nativeMenu || routeHasDesign(route)) return;
    void setNativeMenuMode(menuModeForRoute(route.kind), { isDesktop: true }).catch(() => {});
  }, [route, platform]);

  // Project files the desktop was asked to open (file manager, command line).
  useEffect(() => {
    if (!isDesktopHost()) return;
    return listenForFileOpens((path) => void openDesign.openByPath(path));
  }, [openDesign]);

  const goHome = useCallback(async () => {
    if (!(await openDesign.goHome())) setLeaveOpen(true);
  }, [openDesign]);

  const openDialog = useCallback(async () => {
    try {
      const path = await invoke<string | null>("plugin:dialog|open", {
        multiple: false,
        filters: [{ name: t("filePicker.fennorbeckProject"), extensions: ["vemb"] }],
      });
      if (typeof path === "string" && path !== "") await openDesign.openByPath(path);
    } catch (e) {
      const detail = e instanceof Error ? e.message : String(e);
      toastAt("error", t("toast.fileDialogFailed", { detail }));
    }
  }, [openDesign, t, toastAt]);

  const openFile = useCallback(
    async (file: File) => {
      try {
        await openDesign.requestOpenFile({ name: file.name, bytes: file });
      } catch (e) {
        const detail = e instanceof Error ? e.message : String(e);
        toastAt("error", t("toast.fileReadFailed", { name: file.name, detail }));
      }
    },
    [openDesign, t, toastAt],
  );

  const mergeFile = useCallback(
    async (file: File) => {
      const ui = editorUi.current;
      if (!ui) return;
      try {
        await openDesign.mergeProjectFile(
          { name: file.name, bytes: file },
          { isReadOnly: false, onReadOnlyAttempt: () => {}, ...ui },
        );
      } catch (e) {
        const detail = e instanceof Error ? e.message : String(e);
        toastAt("error", t("toast.fileReadFailed", { name: file.name, detail }));
      }
    },
    [openDesign, t, toastAt],
  );
  const importDesignFile = useCallback(async () => {
    const file = await pickFiles(".vemb");
    if (file) await mergeFile(file);
  }, [mergeFile]);

  // Files dropped on the window: a project dropped on a design with objects asks whether to open
  // it or add it; otherwise it opens (behind the discard question). The other kinds are refused
  // with their reason, or wait for their importers.
  useEffect(() => {
    const hasFiles = (e: DragEvent) =>
      !!e.dataTransfer && Array.from(e.dataTransfer.types).includes("Files");
    const onOver = (e: DragEvent) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      e.dataTransfer!.dropEffect = "copy";
    };
    const onDrop = (e: DragEvent) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      const file = e.dataTransfer!.files[0];
      if (file) void dropFile(file);
    };
    const dropFile = async (file: File) => {
      let kind: DroppedFileKind;
      try {
        kind = await classifyDroppedFile(file);
      } catch (err) {
        const detail = err instanceof Error ? err.message : String(err);
        toastAt("error", t("toast.fileReadFailed", { name: file.name, detail }));
        return;
      }
      if (kind.kind === "reject") toastAt("error", kind.reason);
      else if (kind.kind === "vemb") {
        const design = openDesign.snapshot().store.getSnapshot();
        const hasObjects = design.vectorObjects.length + design.blocks.length > 0;
        if (routeHasDesign(router.current()) && hasObjects && editorUi.current) setOpenOrAdd(file);
        else await openFile(file);
      } else toastAt("info", t("app.notAvailableYet"));
    };
    window.addEventListener("dragover", onOver);
    window.addEventListener("drop", onDrop);
    return () => {
      window.removeEventListener("dragover", onOver);
      window.removeEventListener("drop", onDrop);
    };
  }, [toastAt, t, openFile, openDesign, router]);

  const pending = od.pendingChange;
  return (
    <div
      className="app-root"
      style={{
        height: "100%",
        display: "flex",
        flexDirection: "column",
        background: "var(--panel-bg)",
        color: "var(--text-primary)",
        padding:
          "env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)",
        boxSizing: "border-box",
      }}
    >
      <div style={{ flex: 1, minHeight: 0 }}>{screenFor(route)}</div>
      <input
        ref={picker}
        type="file"
        accept=".vemb"
        hidden
        aria-hidden="true"
        data-testid="project-file-input"
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = "";
          if (file) void openFile(file);
        }}
      />
      <ConfirmDialog
        isOpen={pending !== null}
        title={t(
          pending?.kind === "openVemb" ? "app.discardTitleOpenVemb" : "app.discardTitleNewDesign",
        )}
        body={
          pending?.kind === "openVemb"
            ? t("app.discardBodyReplace", { file: `"${pending.file.name}"` })
            : t("app.discardBodyNewDesign")
        }
        confirmLabel={t("app.discardConfirmLabel")}
        onConfirm={() => void openDesign.confirmPending()}
        onCancel={() => openDesign.cancelPending()}
      />
      <OpenOrAddDialog
        fileName={openOrAdd?.name ?? null}
        onOpen={() => {
          const file = openOrAdd;
          setOpenOrAdd(null);
          if (file) void openFile(file);
        }}
        onAdd={() => {
          const file = openOrAdd;
          setOpenOrAdd(null);
          if (file) void mergeFile(file);
        }}
        onCancel={() => setOpenOrAdd(null)}
      />
      <LeaveDesignDialog
        isOpen={leaveOpen}
        onSave={() =>
          void saver.saveWithIntent("auto").then((outcome) => {
            setLeaveOpen(false);
            if (outcome.kind === "success") void openDesign.leaveToHome(false);
            else if (outcome.kind === "error") toastAt("error", outcome.message);
          })
        }
        onDiscard={() => {
          setLeaveOpen(false);
          void openDesign.leaveToHome(true);
        }}
        onCancel={() => setLeaveOpen(false)}
      />
    </div>
  );

  function screenFor(r: Route) {
    switch (r.kind) {
      case "home":
        return (
          <StartPanel
            onNewDesign={() =>
              openDesign.requestNewDesign() === "nothing" && router.navigateToSketchpad()
            }
            onOpenDialog={
              platform.kind === "desktop" ? () => void openDialog() : () => picker.current?.click()
            }
            recentFiles={s.recentFiles}
            onOpenRecent={
              platform.kind === "desktop" ? (path) => void openDesign.openByPath(path) : undefined
            }
          />
        );
      case "designs":
      case "published":
        return (
          <main style={{ padding: 48, color: "var(--text-secondary)" }}>
            <p>{t("app.cloudNotConfiguredPage")}</p>
            <button type="button" onClick={() => router.navigateToHome()}>
              {t("header.home")}
            </button>
          </main>
        );
      default:
        return (
          <EditorScreen
            openDesign={openDesign}
            settings={settings}
            platform={platform}
            regenStatus={regenStatus}
            theme={theme}
            toast={(text, level) => toastAt(level, text)}
            onNavigateHome={() => void goHome()}
            onRequestNewDesign={() => void openDesign.requestNewDesign()}
            onOpenProjectFile={() =>
              platform.kind === "desktop" ? void openDialog() : picker.current?.click()
            }
            saver={saver}
            cloudConfigured={cloudConfigured}
            editorUi={editorUi}
            onImportDesignFile={() => void importDesignFile()}
          />
        );
    }
  }
}
