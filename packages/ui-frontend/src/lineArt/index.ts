export * from "./layers";
export * from "./route";
