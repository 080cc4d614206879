/**
 * The base address of the application's web API; paths such as
 * "/api/auth/apple/token" are appended. Set at build time with
 * VITE_FENNORBECK_API_BASE_URL; empty means the page's own origin.
 */
export const API_BASE_URL: string = (() => {
  const env = (import.meta as { env?: Record<string, string | undefined> }).env;
  return (env?.VITE_FENNORBECK_API_BASE_URL ?? "").replace(/\/+$/, "");
})();
