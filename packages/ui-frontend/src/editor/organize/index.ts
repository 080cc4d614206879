export * from "./nextLayerSelection";
export * from "./layerDrop";
export * from "./insertSlot";
export * from "./settings";
export * from "./defaults";
