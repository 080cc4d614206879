// (thread, ground, ink) → core colour of a needle point. One table for the 2D painter and the
// GPU renderer's pixel check, so both follow the same rule.
export interface MarkerCase {
  thread: string;
  ground: string;
  ink: string;
  core: string;
}

export const MARKER_CASES: readonly MarkerCase[] = [
  // Dark thread on a light ground: the light ground stands out more than dark ink.
  { thread: "#202020", ground: "#f7f5f0", ink: "#222222", core: "#f7f5f0" },
  // Light thread on a light ground: the dark ink stands out.
  { thread: "#f0f0f0", ground: "#ffffff", ink: "#111111", core: "#111111" },
  // Light thread on a dark ground with light ink: the dark ground stands out.
  { thread: "#e8d7b3", ground: "#1e1e1e", ink: "#eeeeee", core: "#1e1e1e" },
  // Three-digit colours count.
  { thread: "#000", ground: "#fff", ink: "#000", core: "#fff" },
  // Mid grey is a hair closer to white than to black, so the black ground wins.
  { thread: "#808080", ground: "#000000", ink: "#ffffff", core: "#000000" },
  // Equal contrast keeps the ink.
  { thread: "#777777", ground: "#777777", ink: "#777777", core: "#777777" },
  // Anything unparseable gives ink for both.
  { thread: "red", ground: "#ffffff", ink: "#111111", core: "#111111" },
  { thread: "#123456", ground: "#12345", ink: "#111111", core: "#111111" },
];
