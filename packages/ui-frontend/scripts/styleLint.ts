// What stylelint cannot see: class rules with no markup left to style, and fixed colours in
// script (inline styles, SVG attributes, canvas code). Run after stylelint by `npm run lint:css`.
// Exits non-zero with one line per finding.
import { createRequire } from "node:module";
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import ts from "typescript";

export interface Finding {
  file: string;
  line: number;
  message: string;
  /** The colour as written, for a fixed-colour finding. */
  literal?: string;
}

// ---------------------------------------------------------------------------------------------
// Classes: every class a rule selects must be put on an element by our code or the dock library.

/** Class names of the sheet's selectors, each with the line of its first use. */
export function selectorClasses(css: string): Map<string, number> {
  const out = new Map<string, number>();
  // Comments blanked out, lines kept. What precedes a "{" since the last "{", "}" or ";" is a
  // selector, an at-rule or a keyframe step; declaration values ("url(a.png)", ".5s") never are.
  const text = css.replace(/\/\*[\s\S]*?\*\//g, (c) => c.replace(/[^\n]/g, " "));
  const keyframes: boolean[] = [];
  let from = 0;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === ";" || ch === "}") {
      if (ch === "}") keyframes.pop();
      from = i + 1;
    } else if (ch === "{") {
      const head = text.slice(from, i);
      const selector = !/^\s*@/.test(head) && !keyframes.includes(true);
      if (selector) {
        const firstLine = text.slice(0, from).split("\n").length;
        head.split("\n").forEach((part, k) => {
          for (const m of part.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)) if (!out.has(m[1])) out.set(m[1], firstLine + k);
        });
      }
      keyframes.push(/^\s*@(?:-webkit-)?keyframes\b/.test(head));
      from = i + 1;
    }
  }
  return out;
}

export interface ClassUsage {
  names: Set<string>;
  /** Pieces names are built from in code: `btn--${variant}` gives "btn--", `${block}__chip` "__chip". */
  prefixes: Set<string>;
  suffixes: Set<string>;
}

const NAME_CHARS = /[^\w-]+/;

function scriptKind(file: string): ts.ScriptKind {
  if (file.endsWith(".tsx")) return ts.ScriptKind.TSX;
  if (/\.[cm]?js$/.test(file)) return ts.ScriptKind.JS;
  return ts.ScriptKind.TS;
}

function stringPieces(file: string, text: string, visit: (node: ts.Node, piece: string) => void): void {
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, scriptKind(file));
  const walk = (node: ts.Node): void => {
    if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) visit(node, node.text);
    else if (ts.isTemplateHead(node) || ts.isTemplateMiddle(node) || ts.isTemplateTail(node)) visit(node, node.text);
    ts.forEachChild(node, walk);
  };
  walk(source);
}

/** Every name-like word in the strings of `files`, and the pieces names are built from. */
export function classUsage(files: { file: string; text: string }[]): ClassUsage {
  const usage: ClassUsage = { names: new Set(), prefixes: new Set(), suffixes: new Set() };
  for (const { file, text } of files) {
    stringPieces(file, text, (node, piece) => {
      const words = piece.split(NAME_CHARS);
      for (const w of words) {
        if (!w) continue;
        usage.names.add(w);
        // "btn--" + kind, `toast-${level}`: a name that ends in a separator is continued in code.
        if (/[-_]$/.test(w)) usage.prefixes.add(w);
      }
      // `${block}__chip`: a piece that starts right after an interpolation continues a name.
      const first = words[0];
      if ((ts.isTemplateMiddle(node) || ts.isTemplateTail(node)) && first && /^[-_]/.test(first)) usage.suffixes.add(first);
    });
  }
  return usage;
}

export function isClassUsed(name: string, usage: ClassUsage): boolean {
  if (usage.names.has(name)) return true;
  for (const p of usage.prefixes) if (p.length > 2 && name.startsWith(p) && name.length > p.length) return true;
  for (const s of usage.suffixes) if (s.length > 2 && name.endsWith(s) && name.length > s.length) return true;
  return false;
}

export function unusedClasses(sheets: { file: string; text: string }[], usage: ClassUsage): Finding[] {
  return sheets.flatMap(({ file, text }) =>
    [...selectorClasses(text)]
      .filter(([name]) => !isClassUsed(name, usage))
      .map(([name, line]) => ({ file, line, message: `class "${name}" is on no element: remove its rules, or add the markup first` })),
  );
}

// ---------------------------------------------------------------------------------------------
// Colours: script styles through tokens too, so every theme applies to inline styles as well.

const HEX = /(?<![\w&#])#(?:[0-9a-f]{8}|[0-9a-f]{6}|[0-9a-f]{3,4})(?![\w-])/gi;
const COLOUR_FUNCTION = /(?<![\w-])(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch)\(/gi;
const NAMED =
  /^(?:white|black|red|green|blue|gr[ae]y|yellow|orange|purple|pink|brown|silver|gold|navy|teal|maroon|olive|lime|aqua|cyan|magenta|fuchsia|crimson|tomato|coral|salmon|indigo|violet|beige|ivory|khaki|lavender|turquoise|(?:light|dark)\w+)$/i;
// Where a bare word is a colour: style object keys, SVG attributes, canvas paint properties.
const COLOUR_KEY =
  /(?:^|[a-z])(?:color|Color|background|fill|Fill|stroke|Stroke|border|Border|outline|Outline|shadow|Shadow)\w*$|^(?:fill|stroke|color|stopColor|floodColor)$/;
/** A marker on the line or the line above allows one stated fixed colour: `// fixed-colour: <reason>`. */
const MARKER = /fixed-colour:\s*\S/;

function keyOf(node: ts.Node): string | undefined {
  const parent = node.parent;
  if (!parent) return undefined;
  if (ts.isPropertyAssignment(parent) && parent.initializer === node) return parent.name.getText();
  if (ts.isJsxAttribute(parent)) return parent.name.getText();
  if (ts.isJsxExpression(parent) && parent.parent && ts.isJsxAttribute(parent.parent)) return parent.parent.name.getText();
  if (ts.isBinaryExpression(parent) && parent.right === node && parent.operatorToken.kind === ts.SyntaxKind.EqualsToken) {
    return ts.isPropertyAccessExpression(parent.left) ? parent.left.name.text : undefined;
  }
  if (ts.isConditionalExpression(parent) || ts.isBinaryExpression(parent) || ts.isParenthesizedExpression(parent)) return keyOf(parent);
  return undefined;
}

/** Colour literals in the strings of a script file (comments are not strings, so never read). */
export function colourLiterals(file: string, text: string): Finding[] {
  const lines = text.split("\n");
  const found: Finding[] = [];
  stringPieces(file, text, (node, piece) => {
    const start = node.getSourceFile().getLineAndCharacterOfPosition(node.getStart()).line;
    const literals = [...piece.matchAll(HEX), ...piece.matchAll(COLOUR_FUNCTION)].map((m) => m[0].replace(/\($/, "()"));
    if (literals.length === 0 && NAMED.test(piece.trim()) && COLOUR_KEY.test(keyOf(node) ?? "")) literals.push(piece.trim());
    if (literals.length === 0) return;
    if (MARKER.test(lines[start] ?? "") || MARKER.test(lines[start - 1] ?? "")) return;
    for (const literal of literals) {
      found.push({ file, line: start + 1, literal, message: `fixed colour ${literal}: use a token (var(--…)) or a theme colour` });
    }
  });
  return found;
}

/**
 * Script modules whose colours are not style: the themes and the theme writer (they are the
 * tokens), the canvas painters' documented palettes, thread and fabric colours (document data).
 */
export const COLOUR_MODULES: Record<string, string> = {
  "src/settings/builtInThemes.ts": "the built-in themes: token values",
  "src/runtime/theme.ts": "the theme writer: defaults of the tokens only a theme sets",
  "src/canvas/theme.ts": "the canvas painters' theme and its defaults",
  "src/canvas/paintScene.ts": "canvas painter: documented marquee and outline colours",
  "src/canvas/sewingOverlays.ts": "canvas painter: documented connector and entry/exit colours",
  "src/canvas/rules.ts": "canvas cursors: documented pictures",
  "src/canvas/markerCases.ts": "marker contrast cases: thread and ground colours",
  "src/canvas/testing/recordingContext.ts": "a canvas stand-in for tests: the 2D context's own defaults",
  "src/gpu/GpuViewport.tsx": "realistic renderer: the fabric colour is design data",
  "src/gpu/realisticPreview.ts": "realistic renderer: the fabric colour is design data",
  "src/pictures/painter.ts": "design pictures: fabric and hoop colours of the exported picture",
  "src/pictures/framing.ts": "design pictures: the exported picture's background",
  "src/output/export/wizardState.ts": "export options: the picture background is output data",
  "src/output/export/applique.ts": "applique cut file: its outline colour is file content",
  "src/output/runSheet/exportRunSheetPdf.ts": "run sheet document: printed colours",
  "src/output/video/frames.ts": "video frames: the exported picture's captions",
  "src/document/model.ts": "thread colours",
  "src/document/testFixtures.ts": "thread colours of test designs",
  "src/engine/testing/generationFixtures.ts": "thread colours of test designs",
  "src/files/project.ts": "thread colours read from a project file",
  "src/files/importPattern.ts": "thread colours of imported machine files",
  "src/lineArt/route.ts": "thread colours given to traced lines",
  "src/scene/resolve.ts": "thread colours",
  "src/stitch-settings/registry.ts": "applique fabric colour: a stitch setting",
  "src/stitch-settings/accessors.ts": "applique fabric colour: a stitch setting",
  "src/palette/PalettesDialog/presets.ts": "thread colours of the preset palettes",
  "src/palette/picker/threadSwatch.ts": "thread swatches: colours computed from the thread",
  "src/palette/gradientPair.ts": "thread gradients: colours computed from the threads",
  "src/palette/commands.ts": "thread colours",
  "src/editor/import/placement.ts": "thread colours of imported pictures",
  "src/editor/wand/region.ts": "thread colours sampled from a picture",
  "src/editor/tools/draft.ts": "canvas painter: the draft's default stroke and node colours",
  "src/panels/ItemThumbnail.tsx": "thumbnail painter: thread colours, guides in grey",
};

/**
 * Fixed colours in files whose owners have not yet moved them to tokens. Each entry is the
 * literal as reported; new ones fail, and an entry that no longer occurs is reported for removal.
 */
export const PENDING: Record<string, string[]> = {};

// ---------------------------------------------------------------------------------------------

/** Files under `dir` whose names match `ext`, tests left out. */
export function filesUnder(dir: string, ext: RegExp): string[] {
  return readdirSync(dir).flatMap((name) => {
    const p = path.join(dir, name);
    if (statSync(p).isDirectory()) return filesUnder(p, ext);
    return ext.test(name) && !/\.test\.tsx?$/.test(name) ? [p] : [];
  });
}

export function lintStyles(root: string): { errors: Finding[]; stale: string[] } {
  const rel = (f: string) => path.relative(root, f).split(path.sep).join("/");
  const read = (f: string) => ({ file: rel(f), text: readFileSync(f, "utf8") });
  const scripts = filesUnder(path.join(root, "src"), /\.tsx?$/).map(read);
  const sheets = filesUnder(path.join(root, "src"), /\.css$/).map(read);
  // The dock library builds its own elements; its classes are markup as much as ours.
  const dock = path.join(path.dirname(createRequire(import.meta.url).resolve("dockview-core/package.json")), "dist/dockview-core.esm.js");
  const usage = classUsage([...scripts, { file: dock, text: readFileSync(dock, "utf8") }]);
  const errors = unusedClasses(sheets, usage);
  const pending = new Map(Object.entries(PENDING).map(([f, list]) => [f, [...list]]));
  for (const { file, text } of scripts) {
    if (file in COLOUR_MODULES) continue;
    for (const f of colourLiterals(file, text)) {
      const waiting = pending.get(file);
      const at = waiting?.indexOf(f.literal!) ?? -1;
      if (at >= 0) waiting!.splice(at, 1);
      else errors.push(f);
    }
  }
  const stale = [...pending].flatMap(([file, left]) => left.map((l) => `${file}: ${l}`));
  return { errors, stale };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
  const { errors, stale } = lintStyles(root);
  for (const e of errors) console.error(`${e.file}:${e.line}: ${e.message}`);
  for (const s of stale) console.warn(`pending fixed colour no longer found, remove it from PENDING: ${s}`);
  if (errors.length) {
    console.error(`${errors.length} style problem(s)`);
    process.exit(1);
  }
}
