/** One colour of a thread chart. Codes stay text: leading zeros matter. */
export interface ThreadColor {
  code: string;
  name: string;
  hex: string;
  weight?: number;
}

export interface ThreadChartIndexEntry {
  brand: string;
  chart: string;
  color_count: number;
  weight?: number;
  file: string;
}

export interface ThreadChart {
  brand: string;
  chart: string;
  color_count: number;
  weight?: number;
  colors: ThreadColor[];
}

export type FetchLike = (url: string) => Promise<Pick<Response, "ok" | "status" | "json">>;

export const THREAD_CATALOG_BASE = "/threads";

// Only successful loads are shared for the session: a transient failure (a
// 503, a dropped connection) must not hide the charts until the page reloads.
const cache = new Map<string, Promise<unknown>>();

function loadOnce<T>(
  url: string,
  fetcher: FetchLike,
  failure: (status: number) => string,
): Promise<T> {
  const hit = cache.get(url);
  if (hit) return hit as Promise<T>;
  const pending = (async () => {
    const res = await fetcher(url);
    if (!res.ok) throw new Error(`${failure(res.status)}`);
    return (await res.json()) as T;
  })();
  cache.set(url, pending);
  pending.catch(() => {
    if (cache.get(url) === pending) cache.delete(url);
  });
  return pending;
}

const globalFetch: FetchLike = (url) => fetch(url);

export function loadThreadCatalogIndex(
  fetcher: FetchLike = globalFetch,
  base = THREAD_CATALOG_BASE,
): Promise<ThreadChartIndexEntry[]> {
  return loadOnce(`${base}/_index.json`, fetcher, (s) => `Thread catalog index unavailable (${s})`);
}

export function loadThreadChart(
  file: string,
  fetcher: FetchLike = globalFetch,
  base = THREAD_CATALOG_BASE,
): Promise<ThreadChart> {
  return loadOnce(`${base}/${file}`, fetcher, (s) => `Thread catalog ${file} unavailable (${s})`);
}

/** What an agent tool's context offers for reading the files beside the front end. */
export interface PublicAssetContext {
  assets: { fetchPublic: FetchLike };
}

const CHART_ID = /^[\w.-]+\.json$/;

export function isThreadChartId(id: string): boolean {
  return CHART_ID.test(id) && id !== "_index.json";
}

/** A chart by its file id, with the texts agents are given on failure. */
export async function loadThreadChartById(
  context: PublicAssetContext,
  id: string,
): Promise<ThreadChart> {
  if (!isThreadChartId(id)) {
    throw new Error(`"${id}" is not a thread chart id; see list_options threadCharts`);
  }
  try {
    return await loadThreadChart(id, context.assets.fetchPublic);
  } catch {
    throw new Error(`no thread chart "${id}"; see list_options threadCharts`);
  }
}

/** For tests: forget every cached load. */
export function resetThreadCatalogCache(): void {
  cache.clear();
}
