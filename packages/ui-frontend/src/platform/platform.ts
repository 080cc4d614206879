import { createDesktopPlatform } from "./desktop";
import { invoke, isDesktopHost, listen } from "./host";
import type { EngineOperations, Platform } from "./types";
import { createWebPlatform } from "./web";

/** "desktop" when the host's bridge object is present, else "web" (also without a window). */
export function detectPlatform(): "desktop" | "web" {
  return isDesktopHost() ? "desktop" : "web";
}

let instance: Platform | null = null;
let engineFactory: (() => EngineOperations) | null = null;

/** Names the engine operations every platform uses; the engine module registers the pool's. */
export function setEngineOperationsFactory(factory: () => EngineOperations): void {
  engineFactory = factory;
}

/** The platform singleton, created on first use. */
export function getPlatform(): Platform {
  if (instance) return instance;
  if (!engineFactory) throw new Error("platform: no engine operations registered");
  const web = createWebPlatform(engineFactory());
  instance = detectPlatform() === "desktop" ? createDesktopPlatform({ invoke, listen }, web) : web;
  return instance;
}

/** Replaces the singleton (null forgets it, so the next `getPlatform` builds a new one). */
export function setPlatformForTesting(platform: Platform | null): void {
  instance = platform;
}
