export * from "./StitchAnimator";
export * from "./animatorModel";
