// Colours the canvas draws with; a theme may replace any of them.
export interface CanvasTheme {
  canvasBg: string;
  gridLine: string;
  axisX: string;
  axisY: string;
  origin: string;
  hoopBoundary: string;
  hoopWarning: string;
  rulerBg: string;
  rulerTick: string;
  rulerText: string;
  panelBg: string;
  panelBorder: string;
  textPrimary: string;
  textMuted: string;
  accentBg: string;
  selectionBox: string;
  selectionBoxSubtract: string;
  snapIndicator: string;
  guideLineColor: string;
  dangerBg: string;
}

export const DEFAULT_CANVAS_THEME: CanvasTheme = {
  canvasBg: "#f7f5f0",
  gridLine: "#d9d4c8",
  axisX: "#d0575b",
  axisY: "#4f9a5c",
  origin: "#5a5a5a",
  hoopBoundary: "#8a8a8a",
  hoopWarning: "#e0a030",
  rulerBg: "#ece9e2",
  rulerTick: "#8c877c",
  rulerText: "#5b574f",
  panelBg: "#ffffff",
  panelBorder: "#cfcac0",
  textPrimary: "#222222",
  textMuted: "#7a766e",
  accentBg: "#2f6fde",
  selectionBox: "#2f6fde",
  selectionBoxSubtract: "#e64545",
  snapIndicator: "#e0457b",
  guideLineColor: "#e0457b",
  dangerBg: "#d64242",
};
