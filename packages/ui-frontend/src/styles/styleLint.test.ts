// The style linter's own checks: which script lines carry a fixed colour, which class rules have
// markup to style.
import { describe, expect, it } from "vitest";
import { classUsage, colourLiterals, isClassUsed, selectorClasses } from "../../scripts/styleLint";

const literalsIn = (text: string, file = "x.tsx") => colourLiterals(file, text).map((f) => f.literal);

describe("fixed colours in script", () => {
  it.each([
    ['const a = { background: "var(--accent-bg, #1f6feb)" };', ["#1f6feb"]],
    ['const s = <div style={{ boxShadow: "0 2px 8px rgba(0,0,0,0.3)" }} />;', ["rgba()"]],
    ['ctx.fillStyle = "#FFF";', ["#FFF"]],
    ['el.style.color = "white";', ["white"]],
    ['const p = <path stroke="black" />;', ["black"]],
    ['const b = `1px solid ${on ? "#abc" : "#a1b2c3d4"}`;', ["#abc", "#a1b2c3d4"]],
    ["const h = `hsl(${hue} 50% 50%)`;", ["hsl()"]],
    ['const g = "repeating-conic-gradient(#ccc 0 25%, #fff 0 50%)";', ["#ccc", "#fff"]],
    ['const m = { border: "1px solid oklch(0.7 0.1 200)" };', ["oklch()"]],
  ])("flags %s", (line, expected) => {
    expect(literalsIn(line)).toEqual(expected);
  });

  it.each([
    ["// background: #fff and rgba(0,0,0,.3) in a comment", "ts"],
    ['const a = { color: "var(--text-primary)", boxShadow: "var(--shadow-float)" };', "ts"],
    ['const anchor = "#section-2"; const n = "Thread #12";', "ts"],
    ['const level = value > 3 ? "red" : "ok";', "ts"],
    ['const label = { title: "Black thread" };', "ts"],
    ["const re = /#[0-9a-f]{6}|rgba\\(/i;", "ts"],
    ['const hex = "#" + digits;', "ts"],
    ['// fixed-colour: previews sew on white fabric\nconst FABRIC = "#ffffff";', "ts"],
    ['const FABRIC = "#ffffff"; // fixed-colour: previews sew on white fabric', "ts"],
    ['const t = <span title="Colour #ddd">x</span>; // fixed-colour: the text names a colour', "tsx"],
  ])("does not flag %s", (text, ext) => {
    expect(literalsIn(text, `x.${ext}`)).toEqual([]);
  });

  it("a marker needs a reason, and covers only its own line and the next", () => {
    expect(literalsIn('// fixed-colour:\nconst a = "#fff";')).toEqual(["#fff"]);
    expect(literalsIn('// fixed-colour: paper\nconst a = "#fff";\nconst b = "#000";')).toEqual(["#000"]);
  });

  it("reports the line the string starts on", () => {
    const found = colourLiterals("x.tsx", 'const a = 1;\n\nconst s = {\n  background: "#123456",\n};');
    expect(found.map((f) => f.line)).toEqual([4]);
  });
});

describe("classes a rule selects", () => {
  it.each([
    [".a, .b:hover > .c__d { color: red; }", ["a", "b", "c__d"]],
    ["@media (max-width: 600px) { .x { display: none; } }", ["x"]],
    [".y { background: url(img.png); transition: opacity .5s; }", ["y"]],
    ["@keyframes k { from { opacity: 0; } 50.5% { opacity: .5; } }", []],
    ["/* .commented { } */ .z { }", ["z"]],
    ['.p:not(.q) > .r::before { content: ".s"; }', ["p", "q", "r"]],
  ])("%s selects %j", (css, classes) => {
    expect([...selectorClasses(css).keys()]).toEqual(classes);
  });

  it("gives each class the line of its first selector", () => {
    expect([...selectorClasses("/* a\n comment */\n.a,\n.b {\n  color: red;\n}\n\n.a .c { }\n")]).toEqual([
      ["a", 3],
      ["b", 4],
      ["c", 8],
    ]);
  });
});

describe("markup that uses a class", () => {
  const usage = classUsage([
    {
      file: "a.tsx",
      text: [
        "// the lettering-card shows the face",
        'export const A = () => <div className="btn btn--primary" style={{ color: "var(--success-bg)" }} />;',
        "export const B = ({ level }: { level: string }) => <div className={`toast toast-${level}`} />;",
        'const block = "palette-grid";',
        "export const C = () => <div className={`${block}__chip`} />;",
        'export const D = (kind: string) => "btn--" + kind;',
        'export const E = (on: boolean) => <span className={`icon-seg__btn${on ? " is-active" : ""}`} />;',
        "export const F = (x: string) => `${x}arrow`;",
      ].join("\n"),
    },
  ]);

  it.each([
    ["btn--primary", true],
    ["toast-success", true],
    ["palette-grid__chip", true],
    ["palette-grid", true],
    // Any modifier may be the one built from "btn--" + kind.
    ["btn--danger", true],
    ["btn--ghost", true],
    ["icon-seg__btn", true],
    ["is-active", true],
    ["chip--ready", false],
    ["lettering-card", false],
    // A custom property in a style is not a modifier, and a flag after a name is not a suffix.
    ["bar--success-bg", false],
    ["icon-seg__btn--text", false],
    ["fk-ghost-arrow", false],
  ])("%s is used: %s", (name, used) => {
    expect(isClassUsed(name, usage)).toBe(used);
  });
});
