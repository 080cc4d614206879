// Small builders shared by the document tests and the benchmark.
import type { ActionPayloads, ActionRecord, ActionType } from "./actions";
import { createAction } from "./actions";
import { createEmptyDesign, type DesignState, type ObjectShape } from "./model";
import { applyAction } from "./reducer";

export function act<K extends ActionType>(type: K, payload: ActionPayloads[K]): ActionRecord {
  return createAction(type, payload, { timestamp: 0 }) as ActionRecord;
}

export function square(id: string, x = 0, y = 0, size = 10): ObjectShape {
  return {
    contours: [
      {
        id,
        closed: true,
        points: [
          { x, y },
          { x: x + size, y },
          { x: x + size, y: y + size },
          { x, y: y + size },
        ],
      },
    ],
  };
}

export function vectorAdd(
  id: string,
  color = "#303231",
  shape: ObjectShape = square(`${id}-c`),
): ActionRecord {
  return act("vector.add", {
    id,
    shape,
    color,
    color_name: "Thread",
    fillParams: { fillType: "tatami" },
    transform: [1, 0, 0, 1, 0, 0],
    bounding_box: [0, 0, 10, 10],
    visible: true,
    locked: false,
  });
}

export function blockAdd(
  id: string,
  vertices: number[] = [0, 0, 1, 1, 1, 1, 2, 2, 1],
  color = "#AE1725",
): ActionRecord {
  return act("block.add", {
    id,
    color,
    color_name: "Cherry",
    vertices,
    transform: [1, 0, 0, 1, 0, 0],
    bounding_box: [0, 0, 2, 2],
    stitch_count: vertices.length / 3,
    visible: true,
    locked: false,
    patternIndex: 0,
  });
}

export function build(
  actions: ActionRecord[],
  start: DesignState = createEmptyDesign("00000000-0000-4000-8000-000000000000"),
): DesignState {
  return actions.reduce((s, a) => applyAction(s, a).state, start);
}
