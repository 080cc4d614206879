// URLs handed to the application: files opened from the system, and sign-in callbacks of the
// app's own scheme or in the page address. Tokens that arrive in a URL are only accepted for a
// sign-in this app started (its one-time `state`), so a link cannot sign the person into
// somebody else's account. Nothing here throws to its caller, and no URL with tokens is logged.
import { API_BASE_URL } from "./config";
import { fireAndForget, machineFileExtension } from "./files";
import { invoke, listen } from "./host";
import { getPlatform } from "./platform";

export type DeepLinkTarget =
  | { kind: "open-project"; path: string }
  | { kind: "open-font"; path: string }
  | { kind: "open-embroidery"; path: string }
  | { kind: "error"; code: string | null; description: string | null }
  | {
      kind: "implicit";
      accessToken: string;
      refreshToken: string;
      providerRefreshToken?: string;
      state: string | null;
    }
  | { kind: "pkce"; code: string }
  | { kind: "unrelated" };

export const AUTH_HASH_KEYS = [
  "access_token",
  "refresh_token",
  "expires_at",
  "expires_in",
  "provider_token",
  "provider_refresh_token",
  "token_type",
  "type",
  "error",
  "error_code",
  "error_description",
  "state",
] as const;
export const AUTH_QUERY_KEYS = [
  "code",
  "error",
  "error_code",
  "error_description",
  "state",
] as const;

export type SignInError =
  | { kind: "auth"; code: string | null; description: string | null }
  | { kind: "cloud"; message: string };

export const UNSOLICITED_CALLBACK: SignInError = {
  kind: "auth",
  code: "unsolicited_callback",
  description: "Ignored a sign-in link that this app did not start.",
};

// ---------------------------------------------------------------------------------------------
// The cloud client's authentication calls, as this module uses them.

export interface CloudSession {
  access_token: string;
  refresh_token?: string;
  provider_refresh_token?: string | null;
  user?: { identities?: CloudIdentity[] | null } | null;
}

export interface CloudIdentity {
  provider: string;
  last_sign_in_at?: string | null;
}

type AuthResult = Promise<{
  data: { session: CloudSession | null } | null;
  error: { message: string } | null;
}>;

export interface CloudAuthClient {
  setSession(tokens: { access_token: string; refresh_token: string }): AuthResult;
  exchangeCodeForSession(code: string): AuthResult;
  getSession(): AuthResult;
  refreshSession(): AuthResult;
}

// ---------------------------------------------------------------------------------------------
// One-time sign-in state

const STATE_KEY = "fk.signInState.v1";
const STATE_TTL_MS = 15 * 60 * 1000;

interface StateStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

const memoryStates = new Map<string, string>();
const memoryStore: StateStore = {
  getItem: (k) => memoryStates.get(k) ?? null,
  setItem: (k, v) => void memoryStates.set(k, v),
  removeItem: (k) => void memoryStates.delete(k),
};

function sessionStore(): StateStore {
  try {
    const s = (globalThis as { sessionStorage?: StateStore }).sessionStorage;
    if (s) return s;
  } catch {
    // Storage denied: the page's memory holds the states instead.
  }
  return memoryStore;
}

function readStates(store: StateStore, now: number): { value: string; at: number }[] {
  try {
    const raw = JSON.parse(store.getItem(STATE_KEY) ?? "[]") as unknown;
    if (!Array.isArray(raw)) return [];
    return raw.filter(
      (s): s is { value: string; at: number } =>
        !!s &&
        typeof s.value === "string" &&
        typeof s.at === "number" &&
        now - s.at >= 0 &&
        now - s.at <= STATE_TTL_MS,
    );
  } catch {
    return [];
  }
}

function writeStates(store: StateStore, states: { value: string; at: number }[]): void {
  try {
    if (states.length === 0) store.removeItem(STATE_KEY);
    else store.setItem(STATE_KEY, JSON.stringify(states));
  } catch {
    memoryStore.setItem(STATE_KEY, JSON.stringify(states));
  }
}

/** A fresh one-time value for a sign-in this app starts; valid for 15 minutes. */
export function createSignInState(store: StateStore = sessionStore(), now = Date.now()): string {
  const bytes = new Uint8Array(16);
  globalThis.crypto.getRandomValues(bytes);
  const value = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  writeStates(store, [...readStates(store, now), { value, at: now }]);
  return value;
}

/** The redirect address of a sign-in, carrying a new state. */
export function signInRedirectUrl(redirect: string, store?: StateStore, now?: number): string {
  const url = new URL(redirect);
  url.searchParams.set("state", createSignInState(store, now));
  return url.href;
}

/** True once for a state this app created within the last 15 minutes. */
export function consumeSignInState(
  state: string | null | undefined,
  store: StateStore = sessionStore(),
  now = Date.now(),
): boolean {
  if (!state) return false;
  const states = readStates(store, now);
  const i = states.findIndex((s) => s.value === state);
  if (i < 0) {
    writeStates(store, states);
    return false;
  }
  states.splice(i, 1);
  writeStates(store, states);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Address parameters

function hashParams(hash: string): URLSearchParams {
  return new URLSearchParams(hash.startsWith("#") ? hash.slice(1) : hash);
}

function holdsAuthKey(p: URLSearchParams): boolean {
  return AUTH_HASH_KEYS.some((k) => p.has(k));
}

function parseUrl(url: string): URL | null {
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

export function hasAuthParams(url: string): boolean {
  const u = parseUrl(url);
  if (!u) return false;
  const h = hashParams(u.hash);
  if (holdsAuthKey(h)) return true;
  if (h.getAll("sb").some((v) => holdsAuthKey(hashParams(v)))) return true;
  return AUTH_QUERY_KEYS.some((k) => u.searchParams.has(k));
}

export function stripAuthParams(url: string): string {
  const u = parseUrl(url);
  if (!u) return url;
  for (const k of AUTH_QUERY_KEYS) u.searchParams.delete(k);
  const h = hashParams(u.hash);
  const keptSb = h.getAll("sb").filter((v) => !holdsAuthKey(hashParams(v)));
  h.delete("sb");
  for (const k of AUTH_HASH_KEYS) h.delete(k);
  for (const v of keptSb) h.append("sb", v);
  const fragment = h.toString();
  u.hash = fragment === "" ? "" : "#" + fragment;
  const text = u.href;
  return fragment === "" && text.endsWith("#") ? text.slice(0, -1) : text;
}

/** Replaces the current history entry with the address minus its sign-in parameters. */
export function scrubAuthParamsFromLocation(): void {
  try {
    if (typeof window === "undefined" || !hasAuthParams(window.location.href)) return;
    const clean = new URL(stripAuthParams(window.location.href));
    window.history.replaceState(
      window.history.state,
      "",
      clean.pathname + clean.search + clean.hash,
    );
  } catch {
    // A window without history keeps its address.
  }
}

export interface HandoffTokens {
  accessToken: string;
  refreshToken: string | null;
  state: string | null;
}

export function handoffTokensFromHash(fragment: string): HandoffTokens | null {
  if (fragment === "" || fragment === "#") return null;
  const h = hashParams(fragment);
  const outerState = h.get("state");
  if (!h.has("access_token")) {
    for (const v of h.getAll("sb")) {
      const inner = hashParams(v);
      const access = inner.get("access_token");
      if (access)
        return {
          accessToken: access,
          refreshToken: inner.get("refresh_token") ?? h.get("refresh_token") ?? null,
          state: inner.get("state") ?? outerState,
        };
    }
    return null;
  }
  const access = h.get("access_token");
  if (access && h.get("type") === "handoff")
    return { accessToken: access, refreshToken: h.get("refresh_token"), state: outerState };
  return null;
}

export async function consumeHandoffTokens(o: {
  href: string;
  pathname: string;
  search: string;
  setSession: (tokens: {
    access_token: string;
    refresh_token: string;
  }) => Promise<{ error?: unknown } | void> | unknown;
  replaceState: (path: string) => void;
  onError?: (error: SignInError) => void;
}): Promise<"none" | "consumed" | "cleared"> {
  const u = parseUrl(o.href);
  const tokens = u ? handoffTokensFromHash(u.hash) : null;
  if (!tokens) return "none";
  let result: "consumed" | "cleared" = "cleared";
  const state = tokens.state ?? u?.searchParams.get("state") ?? null;
  if (!consumeSignInState(state)) {
    o.onError?.(UNSOLICITED_CALLBACK);
  } else if (tokens.refreshToken) {
    try {
      const r = (await o.setSession({
        access_token: tokens.accessToken,
        refresh_token: tokens.refreshToken,
      })) as { error?: unknown } | undefined;
      if (!r || !r.error) result = "consumed";
    } catch {
      result = "cleared";
    }
  }
  try {
    o.replaceState(o.pathname + stripSearch(o.search));
  } catch {
    // The address stays; the session outcome still stands.
  }
  return result;
}
export const consumeSessionHandoff = consumeHandoffTokens;

function stripSearch(search: string): string {
  const p = new URLSearchParams(search);
  for (const k of AUTH_QUERY_KEYS) p.delete(k);
  const s = p.toString();
  return s === "" ? "" : "?" + s;
}

// ---------------------------------------------------------------------------------------------
// Deep links

const nonEmpty = (v: string | null) => (v !== null && v !== "" ? v : null);

export function classifyDeepLink(url: string): DeepLinkTarget {
  const u = parseUrl(url);
  if (!u) return { kind: "unrelated" };
  if (u.protocol === "file:") {
    let path: string;
    try {
      path = decodeURIComponent(u.pathname);
    } catch {
      return { kind: "unrelated" };
    }
    const lower = path.toLowerCase();
    if (lower.endsWith(".vemb")) return { kind: "open-project", path };
    if (lower.endsWith(".fnz")) return { kind: "open-font", path };
    if (machineFileExtension(path) !== null) return { kind: "open-embroidery", path };
    return { kind: "unrelated" };
  }
  const h = hashParams(u.hash);
  const q = u.searchParams;
  const error = h.get("error") ?? q.get("error");
  const description = h.get("error_description") ?? q.get("error_description");
  if (error !== null) return { kind: "error", code: error, description };
  if (description !== null) return { kind: "error", code: null, description };
  const access = nonEmpty(h.get("access_token"));
  const refresh = nonEmpty(h.get("refresh_token"));
  if (access && refresh) {
    const target: DeepLinkTarget = {
      kind: "implicit",
      accessToken: access,
      refreshToken: refresh,
      state: h.get("state") ?? q.get("state"),
    };
    const provider = nonEmpty(h.get("provider_refresh_token"));
    if (provider) target.providerRefreshToken = provider;
    return target;
  }
  const code = nonEmpty(q.get("code"));
  if (code) return { kind: "pkce", code };
  return { kind: "unrelated" };
}

export interface AuthCallbacks {
  onError?: (error: SignInError) => void;
  onSignedIn?: () => void;
}

export async function focusMainWindow(): Promise<void> {
  try {
    await invoke("plugin:window|set_focus", { label: "main" });
  } catch {
    // Focus is a courtesy.
  }
}

const messageOf = (e: unknown) =>
  e instanceof Error ? e.message : typeof e === "string" ? e : "sign-in failed";

export async function handleDeepLinkAuth(
  client: CloudAuthClient,
  url: string,
  callbacks: AuthCallbacks = {},
): Promise<void> {
  const target = classifyDeepLink(url);
  const fail = (message: string) => callbacks.onError?.({ kind: "cloud", message });
  const signedIn = (providerToken: string | null | undefined) => {
    if (providerToken) void resumeAppleTokenHandoff(client, providerToken);
    void focusMainWindow();
    callbacks.onSignedIn?.();
  };
  try {
    if (target.kind === "error") {
      callbacks.onError?.({ kind: "auth", code: target.code, description: target.description });
    } else if (target.kind === "implicit") {
      if (!consumeSignInState(target.state)) {
        callbacks.onError?.(UNSOLICITED_CALLBACK);
        return;
      }
      const r = await client.setSession({
        access_token: target.accessToken,
        refresh_token: target.refreshToken,
      });
      if (r.error) return fail(r.error.message);
      signedIn(target.providerRefreshToken);
    } else if (target.kind === "pkce") {
      const r = await client.exchangeCodeForSession(target.code);
      if (r.error) return fail(r.error.message);
      signedIn(r.data?.session?.provider_refresh_token);
    }
  } catch (err) {
    fail(messageOf(err));
  }
}

export async function handleAuthCallbackUrl(
  client: CloudAuthClient,
  url: string,
  callbacks: AuthCallbacks = {},
): Promise<boolean> {
  const kind = classifyDeepLink(url).kind;
  if (kind !== "implicit" && kind !== "pkce" && kind !== "error") return false;
  await handleDeepLinkAuth(client, url, callbacks);
  return true;
}

export const DEEP_LINK_EVENT = "deep-link://new-url";

function urlsOf(payload: unknown): string[] {
  if (typeof payload === "string") return [payload];
  return Array.isArray(payload) ? payload.filter((u): u is string => typeof u === "string") : [];
}

function listenForUrls(handle: (url: string) => void): () => void {
  let stop: () => void = () => {};
  try {
    stop = listen<unknown>(DEEP_LINK_EVENT, (payload) => urlsOf(payload).forEach(handle));
  } catch {
    // Outside the host nothing arrives.
  }
  fireAndForget(async () => {
    const current = await invoke<unknown>("plugin:deep-link|get_current", {});
    urlsOf(current).forEach(handle);
  });
  return () => fireAndForget(stop);
}

export function listenForAuthDeepLinks(
  client: CloudAuthClient,
  callbacks: AuthCallbacks = {},
): () => void {
  return listenForUrls((url) => void handleDeepLinkAuth(client, url, callbacks));
}

export function listenForFileOpens(
  openProject: (path: string) => void,
  openFont?: (path: string) => void,
  openEmbroidery?: (path: string) => void,
): () => void {
  return listenForUrls((url) => {
    const t = classifyDeepLink(url);
    if (t.kind === "open-project") fireAndForget(() => openProject(t.path));
    else if (t.kind === "open-font" && openFont) fireAndForget(() => openFont(t.path));
    else if (t.kind === "open-embroidery" && openEmbroidery)
      fireAndForget(() => openEmbroidery(t.path));
  });
}
export const listenForDeepLinks = listenForFileOpens;

// ---------------------------------------------------------------------------------------------
// Apple provider token

export const APPLE_PENDING_KEY = "fk.appleSignIn.pending.v1";
const APPLE_PENDING_MS = 15 * 60 * 1000;
export const APPLE_TOKEN_PATH = "/api/auth/apple/token";
const RETRY_DELAY_MS = 3_000;

type KeyValueStore = Pick<Storage, "getItem" | "setItem" | "removeItem">;

function localStore(): KeyValueStore | null {
  try {
    return (globalThis as { localStorage?: KeyValueStore }).localStorage ?? null;
  } catch {
    return null;
  }
}

export function providerRefreshTokenFromUrl(url: string): string | null {
  const u = parseUrl(url);
  if (!u) return null;
  const v =
    hashParams(u.hash).get("provider_refresh_token") ??
    u.searchParams.get("provider_refresh_token");
  return v !== null && v.trim() !== "" ? v : null;
}

export function markApplePending(
  storage: KeyValueStore | null = localStore(),
  now = Date.now(),
): void {
  try {
    storage?.setItem(APPLE_PENDING_KEY, String(now));
  } catch {
    // Ignored: without the marker the hand-off simply does not happen.
  }
}

export function clearApplePending(storage: KeyValueStore | null = localStore()): void {
  try {
    storage?.removeItem(APPLE_PENDING_KEY);
  } catch {
    // Ignored, as above.
  }
}

export function isApplePending(
  storage: KeyValueStore | null = localStore(),
  now = Date.now(),
): boolean {
  try {
    const raw = storage?.getItem(APPLE_PENDING_KEY);
    if (raw === null || raw === undefined) return false;
    const t = Number(raw);
    return Number.isFinite(t) && now - t >= 0 && now - t <= APPLE_PENDING_MS;
  } catch {
    return false;
  }
}

export function isAppleLatestIdentity(
  identities: readonly CloudIdentity[] | null | undefined,
): boolean {
  const list = identities ?? [];
  const apple = list.filter((i) => i.provider === "apple");
  if (apple.length === 0) return false;
  const times = apple.map((i) => Date.parse(i.last_sign_in_at ?? ""));
  if (times.some((t) => !Number.isFinite(t))) return false;
  const latest = Math.max(...times);
  return list
    .filter((i) => i.provider !== "apple")
    .every((i) => {
      const t = Date.parse(i.last_sign_in_at ?? "");
      return Number.isFinite(t) && t < latest;
    });
}

export type AppleForwardOutcome =
  | { kind: "stored" }
  | { kind: "refused"; status: number }
  | { kind: "unreachable" }
  | { kind: "no-session" }
  | { kind: "not-apple" };

export interface AppleTokenDependencies {
  fetchImpl: (url: string, init: RequestInit) => Promise<Response>;
  getAccessToken: () => Promise<string | null>;
  refreshAccessToken: () => Promise<string | null>;
  endpoint?: string;
  delay?: (ms: number) => Promise<void>;
}

export type AppleTokenBody =
  | { refreshToken: string }
  | { authorizationCode: string; name?: { givenName: string | null; familyName: string | null } };

export function appleNameRecord(
  givenName: string | null | undefined,
  familyName: string | null | undefined,
): { givenName: string | null; familyName: string | null } | undefined {
  const g = givenName?.trim() || null;
  const f = familyName?.trim() || null;
  return g === null && f === null ? undefined : { givenName: g, familyName: f };
}

export function appleTokenDependencies(client: CloudAuthClient): AppleTokenDependencies {
  return {
    fetchImpl: (url, init) => getPlatform().httpFetch(url, init),
    getAccessToken: async () => (await client.getSession()).data?.session?.access_token ?? null,
    refreshAccessToken: async () =>
      (await client.refreshSession()).data?.session?.access_token ?? null,
  };
}

export async function forwardAppleToken(
  body: AppleTokenBody,
  deps: AppleTokenDependencies,
): Promise<AppleForwardOutcome> {
  const endpoint = deps.endpoint ?? API_BASE_URL + APPLE_TOKEN_PATH;
  const wait = deps.delay ?? ((ms: number) => new Promise<void>((r) => setTimeout(r, ms)));
  const safe = async (fn: () => Promise<string | null>) => {
    try {
      return await fn();
    } catch {
      return null;
    }
  };
  const post = async (token: string): Promise<number | "network"> => {
    try {
      const r = await deps.fetchImpl(endpoint, {
        method: "POST",
        headers: { authorization: "Bearer " + token, "content-type": "application/json" },
        body: JSON.stringify(body),
        keepalive: true,
      });
      return r.status;
    } catch {
      return "network";
    }
  };
  let token = await safe(deps.getAccessToken);
  if (!token) return { kind: "no-session" };
  const first = await post(token);
  if (first === 200) return { kind: "stored" };
  if (first === 401) {
    token = await safe(deps.refreshAccessToken);
    if (!token) return { kind: "refused", status: 401 };
  } else if (first === 502 || first === "network") {
    await wait(RETRY_DELAY_MS);
  } else {
    if (first === 403) console.warn("[apple-token] Apple identity mismatch (403); nothing stored.");
    return { kind: "refused", status: first };
  }
  const second = await post(token);
  if (second === 200) return { kind: "stored" };
  if (second === "network") return { kind: "unreachable" };
  return { kind: "refused", status: second };
}
export const storeAppleAuthorization = forwardAppleToken;

export async function resumeAppleTokenHandoff(
  client: CloudAuthClient,
  providerRefreshToken: string,
  deps?: AppleTokenDependencies,
  storage: KeyValueStore | null = localStore(),
): Promise<AppleForwardOutcome> {
  if (!isApplePending(storage)) return { kind: "not-apple" };
  clearApplePending(storage);
  try {
    const session = (await client.getSession()).data?.session ?? null;
    if (!isAppleLatestIdentity(session?.user?.identities)) return { kind: "not-apple" };
    return await forwardAppleToken(
      { refreshToken: providerRefreshToken },
      deps ?? appleTokenDependencies(client),
    );
  } catch {
    return { kind: "unreachable" };
  }
}
