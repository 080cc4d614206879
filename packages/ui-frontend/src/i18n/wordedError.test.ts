// Failures of the project reader and the platform keep their English message for code and logs,
// and notices word them in the interface language.
import i18next from "i18next";
import { strToU8, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { readProjectFile } from "../files/project";
import { invoke } from "../platform/host";
import { configureTranslations } from "./i18n";
import { errorDetail, WordedError } from "./wordedError";

async function failure(work: () => Promise<unknown>): Promise<unknown> {
  try {
    await work();
  } catch (e) {
    return e;
  }
  throw new Error("expected a failure");
}

describe("worded failures", () => {
  const tr = configureTranslations(i18next.createInstance());
  const say = (key: string, params?: Record<string, unknown>) => tr.t(key, params) as string;

  it.each([
    [
      "a file that is no ZIP",
      () => readProjectFile(strToU8("not a zip at all, but long enough to look")),
      "Not a Fennorbeck project (the file is not a readable ZIP archive).",
      "Kein Fennorbeck-Projekt (die Datei ist kein lesbares ZIP-Archiv).",
    ],
    [
      "a ZIP without manifest",
      () => readProjectFile(zipSync({ "other.txt": strToU8("x") })),
      "Not a Fennorbeck project (manifest not found).",
      "Kein Fennorbeck-Projekt (Manifest nicht gefunden).",
    ],
    [
      "a manifest that is a list",
      () => readProjectFile(zipSync({ "document.json": strToU8("[]") })),
      "Not a Fennorbeck project (the manifest is not an object).",
      "Kein Fennorbeck-Projekt (das Manifest ist kein Objekt).",
    ],
    [
      "a host command outside the host",
      () => invoke("cli_status"),
      "not running in the desktop host: cli_status",
      "läuft nicht in der Desktop-App: cli_status",
    ],
  ])("%s fails in English and is shown in German", async (_name, work, english, german) => {
    const e = await failure(work);
    expect(e).toBeInstanceOf(WordedError);
    expect((e as Error).message).toBe(english);
    await tr.changeLanguage("en");
    expect(errorDetail(e, say)).toBe(english);
    await tr.changeLanguage("de");
    expect(errorDetail(e, say)).toBe(german);
  });

  it("shows any other failure as its message", () => {
    expect(errorDetail(new Error("disk full"), say)).toBe("disk full");
    expect(errorDetail("gone", say)).toBe("gone");
  });
});
