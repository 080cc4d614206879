// The single-page application's routes.

export type Route =
  | { kind: "home" }
  | { kind: "designs" }
  | { kind: "published" }
  | { kind: "sketchpad" }
  | { kind: "design"; cloudId: string }
  | { kind: "share"; shareLinkId: string };

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

export function isDesignUuid(text: string): boolean {
  return UUID.test(text);
}

export function parseRoute(path: string): Route {
  const p = path.replace(/^\/+|\/+$/g, "");
  if (p === "" || p === "home") return { kind: "home" };
  if (p === "design/new") return { kind: "sketchpad" };
  if (p === "designs") return { kind: "designs" };
  if (p === "published") return { kind: "published" };
  const design = /^design\/(?:cloud\/)?([^/]+)$/.exec(p);
  if (design && isDesignUuid(design[1])) return { kind: "design", cloudId: design[1] };
  const share = /^share\/([^/]+)$/.exec(p);
  if (share && isDesignUuid(share[1])) return { kind: "share", shareLinkId: share[1] };
  return { kind: "home" };
}

export const designPath = (id: string) => "/design/" + id;
export const sharePath = (id: string) => "/share/" + id;
export const NEW_DESIGN_PATH = "/design/new";
export const HOME_PATH = "/";
export const DESIGNS_PATH = "/designs";
export const PUBLISHED_PATH = "/published";

export function routeHasDesign(route: Route): boolean {
  return route.kind === "sketchpad" || route.kind === "design" || route.kind === "share";
}
