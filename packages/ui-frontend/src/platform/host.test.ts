import { afterEach, describe, expect, it } from "vitest";
import { invoke, isDesktopHost, listen } from "./host";

type Bridge = {
  invoke: (cmd: string, args?: unknown) => Promise<unknown>;
  listen: (e: string, cb: (p: unknown) => void) => () => void;
};
const g = globalThis as { __fennorbeckHost?: Bridge };

afterEach(() => {
  delete g.__fennorbeckHost;
});

describe("host bridge", () => {
  it("outside the host, invoke fails clearly and listen is inert", async () => {
    expect(isDesktopHost()).toBe(false);
    await expect(invoke("self_update_supported")).rejects.toThrow(
      "not running in the desktop host: self_update_supported",
    );
    expect(() => listen("menu://command", () => {})()).not.toThrow();
  });

  it("passes commands through and turns host error texts into Errors with the same message", async () => {
    const calls: Array<[string, unknown]> = [];
    g.__fennorbeckHost = {
      invoke: async (cmd, args) => {
        calls.push([cmd, args]);
        if (cmd === "nope") throw "Command nope not found";
        return true;
      },
      listen: (_e, cb) => {
        cb("file.open");
        return () => {};
      },
    };
    expect(await invoke<boolean>("self_update_supported")).toBe(true);
    expect(calls).toEqual([["self_update_supported", {}]]);
    const err = await invoke("nope").catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect((err as Error).message).toBe("Command nope not found");
    const seen: string[] = [];
    listen<string>("menu://command", (id) => seen.push(id));
    expect(seen).toEqual(["file.open"]);
  });
});
