// Embedded faces for run sheets whose text the standard (WinAnsi) PDF fonts cannot print.
// The faces are large, so each is fetched only when a sheet needs it, and kept afterwards.

export type CjkScript = "jp" | "sc" | "tc";
export type FaceWeight = "regular" | "bold";

/** The embedded face by UI language: Japanese kana/kanji, or simplified/traditional Chinese. */
export function scriptForLanguage(language: string): CjkScript {
  const l = language.toLowerCase();
  if (l === "zh-hant" || l === "zh-tw" || l === "zh-hk") return "tc";
  if (l.startsWith("zh")) return "sc";
  return "jp";
}

export type FontBytesLoader = (script: CjkScript, weight: FaceWeight) => Promise<Uint8Array>;

const URL_MODULES: Record<`${CjkScript}-${FaceWeight}`, () => Promise<{ default: string }>> = {
  "jp-regular": () =>
    import("@expo-google-fonts/noto-sans-jp/400Regular/NotoSansJP_400Regular.ttf?url"),
  "jp-bold": () => import("@expo-google-fonts/noto-sans-jp/700Bold/NotoSansJP_700Bold.ttf?url"),
  "sc-regular": () =>
    import("@expo-google-fonts/noto-sans-sc/400Regular/NotoSansSC_400Regular.ttf?url"),
  "sc-bold": () => import("@expo-google-fonts/noto-sans-sc/700Bold/NotoSansSC_700Bold.ttf?url"),
  "tc-regular": () =>
    import("@expo-google-fonts/noto-sans-tc/400Regular/NotoSansTC_400Regular.ttf?url"),
  "tc-bold": () => import("@expo-google-fonts/noto-sans-tc/700Bold/NotoSansTC_700Bold.ttf?url"),
};

const cache = new Map<string, Promise<Uint8Array>>();

/** Fetches a bundled face by its asset URL; a failed fetch is forgotten so a later sheet retries. */
export const fetchBundledFont: FontBytesLoader = (script, weight) => {
  const key = `${script}-${weight}` as const;
  let pending = cache.get(key);
  if (!pending) {
    pending = URL_MODULES[key]()
      .then((m) => fetch(m.default))
      .then(async (r) => {
        if (!r.ok) throw new Error(`font ${key}: HTTP ${r.status}`);
        return new Uint8Array(await r.arrayBuffer());
      });
    pending.catch(() => cache.delete(key));
    cache.set(key, pending);
  }
  return pending;
};

/** Bytes as the "binary string" jsPDF's virtual file system takes. */
export function binaryString(bytes: Uint8Array): string {
  let out = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk)
    out += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk) as unknown as number[]);
  return out;
}
