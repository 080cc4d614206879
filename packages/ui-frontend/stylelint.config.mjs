// The stylesheet speaks in tokens: literal colours live in tokens.css only, except the few fixed
// colours the design states, each marked where it stands with a disable comment and its reason.
const BLOCK = "[a-z][a-z0-9]*(?:-[a-z0-9]+)*";
const PART = "[a-z0-9]+(?:-[a-z0-9]+)*";

/** @type {import("stylelint").Config} */
export default {
  reportNeedlessDisables: true,
  reportInvalidScopeDisables: true,
  reportDescriptionlessDisables: true,
  rules: {
    "color-no-hex": true,
    "color-named": "never",
    "function-disallowed-list": ["rgb", "rgba", "hsl", "hsla", "hwb", "lab", "lch", "oklab", "oklch"],
    // Blocks, block__element, block--modifier, and "is-" states.
    "selector-class-pattern": [
      `^(?:is-${PART}|${BLOCK}(?:__${PART})?(?:--${PART})?)$`,
      { message: (s) => `Class "${s}" is not a block, block__element, block--modifier or is-state name` },
    ],
    "custom-property-pattern": [`^_?${PART}$`, { message: (s) => `Custom property "${s}" is not kebab-case` }],
    "keyframes-name-pattern": `^${PART}$`,
    "color-no-invalid-hex": true,
    "property-no-unknown": true,
    "unit-no-unknown": true,
    "at-rule-no-unknown": true,
    "selector-pseudo-class-no-unknown": true,
    "selector-pseudo-element-no-unknown": true,
    "declaration-block-no-duplicate-properties": [true, { ignore: ["consecutive-duplicates-with-different-values"] }],
    "declaration-block-no-duplicate-custom-properties": true,
    "no-duplicate-selectors": true,
    "block-no-empty": true,
    "function-calc-no-unspaced-operator": true,
    "custom-property-no-missing-var-function": true,
    "keyframe-declaration-no-important": true,
    "no-invalid-double-slash-comments": true,
    "no-invalid-position-at-import-rule": true,
  },
  overrides: [
    {
      files: ["src/styles/tokens.css"],
      rules: { "color-no-hex": null, "function-disallowed-list": null },
    },
  ],
};
