// The router: the current route, parsed from the page path, and navigation that writes it back.
import {
  DESIGNS_PATH,
  HOME_PATH,
  NEW_DESIGN_PATH,
  PUBLISHED_PATH,
  designPath,
  parseRoute,
  sharePath,
  type Route,
} from "../routes";

export type RouteListener = (route: Route) => void;

/** The slice of `window` the router needs, so tests can hand in a fake. */
export interface RouterWindow {
  location: { pathname: string };
  history: { pushState(data: unknown, unused: string, url: string): void };
  addEventListener(type: "popstate", fn: () => void): void;
  removeEventListener(type: "popstate", fn: () => void): void;
}

export function sameRoute(a: Route, b: Route): boolean {
  if (a.kind !== b.kind) return false;
  if (a.kind === "design" && b.kind === "design")
    return a.cloudId.toLowerCase() === b.cloudId.toLowerCase();
  if (a.kind === "share" && b.kind === "share")
    return a.shareLinkId.toLowerCase() === b.shareLinkId.toLowerCase();
  return true;
}

function safeParse(path: unknown): Route {
  try {
    return parseRoute(typeof path === "string" ? path : "");
  } catch {
    return { kind: "home" };
  }
}

export class AppRouter {
  private route: Route;
  private readonly listeners = new Set<RouteListener>();
  private readonly onPop = () => {
    this.route = safeParse(this.win.location.pathname);
    this.notify();
  };

  constructor(private readonly win: RouterWindow = window) {
    this.route = safeParse(win.location.pathname);
    win.addEventListener("popstate", this.onPop);
  }

  current(): Route {
    return this.route;
  }

  subscribe(listener: RouteListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  dispose(): void {
    this.win.removeEventListener("popstate", this.onPop);
    this.listeners.clear();
  }

  navigateToDesign(id: string): void {
    this.go({ kind: "design", cloudId: id }, designPath(id));
  }
  navigateToShare(id: string): void {
    this.go({ kind: "share", shareLinkId: id }, sharePath(id));
  }
  navigateToSketchpad(): void {
    this.go({ kind: "sketchpad" }, NEW_DESIGN_PATH);
  }
  navigateToHome(): void {
    this.go({ kind: "home" }, HOME_PATH);
  }
  navigateToDesigns(): void {
    this.go({ kind: "designs" }, DESIGNS_PATH);
  }
  navigateToPublished(): void {
    this.go({ kind: "published" }, PUBLISHED_PATH);
  }

  private go(target: Route, path: string): void {
    if (sameRoute(target, this.route)) return;
    this.route = target;
    try {
      this.win.history.pushState(null, "", path);
    } catch {
      // A page without history (a sandboxed frame) still switches screens.
    }
    this.notify();
  }

  private notify(): void {
    for (const l of [...this.listeners]) l(this.route);
  }
}
