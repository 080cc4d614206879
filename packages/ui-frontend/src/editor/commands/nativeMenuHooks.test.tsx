// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { DocumentStore } from "../../document";
import { buildCommands } from "./commands";
import {
  resetNativeMenuCountersForTesting,
  setNativeMenuBridgeForTesting,
  useNativeMenuCommands,
  useNativeMenuSync,
} from "./nativeMenu";
import { testContext } from "./testContext";
import type { Command, CommandPlatformFlags } from "./types";

const FLAGS: CommandPlatformFlags = { kind: "desktop", commandLine: true, agentPipe: true, ipadApp: false, nativeMenu: true };
const list = (bindings = {}) => buildCommands(null, bindings, { flags: FLAGS, translate: (_k, f) => f });

afterEach(() => {
  setNativeMenuBridgeForTesting(null);
  resetNativeMenuCountersForTesting();
});

function fakeHost() {
  const sent: [string, Record<string, unknown>][] = [];
  const listeners = new Map<string, (p: unknown) => void>();
  let release: () => void = () => {};
  const modeDone = new Promise<void>((r) => (release = r));
  setNativeMenuBridgeForTesting({
    invoke: async (cmd, args) => {
      sent.push([cmd, args]);
      if (cmd === "set_menu_mode") await modeDone;
    },
    listen: (event, cb) => {
      listeners.set(event, cb);
      return () => listeners.delete(event);
    },
  });
  return { sent, listeners, release: () => release() };
}

function Sync(p: { route: string; commands: readonly Command[]; checks: Record<string, boolean> }) {
  useNativeMenuSync({ active: true, platform: "other", ...p });
  return null;
}

describe("native menu hooks", () => {
  it("a route change sends the mode, then the shortcuts, then the marks; later only changes", async () => {
    const host = fakeHost();
    const checks = { "window.toggle_scene": true };
    const { rerender } = render(<Sync route="sketchpad" commands={list()} checks={checks} />);
    expect(host.sent.map((s) => s[0])).toEqual(["set_menu_mode"]);
    await act(async () => host.release());
    expect(host.sent.map((s) => s[0])).toEqual(["set_menu_mode", "sync_menu_shortcuts", "sync_menu_check_state"]);
    expect(host.sent[1][1].seq).toBe(1);
    // The same table again sends nothing; a rebinding sends it with the next number.
    rerender(<Sync route="sketchpad" commands={list()} checks={checks} />);
    expect(host.sent).toHaveLength(3);
    await act(async () => rerender(<Sync route="sketchpad" commands={list({ "edit.undo": { key: "u", ctrlOrCmd: true } })} checks={checks} />));
    expect(host.sent[3][0]).toBe("sync_menu_shortcuts");
    expect(host.sent[3][1]).toMatchObject({ seq: 2 });
    expect((host.sent[3][1].shortcuts as Record<string, unknown>)["edit.undo"]).toEqual({ label: "Ctrl+U", accelerator: "CmdOrCtrl+U" });
    await act(async () => rerender(<Sync route="sketchpad" commands={list({ "edit.undo": { key: "u", ctrlOrCmd: true } })} checks={{ "window.toggle_scene": false }} />));
    expect(host.sent[4]).toEqual(["sync_menu_check_state", { seq: 2, checked: { "window.toggle_scene": false } }]);
    // Home: the mode, then the table, and no marks.
    await act(async () => rerender(<Sync route="home" commands={list({ "edit.undo": { key: "u", ctrlOrCmd: true } })} checks={{ "window.toggle_scene": false }} />));
    expect(host.sent.slice(5).map((s) => s[0])).toEqual(["set_menu_mode", "sync_menu_shortcuts"]);
    expect(host.sent[5][1]).toEqual({ mode: "home" });
  });

  it("menu clicks run once, never as the echo of a handled key, and stop on unmount", async () => {
    const host = fakeHost();
    host.release();
    const store = new DocumentStore();
    const { ctx, calls } = testContext(store);
    function Clicks() {
      useNativeMenuCommands(list(), ctx);
      return null;
    }
    const { unmount } = render(<Clicks />);
    await act(async () => {});
    const click = host.listeners.get("menu://command")!;
    click("view.zoom_3x");
    click(7);
    click("no.such");
    expect(calls).toEqual([["setZoomPreset", 3]]);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "3", code: "Digit3", ctrlKey: true }));
    click("view.zoom_3x");
    expect(calls).toHaveLength(1);
    unmount();
    expect(host.listeners.has("menu://command")).toBe(false);
  });
});
