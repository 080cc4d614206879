export * from "./resolve";
export * from "./pixelGrid";
export * from "./colorParts";
export { multiply as multiplyTransforms, invert as invertTransform, applyToPoint } from "./affine";
