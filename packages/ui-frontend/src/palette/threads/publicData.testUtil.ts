import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { FetchLike } from "./catalog";

const PUBLIC = fileURLToPath(new URL("../../../public", import.meta.url));

/** Serves the front end's public folder (the copied shipped data) to loaders in tests. */
export const publicFetch: FetchLike = async (url) => {
  try {
    const text = await readFile(PUBLIC + url, "utf8");
    return { ok: true, status: 200, json: async () => JSON.parse(text) };
  } catch {
    return { ok: false, status: 404, json: async () => null };
  }
};
