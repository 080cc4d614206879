export * from "./paths";
export * from "./rails";
export * from "./transforms";
export * from "./entryExit";
