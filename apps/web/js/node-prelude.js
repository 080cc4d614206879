// Prepended to engine.js. The generated loader reads `require` and `__dirname` when it runs under
// Node, and neither exists in an ES module, so provide them there; browsers skip this.
var require, __dirname;
if (
  typeof process === "object" &&
  process.versions != null &&
  process.versions.node
) {
  const nodeModule = await import("node:module");
  const nodeUrl = await import("node:url");
  const nodePath = await import("node:path");
  require = nodeModule.createRequire(import.meta.url);
  __dirname = nodePath.dirname(nodeUrl.fileURLToPath(import.meta.url));
}
