// The package's "main" is a CommonJS file inside an ES-module package, which Node refuses; the
// tests import its ES-module build by path, with the package's own types.
declare module "wgsl_reflect/wgsl_reflect.module.js" {
  export * from "wgsl_reflect";
}
