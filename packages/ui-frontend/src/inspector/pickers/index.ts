export * from "./SegmentedPicker";
export * from "./stitchTypes";
export * from "./StitchTypePicker";
export * from "./TieModePicker";
