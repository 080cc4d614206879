// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { DocumentStore } from "../document";
import { addPastedPicture, isTextEntryTarget, pastedPicture } from "./pastePicture";

function transfer(
  entries: { kind: "file" | "string"; type: string; file?: File }[],
  files: File[] = [],
) {
  return {
    items: entries.map((e) => ({ kind: e.kind, type: e.type, getAsFile: () => e.file ?? null })),
    files,
  } as unknown as DataTransfer;
}

const png = new File([new Uint8Array([137, 80, 78, 71])], "a.png", { type: "image/png" });

describe("pasted pictures", () => {
  it.each([
    ["no clipboard data", null, null],
    ["text only", transfer([{ kind: "string", type: "text/plain" }]), null],
    ["a non-picture file", transfer([{ kind: "file", type: "application/pdf", file: png }]), null],
    [
      "a picture item after text",
      transfer([
        { kind: "string", type: "text/html" },
        { kind: "file", type: "image/png", file: png },
      ]),
      png,
    ],
    ["a picture only in files", transfer([], [png]), png],
  ])("%s", (_, data, want) => {
    expect(pastedPicture(data)).toBe(want);
  });

  it("text fields keep their own paste", () => {
    const edit = document.createElement("div");
    edit.contentEditable = "true";
    Object.defineProperty(edit, "isContentEditable", { value: true });
    const cases: [EventTarget | null, boolean][] = [
      [document.createElement("input"), true],
      [document.createElement("textarea"), true],
      [edit, true],
      [document.createElement("canvas"), false],
      [window, false],
      [null, false],
    ];
    for (const [target, want] of cases) expect(isTextEntryTarget(target)).toBe(want);
  });

  function target(readOnly = false) {
    const store = new DocumentStore();
    const log: string[] = [];
    return {
      store,
      log,
      t: {
        store,
        isReadOnly: () => readOnly,
        onReadOnlyAttempt: () => void log.push("read-only"),
        setSelection: (ids: string[]) => void log.push(`select ${ids.join(",")}`),
        fitMm: { width: 100, height: 100 },
        onError: (text: string) => void log.push(text),
      },
    };
  }

  it("is refused on a read-only design and an unreadable picture says why; neither edits", async () => {
    const ro = target(true);
    expect(await addPastedPicture(png, ro.t)).toBeNull();
    expect(ro.log).toEqual(["read-only"]);

    const bad = target();
    const junk = new File([new Uint8Array([1, 2, 3])], "pasted-image.png", { type: "image/png" });
    expect(await addPastedPicture(junk, bad.t)).toBeNull();
    expect(bad.log).toHaveLength(1);
    expect(bad.log[0]).toMatch(/^Couldn't read "pasted-image\.png": /);
    for (const s of [ro.store, bad.store]) {
      expect(s.getSnapshot().refImages).toEqual([]);
      expect(s.getFullLog()).toEqual([]);
    }
  });
});
