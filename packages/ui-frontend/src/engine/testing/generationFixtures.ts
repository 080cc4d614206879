// Inputs generated both in Node and in the browser, whose stitches must agree.
import type { GenerateStitchesInput } from "../generateStitches";

const node = (x: number, y: number) => ({ x, y });

export const TATAMI_SQUARE: GenerateStitchesInput = {
  shape: {
    contours: [
      { id: "sq", closed: true, points: [node(0, 0), node(20, 0), node(20, 20), node(0, 20)] },
    ],
  },
  fillParams: { fillType: "tatami" },
  color: "#336699",
};

export const SATIN_COLUMN: GenerateStitchesInput = {
  shape: {
    contours: [
      { id: "left", closed: false, points: [node(0, 0), { x: 40, y: 0, handleIn: node(20, 10) }] },
      { id: "right", closed: false, points: [node(0, 4), { x: 40, y: 4, handleIn: node(20, 14) }] },
    ],
  },
  fillParams: { fillType: "satin" },
  color: "#aa2200",
};
