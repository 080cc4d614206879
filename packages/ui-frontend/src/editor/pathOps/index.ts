export * from "./booleans";
export * from "./common";
export * from "./cut";
export * from "./divide";
export * from "./partitionLineArt";
export * from "./splitKinds";
export * from "./appActions";
