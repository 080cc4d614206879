export * from "./EssentialsBar";
export * from "./EssentialsPopover";
