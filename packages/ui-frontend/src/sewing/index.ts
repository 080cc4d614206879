export * from "./plan";
export * from "./timeline";
export * from "./keys";
