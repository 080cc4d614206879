export * from "./types";
export { API_BASE_URL } from "./config";
export {
  MACHINE_FILE_EXTENSIONS,
  machineFileExtension,
  fireAndForget,
  agentSaveFileName,
  type MachineFileExtension,
} from "./files";
export { toEncodableBlock, fromSyncedBlock } from "./blocks";
export { createWebPlatform } from "./web";
export { createPoolEngine } from "./poolEngine";
export { createDesktopPlatform, UPDATER_PROGRESS_EVENT, type HostBridgeCalls } from "./desktop";
export { detectPlatform, getPlatform, setPlatformForTesting } from "./platform";
export { invoke, listen, isDesktopHost } from "./host";
