// The stylesheet in the desktop's web view, run by the host's page check under Xvfb: the dark
// defaults before a theme, colour mixes resolving, and every built-in theme reaching the body,
// buttons, header and text. Each theme is announced for a screenshot of the window.
import "../src/styles/index.css";
import { applyThemeVariables } from "../src/runtime/theme";
import { BUILT_IN_THEMES } from "../src/settings/builtInThemes";
import { withColorOverrides } from "../src/styles/themeColors";
import { check, fail, say } from "./checkLog";

const root = document.getElementById("root")!;
root.innerHTML = `
  <header class="header-bar"><div class="header-bar__row">
    <span class="header-bar__brand">Fennorbeck</span>
    <button type="button" class="header-bar__btn">Save</button>
    <span class="autosave-chip"><span class="autosave-chip__dot autosave-chip__dot--still"></span>Saved</span>
  </div></header>
  <main style="padding: 16px; display: flex; gap: 8px; flex-wrap: wrap; align-items: center">
    <button type="button" class="btn" id="plain">Plain</button>
    <button type="button" class="btn btn--primary">Primary</button>
    <button type="button" class="btn btn--outline">Outline</button>
    <button type="button" class="btn btn--danger">Delete</button>
    <input class="input" style="width: 160px" value="Spring tulips" />
  </main>
`;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** A colour text as the engine computes it, for comparing two spellings of one colour. */
function computed(text: string): string {
  const probe = document.createElement("i");
  probe.style.color = text;
  document.body.append(probe);
  const out = getComputedStyle(probe).color;
  probe.remove();
  return out;
}
const bg = (sel: string) => getComputedStyle(document.querySelector(sel)!).backgroundColor;

function expectSame(what: string, got: string, want: string) {
  if (got !== want) throw new Error(`${what} is ${got}, expected ${want}`);
}

async function settled() {
  // Controls ease into new colours; wait for those transitions (the spinner's turn never ends).
  const running = document.getAnimations?.().filter((a) => !(a as CSSAnimation).animationName) ?? [];
  await Promise.all(running.map((a) => a.finished.catch(() => undefined)));
  await sleep(50);
}

/** The built page links the sheet after the module script, so it may still be loading. */
function stylesheetsLoaded(): Promise<unknown> {
  const links = [...document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')];
  return Promise.all(
    links
      .filter((l) => !l.sheet)
      .map(
        (l) =>
          new Promise((done) => {
            l.addEventListener("load", done, { once: true });
            l.addEventListener("error", done, { once: true });
          }),
      ),
  );
}

async function main() {
  await stylesheetsLoaded();
  await check("dark defaults before a theme", async () => {
    expectSame("body background", getComputedStyle(document.body).backgroundColor, computed("#1a1a1a"));
    expectSame("body text", getComputedStyle(document.body).color, computed("#eee"));
    expectSame("plain button", bg("#plain"), computed("#1f1f1f"));
  });

  await check("colour mixes resolve to colours", async () => {
    for (const token of ["--on-accent-soft", "--on-danger-soft", "--on-success-soft"]) {
      const c = computed(`var(${token})`);
      if (!/^(rgb|color)\(/.test(c) || c === computed("transparent")) throw new Error(`${token} computes to "${c}"`);
    }
  });

  for (const theme of BUILT_IN_THEMES) {
    await check(`theme ${theme.id}`, async () => {
      applyThemeVariables(theme.tokens);
      await settled();
      const t = theme.tokens;
      expectSame("body background", getComputedStyle(document.body).backgroundColor, computed(t.canvasBg));
      expectSame("button", bg("#plain"), computed(t.buttonBg));
      expectSame("header", bg(".header-bar"), computed(t.toolbarBg));
      expectSame("text", getComputedStyle(document.body).color, computed(t.textPrimary));
      say(`shot theme-${theme.id}`);
      // The page check copies the screen between polls.
      await sleep(500);
    });
  }

  await check("custom overrides that are not plain colours keep the base colour", async () => {
    const base = BUILT_IN_THEMES[0].tokens;
    const merged = withColorOverrides(base, { panelBg: "url(x.png)", accentBg: "var(--text-muted)", canvasBg: "#102030" });
    if (merged.panelBg !== base.panelBg || merged.accentBg !== base.accentBg) fail("a refused override replaced the base colour");
    if (merged.canvasBg !== "#102030") fail("a plain override was refused");
  });

  say("done");
}

main().catch((err) => {
  fail(String(err));
  say("done");
});
