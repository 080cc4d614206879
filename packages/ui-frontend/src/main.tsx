import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
// Translations are configured before anything mounts.
import "./i18n/i18n";
import { invoke, isDesktopHost } from "./platform/host";
import { installGpuDeviceMonitor } from "./runtime/gpuMonitor";
import { trackInputSurfaces } from "./runtime/interactions";

// Placeholder page until the application root lands: proves the bridge to the host.
function App() {
  const [answer, setAnswer] = useState<string>(
    isDesktopHost() ? "asking the host…" : "running in a browser",
  );
  const [version, setVersion] = useState<string>("");
  useEffect(() => {
    if (!isDesktopHost()) return;
    invoke<boolean>("self_update_supported").then(
      (v) => setAnswer(`self_update_supported: ${String(v)}`),
      (e: unknown) => setAnswer(`host error: ${e instanceof Error ? e.message : String(e)}`),
    );
    invoke<string>("plugin:app|version").then(setVersion, () => setVersion(""));
  }, []);
  return (
    <main>
      <h1>Fennorbeck {version}</h1>
      <p id="host-answer">{answer}</p>
    </main>
  );
}

installGpuDeviceMonitor();
trackInputSurfaces(window);
createRoot(document.getElementById("root")!).render(<App />);
