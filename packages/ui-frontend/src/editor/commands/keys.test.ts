// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../../document";
import { designOf, vectorObject } from "../../document/testFixtures";
import { buildCommands } from "./commands";
import {
  formatAcceleratorLabel,
  formatShortcut,
  handleCommandKey,
  isEditableElement,
  keyPlatform,
  shortcutFromKeyEvent,
  shortcutHints,
  shortcutMatches,
} from "./keys";
import { testContext } from "./testContext";
import {
  installTouchKeys,
  keepTouchKeyPresses,
  releaseTouchKeys,
  setTouchKeyHeld,
  setTouchKeyPress,
  subscribeTouchKeys,
  touchKeyPresses,
} from "./touchKeys";
import type { CommandPlatformFlags } from "./types";

const FLAGS: CommandPlatformFlags = { kind: "desktop", commandLine: true, agentPipe: true, ipadApp: false, nativeMenu: false };
const commands = buildCommands(null, {}, { flags: FLAGS, translate: (_k, f) => f });

const ev = (key: string, code: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "shiftKey" | "altKey", boolean>> = {}) =>
  ({ key, code, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });

describe("reading keys", () => {
  it.each([
    ["Shift+2 on a layout typing @", ev("@", "Digit2", { shiftKey: true }), { key: "2", shift: true }],
    ["Option+Shift+U dead key", ev("Dead", "KeyU", { altKey: true, shiftKey: true }), { key: "u", shift: true, alt: true }],
    ["Meta+Z", ev("z", "KeyZ", { metaKey: true }), { key: "z", ctrlOrCmd: true }],
    ["Ctrl+Shift+Z", ev("Z", "KeyZ", { ctrlKey: true, shiftKey: true }), { key: "z", ctrlOrCmd: true, shift: true }],
    ["a letter without Alt uses the key", ev("q", "KeyA"), { key: "q" }],
    ["Arrow", ev("ArrowUp", "ArrowUp"), { key: "arrowup" }],
    ["Space", ev(" ", "Space"), { key: " " }],
  ])("%s", (_n, e, want) => {
    expect(shortcutFromKeyEvent(e as KeyboardEvent)).toEqual(want);
  });

  it.each([
    [{ key: "backspace" }, { key: "delete", keyAliases: ["backspace"] }, true],
    [{ key: "delete" }, { key: "delete", keyAliases: ["backspace"] }, true],
    [{ key: "z", ctrlOrCmd: true, shift: true }, { key: "z", ctrlOrCmd: true }, false],
    [{ key: "z", ctrlOrCmd: true }, { key: "z", ctrlOrCmd: true, shift: true }, false],
    [{ key: "v", alt: true }, { key: "v" }, false],
    [{ key: "v" }, { key: "v" }, true],
  ])("matching %j against %j", (pressed, binding, want) => {
    expect(shortcutMatches(pressed, binding)).toBe(want);
  });

  it.each([
    ["MacIntel", "mac"],
    ["iPhone", "mac"],
    ["iPad", "mac"],
    ["Linux x86_64", "other"],
    [undefined, "other"],
  ])("key platform of %s", (p, want) => {
    expect(keyPlatform(p)).toBe(want);
  });
});

describe("shortcut text", () => {
  it.each([
    [{ key: "z", ctrlOrCmd: true, shift: true }, "⇧⌘Z", "Ctrl+Shift+Z"],
    [{ key: "u", alt: true, shift: true }, "⌥⇧U", "Shift+Alt+U"],
    [{ key: "delete" }, "⌫", "Del"],
    [{ key: "backspace" }, "⌫", "Backspace"],
    [{ key: "escape" }, "⎋", "Esc"],
    [{ key: "pageup", ctrlOrCmd: true }, "⌘⇞", "Ctrl+PgUp"],
    [{ key: " " }, "Space", "Space"],
    [{ key: "f11" }, "F11", "F11"],
    [{ key: "]", ctrlOrCmd: true }, "⌘]", "Ctrl+]"],
    [{ key: "arrowleft", shift: true }, "⇧←", "Shift+←"],
  ])("%j", (s, mac, other) => {
    expect(formatShortcut(s, "mac")).toBe(mac);
    expect(formatShortcut(s, "other")).toBe(other);
  });

  it.each([
    ["mod+k", "⌘K", "Ctrl+K"],
    ["mod", "⌘", "Ctrl"],
    ["shift", "⇧ Shift", "Shift"],
    ["alt", "⌥ Option", "Alt"],
    ["alt+shift+u", "⌥⇧U", "Shift+Alt+U"],
    ["Mod+K", "Mod+K", "Mod+K"],
    ["k+mod", "k+mod", "k+mod"],
    ["mod+", "mod+", "mod+"],
  ])("accelerator label %s", (text, mac, other) => {
    expect(formatAcceleratorLabel(text, "mac")).toBe(mac);
    expect(formatAcceleratorLabel(text, "other")).toBe(other);
  });

  it("hints", () => {
    expect(shortcutHints("other")).toEqual({ mod: "Ctrl", alt: "Alt", undo: "Ctrl+Z", redo: "Ctrl+Shift+Z", copy: "Ctrl+C", paste: "Ctrl+V" });
    expect(shortcutHints("mac").redo).toBe("⇧⌘Z");
  });
});

describe("the runner", () => {
  afterEach(() => (document.body.innerHTML = ""));

  function press(target: EventTarget, key: string, code: string, mods: Record<string, boolean> = {}, prevented = false) {
    const e = new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true, ...mods });
    if (prevented) e.preventDefault();
    Object.defineProperty(e, "target", { value: target });
    return e;
  }

  const setup = (sel: string[] = ["a"]) => {
    const store = new DocumentStore({ genesis: designOf({ vectors: [vectorObject("a")] }) });
    return { store, ...testContext(store, { selection: new Set(sel) }) };
  };

  it("runs the first match and swallows the key", () => {
    const { ctx, calls } = setup();
    const e = press(document.body, "p", "KeyP");
    expect(handleCommandKey(e, commands, ctx)).toBe(true);
    expect(calls).toEqual([["setTool", "pen"]]);
    expect(e.defaultPrevented).toBe(true);
  });

  it("a disabled match swallows the key and nothing later runs", () => {
    const { ctx, calls } = testContext(new DocumentStore());
    const twin = { id: "z.twin", label: "twin", category: "Edit" as const, shortcut: { key: "2", shift: true }, run: () => calls.push(["twin"]) };
    const e = press(document.body, "@", "Digit2", { shiftKey: true });
    expect(handleCommandKey(e, [...commands, twin], ctx)).toBe(true);
    expect(e.defaultPrevented).toBe(true);
    expect(calls).toEqual([]);
  });

  it.each([
    ["a text field", () => Object.assign(document.createElement("input"), { value: "" })],
    ["a content-editable", () => {
      const d = document.createElement("div");
      d.setAttribute("contenteditable", "");
      return d;
    }],
    ["a data-allow-typing element", () => {
      const d = document.createElement("div");
      d.setAttribute("data-allow-typing", "true");
      return d;
    }],
  ])("never acts on tool letters in %s", (_n, make) => {
    const { ctx, calls } = setup();
    const el = make();
    expect(isEditableElement(el)).toBe(true);
    expect(handleCommandKey(press(el, "p", "KeyP"), commands, ctx)).toBe(false);
    expect(calls).toEqual([]);
  });

  it("skips IME composition and keys a dialog already took", () => {
    const { ctx, calls } = setup();
    const composing = press(document.body, "p", "KeyP");
    Object.defineProperty(composing, "isComposing", { value: true });
    expect(handleCommandKey(composing, commands, ctx)).toBe(false);
    expect(handleCommandKey(press(document.body, "Escape", "Escape", {}, true), commands, ctx)).toBe(false);
    expect(calls).toEqual([]);
  });

  it("an empty design-undo field passes Undo through but nothing else", () => {
    const { store, ctx, calls } = setup();
    const field = document.createElement("input");
    field.setAttribute("data-design-undo", "true");
    const undo = vi.spyOn(store, "undo");
    // Nothing to undo: Undo is disabled and swallows the key.
    expect(handleCommandKey(press(field, "z", "KeyZ", { ctrlKey: true }), commands, ctx)).toBe(true);
    expect(undo).not.toHaveBeenCalled();
    vi.spyOn(store, "canUndo").mockReturnValue(true);
    expect(handleCommandKey(press(field, "z", "KeyZ", { ctrlKey: true }), commands, ctx)).toBe(true);
    expect(undo).toHaveBeenCalledTimes(1);
    expect(handleCommandKey(press(field, "p", "KeyP"), commands, ctx)).toBe(false);
    field.value = "typed";
    expect(handleCommandKey(press(field, "z", "KeyZ", { ctrlKey: true }), commands, ctx)).toBe(false);
    expect(calls).toEqual([]);
  });

  it("Enter on a focused button stays the button's", () => {
    const { ctx } = setup();
    const commit = vi.fn();
    const withDraft = testContext(ctx.store, { viewport: { commitDraft: commit } as never }).ctx;
    const button = document.createElement("button");
    expect(handleCommandKey(press(button, "Enter", "Enter"), commands, withDraft)).toBe(false);
    expect(handleCommandKey(press(document.body, "Enter", "Enter"), commands, withDraft)).toBe(true);
    expect(commit).toHaveBeenCalledTimes(1);
  });

  it("a filter limits the commands considered", () => {
    const { ctx, calls } = setup();
    expect(handleCommandKey(press(document.body, "p", "KeyP"), commands, ctx, (c) => !c.id.startsWith("tool."))).toBe(false);
    expect(calls).toEqual([]);
  });
});

describe("touch keys", () => {
  afterEach(() => releaseTouchKeys());

  it("marks pointer events with held keys and phase-matched presses", () => {
    const uninstallA = installTouchKeys(window);
    const uninstallB = installTouchKeys(window);
    setTouchKeyHeld("shift", true);
    setTouchKeyPress("mod", { key: "mod", phases: ["release"] });
    const seen: Record<string, boolean[]> = {};
    const grab = (e: MouseEvent) => (seen[e.type] = [e.shiftKey, e.ctrlKey, e.metaKey, e.altKey]);
    window.addEventListener("mousedown", grab);
    window.addEventListener("mouseup", grab);
    window.dispatchEvent(new MouseEvent("mousedown"));
    window.dispatchEvent(new MouseEvent("mouseup"));
    expect(seen).toEqual({ mousedown: [true, false, false, false], mouseup: [true, true, true, false] });
    uninstallA();
    uninstallA(); // a second call of the same uninstall does not count
    window.dispatchEvent(new MouseEvent("mousedown"));
    expect(seen.mousedown[0]).toBe(true);
    uninstallB();
    // The last uninstall stops marking and releases the keys.
    window.dispatchEvent(new MouseEvent("mousedown"));
    expect(seen.mousedown[0]).toBe(false);
    window.removeEventListener("mousedown", grab);
    window.removeEventListener("mouseup", grab);
  });

  it("notifies changes only, replacing the state", () => {
    let n = 0;
    const stop = subscribeTouchKeys(() => n++);
    releaseTouchKeys();
    expect(n).toBe(0);
    setTouchKeyPress("alt", { key: "alt", phases: ["press"] });
    setTouchKeyPress("shift", { key: "shift", phases: ["press"] });
    const before = touchKeyPresses();
    keepTouchKeyPresses(["alt"]);
    expect(touchKeyPresses()).not.toBe(before);
    expect([...touchKeyPresses().keys()]).toEqual(["alt"]);
    keepTouchKeyPresses(["alt"]);
    expect(n).toBe(3);
    stop();
  });
});
