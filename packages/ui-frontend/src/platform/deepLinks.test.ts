import { describe, expect, it, vi } from "vitest";
import {
  appleNameRecord,
  classifyDeepLink,
  consumeHandoffTokens,
  createSignInState,
  forwardAppleToken,
  handleDeepLinkAuth,
  hasAuthParams,
  isAppleLatestIdentity,
  listenForFileOpens,
  isApplePending,
  markApplePending,
  providerRefreshTokenFromUrl,
  stripAuthParams,
  UNSOLICITED_CALLBACK,
  type CloudAuthClient,
} from "./deepLinks";

describe("classifyDeepLink", () => {
  it.each([
    ["file:///home/me/My%20Design.VEMB", { kind: "open-project", path: "/home/me/My Design.VEMB" }],
    ["file:///f/Script.fnz", { kind: "open-font", path: "/f/Script.fnz" }],
    ["file:///f/rose.DST", { kind: "open-embroidery", path: "/f/rose.DST" }],
    ["file:///f/notes.txt", { kind: "unrelated" }],
    ["file:///f/bad%E0%A4%A.vemb", { kind: "unrelated" }],
    [
      "fennorbeck://auth#error=denied&error_description=No",
      { kind: "error", code: "denied", description: "No" },
    ],
    ["fennorbeck://auth?error=q#error=h", { kind: "error", code: "h", description: null }],
    [
      "fennorbeck://auth?error_description=Oops",
      { kind: "error", code: null, description: "Oops" },
    ],
    ["fennorbeck://auth#access_token=a", { kind: "unrelated" }],
    ["fennorbeck://auth?code=c1#access_token=a", { kind: "pkce", code: "c1" }],
    [
      "fennorbeck://auth?state=s#access_token=a&refresh_token=r&provider_refresh_token=p",
      {
        kind: "implicit",
        accessToken: "a",
        refreshToken: "r",
        providerRefreshToken: "p",
        state: "s",
      },
    ],
    ["not a url", { kind: "unrelated" }],
    ["https://example.com/page", { kind: "unrelated" }],
  ])("%s", (url, target) => {
    expect(classifyDeepLink(url)).toEqual(target);
  });
});

describe("address scrubbing", () => {
  it("keeps only the unrelated parameters", () => {
    expect(
      stripAuthParams("https://app.test/design?code=abc&tab=2&state=s#access_token=t&view=grid"),
    ).toBe("https://app.test/design?tab=2#view=grid");
  });

  it("drops sb values holding tokens, keeps the others at the end, removes an empty fragment", () => {
    const inner = encodeURIComponent("#access_token=t");
    const other = encodeURIComponent("x=1");
    expect(stripAuthParams(`https://a.test/?q=1#sb=${other}&sb=${inner}&view=2`)).toBe(
      `https://a.test/?q=1#view=2&sb=${other}`,
    );
    expect(stripAuthParams(`https://a.test/p#sb=${inner}`)).toBe("https://a.test/p");
    expect(hasAuthParams(`https://a.test/p#sb=${inner}`)).toBe(true);
    expect(hasAuthParams("https://a.test/p?tab=1#view=2")).toBe(false);
  });
});

function fakeClient(over: Partial<CloudAuthClient> = {}): CloudAuthClient {
  const ok = async () => ({ data: { session: { access_token: "acc" } }, error: null });
  return {
    setSession: vi.fn(ok),
    exchangeCodeForSession: vi.fn(ok),
    getSession: vi.fn(ok),
    refreshSession: vi.fn(ok),
    ...over,
  };
}

describe("sign-in callbacks", () => {
  it("refuses tokens without a state this app created, and accepts one once", async () => {
    const client = fakeClient();
    const onError = vi.fn();
    const onSignedIn = vi.fn();
    const link = (state: string) =>
      `fennorbeck://auth?state=${state}#access_token=a&refresh_token=r`;
    await handleDeepLinkAuth(client, link("forged"), { onError, onSignedIn });
    expect(client.setSession).not.toHaveBeenCalled();
    expect(onError).toHaveBeenCalledWith(UNSOLICITED_CALLBACK);
    const state = createSignInState();
    await handleDeepLinkAuth(client, link(state), { onError, onSignedIn });
    expect(client.setSession).toHaveBeenCalledWith({ access_token: "a", refresh_token: "r" });
    expect(onSignedIn).toHaveBeenCalledTimes(1);
    await handleDeepLinkAuth(client, link(state), { onError, onSignedIn });
    expect(client.setSession).toHaveBeenCalledTimes(1);
  });

  it("exchanges a PKCE code and reports a client failure", async () => {
    const onError = vi.fn();
    const client = fakeClient({
      exchangeCodeForSession: vi.fn(async () => ({ data: null, error: { message: "bad code" } })),
    });
    await handleDeepLinkAuth(client, "fennorbeck://auth?code=x", { onError });
    expect(onError).toHaveBeenCalledWith({ kind: "cloud", message: "bad code" });
  });

  it("consumes a hand-off only with its state and always clears the address", async () => {
    const replaceState = vi.fn();
    const setSession = vi.fn(async () => ({}));
    const base = { pathname: "/design/new", search: "?tab=1&state=z", setSession, replaceState };
    const forged = await consumeHandoffTokens({
      ...base,
      href: "https://a.test/design/new?tab=1#access_token=a&refresh_token=r&type=handoff",
    });
    expect(forged).toBe("cleared");
    expect(setSession).not.toHaveBeenCalled();
    expect(replaceState).toHaveBeenLastCalledWith("/design/new?tab=1");
    const state = createSignInState();
    const ok = await consumeHandoffTokens({
      ...base,
      href: `https://a.test/design/new#access_token=a&refresh_token=r&type=handoff&state=${state}`,
    });
    expect(ok).toBe("consumed");
    expect(await consumeHandoffTokens({ ...base, href: "https://a.test/#view=1" })).toBe("none");
  });
});

describe("Apple token forwarding", () => {
  const run = async (statuses: (number | "network")[], refreshed: string | null = "fresh") => {
    const calls: string[] = [];
    const fetchImpl = vi.fn(async (_url: string, init: RequestInit) => {
      calls.push((init.headers as Record<string, string>).authorization);
      const s = statuses.shift()!;
      if (s === "network") throw new TypeError("offline");
      return new Response(null, { status: s });
    });
    const outcome = await forwardAppleToken(
      { refreshToken: "p" },
      {
        fetchImpl,
        getAccessToken: async () => "old",
        refreshAccessToken: async () => refreshed,
        delay: async () => {},
      },
    );
    return { outcome, calls };
  };

  it.each([
    [[200], { kind: "stored" }, ["Bearer old"]],
    [[401, 200], { kind: "stored" }, ["Bearer old", "Bearer fresh"]],
    [[502, 502], { kind: "refused", status: 502 }, ["Bearer old", "Bearer old"]],
    [["network", "network"], { kind: "unreachable" }, ["Bearer old", "Bearer old"]],
    [[403], { kind: "refused", status: 403 }, ["Bearer old"]],
    [[500], { kind: "refused", status: 500 }, ["Bearer old"]],
  ] as const)("%j", async (statuses, outcome, calls) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const r = await run([...statuses]);
    expect(r).toEqual({ outcome, calls });
    expect(warn.mock.calls.length > 0).toBe(statuses[0] === 403);
    warn.mockRestore();
  });

  it("gives up on 401 without a refreshed token, and without a session", async () => {
    expect((await run([401], null)).outcome).toEqual({ kind: "refused", status: 401 });
    const none = await forwardAppleToken(
      { refreshToken: "p" },
      {
        fetchImpl: vi.fn(),
        getAccessToken: async () => {
          throw new Error("x");
        },
        refreshAccessToken: async () => null,
      },
    );
    expect(none).toEqual({ kind: "no-session" });
  });

  it("keeps a pending marker for 15 minutes, never from the future", () => {
    const store = new Map<string, string>();
    const storage = {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
      removeItem: (k: string) => void store.delete(k),
    };
    markApplePending(storage, 1_000_000);
    expect(isApplePending(storage, 1_000_000 + 15 * 60_000)).toBe(true);
    expect(isApplePending(storage, 1_000_000 + 16 * 60_000)).toBe(false);
    expect(isApplePending(storage, 999_999)).toBe(false);
  });

  it.each([
    [
      [
        { provider: "apple", last_sign_in_at: "2026-01-02" },
        { provider: "google", last_sign_in_at: "2026-01-01" },
      ],
      true,
    ],
    [
      [
        { provider: "apple", last_sign_in_at: "2026-01-01" },
        { provider: "google", last_sign_in_at: "2026-01-01" },
      ],
      false,
    ],
    [[{ provider: "apple", last_sign_in_at: "garbage" }], false],
    [[{ provider: "google", last_sign_in_at: "2026-01-01" }], false],
    [[{ provider: "apple", last_sign_in_at: "2026-01-02" }, { provider: "email" }], false],
  ])("isAppleLatestIdentity %#", (ids, expected) => {
    expect(isAppleLatestIdentity(ids)).toBe(expected);
  });

  it("reads tokens and names", () => {
    expect(
      providerRefreshTokenFromUrl(
        "https://a.test/?provider_refresh_token=q#provider_refresh_token=h",
      ),
    ).toBe("h");
    expect(providerRefreshTokenFromUrl("https://a.test/#provider_refresh_token=%20")).toBeNull();
    expect(appleNameRecord(" Ada ", "  ")).toEqual({ givenName: "Ada", familyName: null });
    expect(appleNameRecord("", undefined)).toBeUndefined();
  });
});

describe("file opens from the host", () => {
  it("handles the start-up URLs and later events, and stops listening", async () => {
    let deliver: (payload: unknown) => void = () => {};
    const unlisten = vi.fn();
    const host = {
      invoke: vi.fn(async (cmd: string) => {
        if (cmd === "plugin:deep-link|get_current")
          return ["file:///d/Start%20Here.vemb", "garbage"];
        throw new Error("unexpected " + cmd);
      }),
      listen: vi.fn((_event: string, cb: (p: unknown) => void) => {
        deliver = cb;
        return unlisten;
      }),
    };
    (globalThis as { __fennorbeckHost?: unknown }).__fennorbeckHost = host;
    try {
      const project = vi.fn(),
        font = vi.fn(),
        embroidery = vi.fn();
      const stop = listenForFileOpens(project, font, embroidery);
      await vi.waitFor(() => expect(project).toHaveBeenCalledWith("/d/Start Here.vemb"));
      deliver(["file:///d/a.fnz", "file:///d/b.pes", "fennorbeck://auth?code=x"]);
      expect(font).toHaveBeenCalledWith("/d/a.fnz");
      expect(embroidery).toHaveBeenCalledWith("/d/b.pes");
      expect(host.listen).toHaveBeenCalledWith("deep-link://new-url", expect.any(Function));
      stop();
      expect(unlisten).toHaveBeenCalled();
    } finally {
      delete (globalThis as { __fennorbeckHost?: unknown }).__fennorbeckHost;
    }
  });
});
