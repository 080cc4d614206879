export * from "./Modal";
export * from "./safeArea";
export * from "./calibration";
export * from "./customHoop";
export { useToast, ToastProvider, toast } from "../toast";
export * from "./CanvasNotice";
export * from "./FabricChangeDialog";
export * from "./FabricPicker";
export * from "./FabricCalibrationDialog";
