// Start-up: settings migration, global error handlers, translations and page set-up, then the
// root inside its providers.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { i18n } from "../i18n/i18n";
import { loadUserSettings, migratePenFillDefault } from "../settings";
import { ToastProvider } from "../ui/toast/toast";
import { AppRoot } from "./AppRoot";
import { installGlobalErrorHandlers } from "./globalErrors";
import { AppRouter } from "./router";
import { SettingsState } from "./settingsState";
import { getPlatform } from "../platform";
import { loadReferencePicture, registerPictureBitmap } from "../files";
import { loadEngineModule } from "../files/importPattern";
import { setPictureRegistry } from "../pictures/reference";
import { setRenderEngineLoader, type TriangulatingEngine } from "../gpu/uploads";

/** The page-wide services the picture painters and the canvas reach without the root. */
export function connectPageServices(): void {
  // Agents' reference pictures are read and registered like pictures the person adds.
  setPictureRegistry({
    loadReferencePicture: (file) => loadReferencePicture(file),
    registerPictureBitmap: (path, entry) =>
      registerPictureBitmap(path, {
        bitmap: (entry.bitmap as ImageBitmap | null) ?? null,
        bytes: entry.bytes,
        mime: entry.mime,
      }),
  });
  // The canvas triangulates appliqué fabric through the main-thread engine, loaded on first need.
  setRenderEngineLoader(async () => (await loadEngineModule()) as unknown as TriangulatingEngine);
}

/** Moves a pending AI-generation id from the address into session storage, where importers look. */
function takeGenerationId(): void {
  try {
    const url = new URL(window.location.href);
    const id = url.searchParams.get("generation");
    if (!id) return;
    sessionStorage.setItem("fennorbeck.pendingGeneration", id);
    url.searchParams.delete("generation");
    window.history.replaceState(window.history.state, "", url.pathname + url.search + url.hash);
  } catch {
    // Without storage the generation is simply not resumed.
  }
}

export function startApplication(): void {
  migratePenFillDefault();
  installGlobalErrorHandlers(window);
  takeGenerationId();
  connectPageServices();
  const element = document.getElementById("root");
  if (!element) throw new Error("#root element missing from index.html");
  const settings = new SettingsState(loadUserSettings());
  settings.follow(window);
  void i18n.changeLanguage(settings.get().language);
  for (const el of [document.documentElement, document.body]) el.style.height = "100%";
  document.body.style.margin = "0";
  element.style.height = "100%";
  const router = new AppRouter(window);
  createRoot(element).render(
    <StrictMode>
      <ToastProvider>
        <AppRoot router={router} settings={settings} platform={getPlatform()} />
      </ToastProvider>
    </StrictMode>,
  );
}
