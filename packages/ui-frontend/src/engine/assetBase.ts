// The page's own static files (engine and GPU modules) sit under the build's base folder, not
// beside the current route: "/design/new" must still load "/engine/…".

const BUILD_BASE = (import.meta as { env?: { BASE_URL?: string } }).env?.BASE_URL ?? "./";

/** `path` under the build's base, resolved against the page's address. */
export function staticAssetUrl(path: string, pageHref: string, base = BUILD_BASE): string {
  return new URL(path, new URL(base, pageHref)).href;
}
