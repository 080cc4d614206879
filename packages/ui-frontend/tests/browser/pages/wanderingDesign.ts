// A large stitch-only design for benchmarks: 20 blocks of short stitches wandering over the hoop,
// the same for a given seed.
import { DocumentStore, createAction, type ActionRecord } from "../../../src/document";

export function wanderingDesign(stitches: number, seed: number): DocumentStore {
  const store = new DocumentStore();
  const blocks = 20;
  const per = Math.floor(stitches / blocks);
  let s = seed;
  const rnd = () => (s = (s * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff;
  for (let b = 0; b < blocks; b++) {
    const v = new Array<number>(per * 3);
    let x = -80 + rnd() * 160;
    let y = -50 + rnd() * 100;
    for (let i = 0; i < per; i++) {
      x = Math.max(-90, Math.min(90, x + (rnd() - 0.5) * 3));
      y = Math.max(-55, Math.min(55, y + (rnd() - 0.5) * 3));
      v[i * 3] = x;
      v[i * 3 + 1] = y;
      v[i * 3 + 2] = 1;
    }
    store.dispatch(
      createAction("block.add", {
        id: `b${b}`,
        color: ["#ae1725", "#303231", "#2f6fde", "#e8a030"][b % 4],
        color_name: "Thread",
        vertices: v,
        transform: [1, 0, 0, 1, 0, 0],
        bounding_box: [-90, -55, 90, 55],
        stitch_count: per,
        visible: true,
        locked: false,
        patternIndex: b,
      }) as ActionRecord,
    );
  }
  return store;
}
