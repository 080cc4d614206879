export * from "./StitchAnimator";
export * from "./animatorModel";
export * from "./AnimatorHost";
