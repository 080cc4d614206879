// Code that names a string key beside its English text shows that English, not a translation,
// whenever the key is missing from the tables. Every such pair in the sources must match the
// English table, so each language has the text to translate.
import { describe, expect, it } from "vitest";
import { STRING_TABLES, type StringTable } from "./tables";

const sources = import.meta.glob(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

// The help tool keeps English names for controls that the interface writes without a key.
const EXEMPT = new Set(["../agent/tools/appHelp.ts"]);

function lookup(key: string): string | undefined {
  let node: StringTable | string | undefined = STRING_TABLES.en;
  for (const part of key.split(".")) {
    if (typeof node !== "object" || node === null) return undefined;
    node = (node as Record<string, StringTable | string>)[part];
  }
  return typeof node === "string" ? node : undefined;
}

const KEY = String.raw`"([a-zA-Z]+\.[\w.]+)"`;
const TEXT = String.raw`"((?:[^"\\]|\\.)*)"`;
const PAIRS = [
  // ["ns.key", "English"] tables and tr("ns.key", "English") calls
  new RegExp(String.raw`\[\s*${KEY},\s*${TEXT}\s*\]`, "g"),
  new RegExp(String.raw`\b(?:t|tr|translate)\(\s*${KEY},\s*${TEXT}`, "g"),
  new RegExp(String.raw`\bt\(\s*${KEY},\s*\{[^}]*?defaultValue:\s*${TEXT}`, "g"),
  // new WordedError("ns.key", "English") failures
  new RegExp(String.raw`\bWordedError\(\s*${KEY},\s*${TEXT}`, "g"),
];

describe("English fallbacks in the code", () => {
  it("are the English table's texts for their keys", () => {
    const wrong: string[] = [];
    let pairs = 0;
    for (const [file, text] of Object.entries(sources)) {
      if (EXEMPT.has(file)) continue;
      for (const re of PAIRS)
        for (const m of text.matchAll(re)) {
          const english = JSON.parse(`"${m[2]}"`) as string;
          // Lists of command ids look alike and carry no text.
          if (/^[a-z_]+\.[\w.]+$/.test(english)) continue;
          pairs++;
          if (lookup(m[1]!) !== english)
            wrong.push(`${file}: ${m[1]} = ${JSON.stringify(english)}`);
        }
    }
    expect(pairs).toBeGreaterThan(20);
    expect(wrong).toEqual([]);
  });
});
