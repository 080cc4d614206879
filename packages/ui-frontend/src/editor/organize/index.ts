export * from "./layerDrop";
export * from "./insertSlot";
export * from "./settings";
