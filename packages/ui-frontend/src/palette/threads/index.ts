export * from "./catalog";
export * from "./weights";
