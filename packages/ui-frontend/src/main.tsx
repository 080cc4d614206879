// The page's entry: the translation tables load first, then the application starts.
import "./styles/index.css";
import "./i18n/i18n";
import { installGpuDeviceMonitor } from "./runtime/gpuMonitor";
import { trackInputSurfaces } from "./runtime/interactions";
import { startApplication } from "./app/startup";

installGpuDeviceMonitor();
trackInputSurfaces(window);
startApplication();
