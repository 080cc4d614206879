// The browser-test harness: a static server for the built test pages on 127.0.0.1 and Debian's
// Chromium driven by playwright-core, in one of two projects: "default" (no GPU, the 2D paths)
// and "gpu" (WebGPU on SwiftShader).
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type BrowserContext, type Page } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const PAGES_DIR = path.resolve(here, "../../dist-browser-tests");
export const CHROMIUM = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";

export type BrowserProject = "default" | "gpu";

const COMMON_FLAGS = [
  "--no-sandbox",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
const PROJECT_FLAGS: Record<BrowserProject, string[]> = {
  default: ["--disable-gpu"],
  gpu: [
    "--enable-unsafe-webgpu",
    "--use-angle=swiftshader",
    "--enable-features=Vulkan",
    "--use-vulkan=swiftshader",
  ],
};

const MIME: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".css": "text/css",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ttf": "font/ttf",
  ".woff2": "font/woff2",
};

/** The built application (`npm run build`), served with its routes falling back to index.html. */
export const APP_DIR = path.resolve(here, "../../dist");

/**
 * Serves `root` on 127.0.0.1 (a free port); paths never leave `root`. With `spa`, a path
 * without a file extension that names no file answers index.html, as a web host of the app would.
 */
export async function startStaticServer(
  root: string,
  options: { spa?: boolean } = {},
): Promise<{ url: string; close: () => Promise<void> }> {
  const base = path.resolve(root);
  const server: Server = createServer((req, res) => {
    let rel: string;
    try {
      rel = decodeURIComponent(new URL(req.url ?? "/", "http://127.0.0.1").pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    let file = path.resolve(base, "." + (rel.endsWith("/") ? rel + "index.html" : rel));
    if (options.spa && path.extname(rel) === "" && (!existsSync(file) || !statSync(file).isFile()))
      file = path.join(base, "index.html");
    if (!file.startsWith(base + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
      return;
    }
    res.writeHead(200, {
      "Content-Type": MIME[path.extname(file)] ?? "application/octet-stream",
      "Cache-Control": "no-store",
    });
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as { port: number };
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

export interface TestBrowser {
  context: BrowserContext;
  /** Opens a built test page ("stitch-pool.html") and forwards its console to ours. */
  open(pageName: string): Promise<Page>;
  close(): Promise<void>;
}

/** Starts the server and a Chromium of the project with a fresh profile. */
export async function launchTestBrowser(project: BrowserProject = "default"): Promise<TestBrowser> {
  if (!existsSync(PAGES_DIR))
    throw new Error(`test pages not built: ${PAGES_DIR} (npm run build:browser-tests)`);
  const server = await startStaticServer(PAGES_DIR);
  const profile = mkdtempSync(path.join(tmpdir(), "fennorbeck-chromium-"));
  let context: BrowserContext;
  try {
    // launchPersistentContext passes the profile as Chromium's --user-data-dir.
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: [...COMMON_FLAGS, ...PROJECT_FLAGS[project]],
    });
  } catch (err) {
    await server.close();
    rmSync(profile, { recursive: true, force: true });
    throw err;
  }
  return {
    context,
    async open(pageName) {
      const page = await context.newPage();
      page.on("console", (msg) => {
        if (msg.text().startsWith("Failed to load resource")) return;
        if (msg.type() === "error" || msg.type() === "warning")
          console.log(`[page ${msg.type()}] ${msg.text()}`);
      });
      page.on("pageerror", (err) => console.log(`[page error] ${err.message}`));
      page.on("response", (r) => {
        // Browsers ask for a favicon on their own; any other miss is worth seeing.
        if (r.status() >= 400 && !r.url().endsWith("/favicon.ico"))
          console.log(`[page] ${r.status()} ${r.url()}`);
      });
      await page.goto(new URL(pageName, server.url).href);
      return page;
    },
    async close() {
      await context.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export interface AppBrowser {
  context: BrowserContext;
  /** The address of a route of the served app. */
  url(route: string): string;
  close(): Promise<void>;
}

/** Serves the built application (`npm run build`) and starts a Chromium of the project (no GPU by default) on a fresh profile. */
export async function launchAppBrowser(
  viewport: { width: number; height: number } = { width: 1280, height: 800 },
  project: BrowserProject = "default",
): Promise<AppBrowser> {
  if (!existsSync(path.join(APP_DIR, "index.html")))
    throw new Error(`app not built: ${APP_DIR} (npm run build)`);
  const server = await startStaticServer(APP_DIR, { spa: true });
  const profile = mkdtempSync(path.join(tmpdir(), "fennorbeck-app-"));
  let context: BrowserContext;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: [...COMMON_FLAGS, ...PROJECT_FLAGS[project]],
      viewport,
    });
  } catch (err) {
    await server.close();
    rmSync(profile, { recursive: true, force: true });
    throw err;
  }
  return {
    context,
    url: (route) => new URL(route, server.url).href,
    async close() {
      await context.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** Waits until the header no longer says stitches are being generated (they regenerate in workers). */
export async function stitchesSettled(p: Page): Promise<void> {
  // No vitest here: the benchmarks share this harness outside the test runner.
  await p.waitForTimeout(150);
  const until = Date.now() + 20_000;
  while ((await p.getByText("Generating stitches…").count()) > 0) {
    if (Date.now() > until) throw new Error("stitches still generating after 20 s");
    await p.waitForTimeout(100);
  }
}

/** The design canvas as pixels, once two grabs in a row agree (stitches may still arrive). */
export async function settledCanvas(p: Page): Promise<Buffer> {
  const canvas = p.locator("[data-testid=design-canvas]");
  let last = await canvas.screenshot();
  for (let i = 0; i < 20; i++) {
    await p.waitForTimeout(150);
    const next = await canvas.screenshot();
    if (next.equals(last)) return next;
    last = next;
  }
  return last;
}

/**
 * Arms a tool from the application's rail as a person would: the slot showing it, else the
 * variant menu (right click) of the slot that holds it.
 */
export async function chooseRailTool(page: Page, label: string): Promise<void> {
  const rail = page.getByRole("toolbar", { name: "Tools" });
  const shown = rail.getByRole("button", { name: label, exact: true });
  if ((await shown.count()) > 0) return shown.click();
  for (const slot of await rail.locator('[aria-haspopup="menu"]').all()) {
    await slot.click({ button: "right" });
    const menu = page.getByRole("menu");
    await menu.waitFor();
    const item = menu.getByRole("menuitem").filter({
      has: page.locator(".dropdown-menu__label", { hasText: new RegExp(`^${label}$`) }),
    });
    if ((await item.count()) > 0) return item.click();
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
  }
  throw new Error(`the rail offers no tool named ${label}`);
}

/** A fresh page of the served application with empty storage, in a new design's editor. */
export async function openNewDesign(app: AppBrowser): Promise<Page> {
  const page = await app.context.newPage();
  page.on("pageerror", (err) => console.log(`[page error] ${err.message}`));
  await page.goto(app.url("/"));
  await page.evaluate(() => localStorage.clear());
  await page.goto(app.url("/"));
  await page.getByRole("button", { name: "New Design" }).click();
  await page.locator("[data-testid=design-canvas]").waitFor();
  return page;
}

/** Opens file bytes in the page as a person would: dropped on the window under `name`. */
export async function dropFile(page: Page, bytes: Uint8Array, name: string): Promise<void> {
  await page.evaluate(
    ([b, n]) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(b as number[])], n as string));
      for (const type of ["dragover", "drop"])
        window.dispatchEvent(new DragEvent(type, { dataTransfer: data, cancelable: true }));
    },
    [Array.from(bytes), name] as const,
  );
}

/** The middle of the design canvas in page pixels. */
export async function canvasCentre(p: Page): Promise<{ x: number; y: number }> {
  const box = (await p.locator("[data-testid=design-canvas]").boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** A left-button drag between two page points, moved in `steps` steps. */
export async function mouseDrag(
  p: Page,
  from: { x: number; y: number },
  to: { x: number; y: number },
  steps = 10,
): Promise<void> {
  await p.mouse.move(from.x, from.y);
  await p.mouse.down();
  await p.mouse.move(to.x, to.y, { steps });
  await p.mouse.up();
}

/** Drags a w×h rectangle with the rail's rectangle tool, dx pixels right of the canvas centre; returns its centre. */
export async function drawRectangle(page: Page, dx = 0, w = 120, h = 80) {
  await chooseRailTool(page, "Rectangle");
  const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
  const x = box.x + box.width / 2 + dx;
  const y = box.y + box.height / 2;
  await page.mouse.move(x - w / 2, y - h / 2);
  await page.mouse.down();
  await page.mouse.move(x + w / 2, y + h / 2, { steps: 6 });
  await page.mouse.up();
  return { x, y };
}
