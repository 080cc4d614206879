import { createDesktopPlatform } from "./desktop";
import { invoke, isDesktopHost, listen } from "./host";
import { createPoolEngine } from "./poolEngine";
import type { Platform } from "./types";
import { createWebPlatform } from "./web";

/** "desktop" when the host's bridge object is present, else "web" (also without a window). */
export function detectPlatform(): "desktop" | "web" {
  return isDesktopHost() ? "desktop" : "web";
}

let instance: Platform | null = null;

/** The platform singleton, created on first use. */
export function getPlatform(): Platform {
  if (instance) return instance;
  const web = createWebPlatform(createPoolEngine());
  instance = detectPlatform() === "desktop" ? createDesktopPlatform({ invoke, listen }, web) : web;
  return instance;
}

/** Replaces the singleton (null forgets it, so the next `getPlatform` builds a new one). */
export function setPlatformForTesting(platform: Platform | null): void {
  instance = platform;
}
