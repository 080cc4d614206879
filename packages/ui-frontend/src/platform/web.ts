import { openableUrl } from "./files";
import { WordedError } from "../i18n/wordedError";
import type { EngineOperations, Platform } from "./types";

function desktopOnly(name: string): () => Promise<never> {
  return () =>
    Promise.reject(
      new WordedError("app.desktopOnly", "{{name}} is only available on the desktop app", { name }),
    );
}

/** Starts a download of the data under the name through a temporary object URL. */
export function downloadFile(name: string, data: Uint8Array | string, mimeType: string): void {
  const body = typeof data === "string" ? new TextEncoder().encode(data) : data;
  const blob = new Blob([body as BlobPart], { type: mimeType });
  const url = URL.createObjectURL(blob);
  try {
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    a.rel = "noopener";
    a.style.display = "none";
    document.body.appendChild(a);
    a.click();
    a.remove();
  } finally {
    // Revoked on the next turn: some browsers start the download after click() returns.
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }
}

export function openInBrowser(url: string): void {
  if (openableUrl(url) === null) return;
  globalThis.open?.(url, "_blank", "noopener,noreferrer");
}

/** The browser implementation; complete on its own, with the engine reached through the given operations. */
export function createWebPlatform(engine: EngineOperations): Platform {
  return {
    ...engineMembers(engine),
    kind: "web",
    ipadApp: false,
    window: {
      setTitle(title: string) {
        if (typeof document !== "undefined") document.title = title;
      },
    },
    detectScreenPpi: async () => null,
    openExternal: async (url: string) => openInBrowser(url),
    httpFetch: (url, init) => fetch(url, init),
    saveFile: async (name, data, mimeType) => {
      downloadFile(name, data, mimeType);
      return true;
    },
    openProjectFromPath: desktopOnly("openProjectFromPath"),
    openFontFromPath: desktopOnly("openFontFromPath"),
    openEmbroideryFromPath: desktopOnly("openEmbroideryFromPath"),
  };
}

/** The engine operations as own members bound to their source, so the platform can be spread. */
export function engineMembers(engine: EngineOperations): EngineOperations {
  return {
    generateStitches: (i) => engine.generateStitches(i),
    crossStitchFromGrid: (i) => engine.crossStitchFromGrid(i),
    satinGridFromGrid: (i) => engine.satinGridFromGrid(i),
    satinGridMinCellMm: () => engine.satinGridMinCellMm(),
    syncAllVertices: (b, o) => engine.syncAllVertices(b, o),
    encodePattern: (b, f, o) => engine.encodePattern(b, f, o),
    encodeColorSidecar: (b, e) => engine.encodeColorSidecar(b, e),
    analyzeDensity: (b, o) => engine.analyzeDensity(b, o),
    encodeSnapshot: (b) => engine.encodeSnapshot(b),
    parseSvgBytes: (b, r) => engine.parseSvgBytes(b, r),
    parsePdfBytes: (b, p, r) => engine.parsePdfBytes(b, p, r),
    pdfPageCount: (b) => engine.pdfPageCount(b),
    letteringLayout: (f, i, t, s, l, a, h) => engine.letteringLayout(f, i, t, s, l, a, h),
    letteringFaceIndex: (f, i) => engine.letteringFaceIndex(f, i),
    letteringDigitizeGlyph: (f, i, g, m, c) => engine.letteringDigitizeGlyph(f, i, g, m, c),
    booleanOp: (a, b, o) => engine.booleanOp(a, b, o),
    booleanOpMany: (s, o, w) => engine.booleanOpMany(s, o, w),
    sliceShape: (s, c) => engine.sliceShape(s, c),
    sliceShapeByPaths: (s, c, j) => engine.sliceShapeByPaths(s, c, j),
    growInto: (s, i, m, w, d) => engine.growInto(s, i, m, w, d),
    decodePicture: (b) => engine.decodePicture(b),
    autodigitizePhotostitchPlan: (r, w, h, p) => engine.autodigitizePhotostitchPlan(r, w, h, p),
    autodigitizePhotostitchReconnect: (p, r) => engine.autodigitizePhotostitchReconnect(p, r),
    autodigitizeTraceImageToSvg: (r, w, h, p) => engine.autodigitizeTraceImageToSvg(r, w, h, p),
    autodigitizeRedworkPaths: (i, p) => engine.autodigitizeRedworkPaths(i, p),
    autodigitizeStitchTypes: (r, p) => engine.autodigitizeStitchTypes(r, p),
    autodigitizeTraceMask: (m, w, h, p) => engine.autodigitizeTraceMask(m, w, h, p),
    offsetBezierPathWithCorners: (a, o, i, h, c, s) =>
      engine.offsetBezierPathWithCorners(a, o, i, h, c, s),
  };
}
