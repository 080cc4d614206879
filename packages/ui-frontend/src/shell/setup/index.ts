export * from "./setupState";
export * from "./authResume";
