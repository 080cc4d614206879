// culori ships no types; the tests only call its OKLab converter.
declare module "culori" {
  export function oklab(color: string): { l: number; a: number; b: number } | undefined;
}
