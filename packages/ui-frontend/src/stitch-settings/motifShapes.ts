/**
 * Outlines of the catalog's motifs, used for pictures of fills and run lines
 * and to derive how visible a motif stays under tatami rows.
 *
 * Every stroke is a polyline of points in the motif's own box: x across from
 * 0 to 1, y along from 0 to the motif's height ratio, y up. A closed outline
 * repeats its first point at the end, so it can be drawn or sewn as given.
 * Consecutive points are always distinct.
 */

export type Pt = readonly [number, number];
export type Polyline = Pt[];

const TAU = Math.PI * 2;

function sample(n: number, f: (t: number) => Pt, closed: boolean): Polyline {
  const out: Polyline = [];
  const last = closed ? n : n - 1;
  for (let i = 0; i <= last; i += 1) {
    out.push(f(closed && i === n ? 0 : i / (closed ? n : n - 1)));
  }
  return out;
}

function close(points: Pt[]): Polyline {
  return [...points, points[0]];
}

/** Scales and moves outlines so that together they fill the box [0, w] x [0, h] exactly. */
export function fitOutlines(outlines: readonly Polyline[], w: number, h: number): Polyline[] {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const line of outlines) {
    for (const [x, y] of line) {
      minX = Math.min(minX, x);
      maxX = Math.max(maxX, x);
      minY = Math.min(minY, y);
      maxY = Math.max(maxY, y);
    }
  }
  const sx = maxX > minX ? w / (maxX - minX) : 0;
  const sy = maxY > minY ? h / (maxY - minY) : 0;
  // A motif with no width of its own keeps its line centred in the box.
  const cx = maxX > minX ? 0 : w / 2;
  const cy = maxY > minY ? 0 : h / 2;
  return outlines.map((line) =>
    dropRepeats(line.map(([x, y]): Pt => [cx + (x - minX) * sx, cy + (y - minY) * sy])),
  );
}

/** Removes consecutive duplicate points (after rounding they would be zero-length segments). */
export function dropRepeats(line: readonly Pt[]): Polyline {
  const out: Polyline = [];
  for (const p of line) {
    const q = out[out.length - 1];
    if (!q || Math.hypot(p[0] - q[0], p[1] - q[1]) > 1e-9) out.push(p);
  }
  return out;
}

/** Flips outlines drawn with y down into the y-up frame of the unit box. */
const yUp = (outlines: readonly (readonly Pt[])[]): Polyline[] =>
  outlines.map((line) => line.map(([x, y]): Pt => [x, 1 - y]));

const fitUnit = (outlines: readonly Polyline[]): Polyline[] => fitOutlines(outlines, 1, 1);

const heart = (): Polyline[] =>
  fitUnit([
    sample(
      64,
      (t) => {
        const a = t * TAU;
        const s = Math.sin(a);
        return [
          16 * s * s * s,
          13 * Math.cos(a) - 5 * Math.cos(2 * a) - 2 * Math.cos(3 * a) - Math.cos(4 * a),
        ];
      },
      true,
    ),
  ]);

const ring = (n: number): Polyline =>
  sample(n, (t) => [0.5 + 0.5 * Math.cos(t * TAU), 0.5 + 0.5 * Math.sin(t * TAU)], true);

/** A half circle over the box's middle line, from left to right, scaled about the box centre. */
const arch = (n: number, scale = 1): Polyline =>
  sample(
    n + 1,
    (t) => [0.5 - 0.5 * scale * Math.cos(t * Math.PI), 0.5 + 0.5 * scale * Math.sin(t * Math.PI)],
    false,
  );

/** A pointed oval whose half-width sin^2 gives the reversed curves of an ogee near both points. */
const lens = (size: number): Polyline => {
  const right: Pt[] = [];
  const left: Pt[] = [];
  const n = 32;
  for (let i = 0; i <= n; i += 1) {
    const u = i / n;
    const w = 0.5 * size * Math.sin(Math.PI * u) ** 2;
    const y = 0.5 - size / 2 + size * u;
    right.push([0.5 + w, y]);
    if (i > 0 && i < n) left.unshift([0.5 - w, y]);
  }
  return close([...right, ...left]);
};

const star = (): Polyline[] => {
  const pts: Pt[] = [];
  for (let i = 0; i < 10; i += 1) {
    const r = i % 2 === 0 ? 1 : 0.382;
    const a = Math.PI / 2 + (i * Math.PI) / 5;
    pts.push([r * Math.cos(a), r * Math.sin(a)]);
  }
  return fitUnit([close(pts)]);
};

const heartbeat = (): Polyline[] => {
  // A flat line with a small flutter, one sharp beat and a slow recovery.
  const pts: Pt[] = [[0, 0.5]];
  for (let k = 1; k <= 6; k += 1) pts.push([(0.32 * k) / 6, k % 2 === 1 ? 0.36 : 0.5]);
  pts.push(
    [0.36, 0.38],
    [0.42, 1],
    [0.5, 0],
    [0.56, 0.5],
    [0.61, 0.36],
    [0.66, 0.5],
    [0.72, 0.72],
    [0.78, 0.76],
    [0.86, 0.5],
    [0.93, 0.36],
    [1, 0.5],
  );
  return [pts];
};

const spiral = (): Polyline[] =>
  fitUnit([
    sample(121, (t) => [t * Math.cos(3 * TAU * t), t * Math.sin(3 * TAU * t)], false).slice(1),
  ]);

const staircase = (): Polyline[] =>
  // Two risers, each tread drawn as a shallow zigzag.
  yUp([
    [
      [0, 1],
      [0, 0.5],
      [0.125, 0.59],
      [0.25, 0.5],
      [0.375, 0.59],
      [0.5, 0.5],
      [0.5, 0],
      [0.625, 0.09],
      [0.75, 0],
      [0.875, 0.09],
      [1, 0],
    ],
  ]);

const rainfall = (): Polyline[] =>
  // Slanting streaks, each sewn as its own short run.
  yUp([
    [
      [0.18, 0.04],
      [0.08, 0.34],
    ],
    [
      [0.52, 0.2],
      [0.42, 0.5],
    ],
    [
      [0.88, 0],
      [0.78, 0.3],
    ],
    [
      [0.33, 0.55],
      [0.23, 0.85],
    ],
    [
      [0.72, 0.62],
      [0.62, 0.92],
    ],
  ]);

const basket = (): Polyline[] => {
  // Four quadrants of three bars, alternating across and along.
  const e = 1 / 12;
  const bars: Pt[][] = [];
  for (const y of [e, 3 * e, 5 * e])
    bars.push([
      [0, y],
      [0.5, y],
    ]);
  for (const x of [7 * e, 9 * e, 11 * e])
    bars.push([
      [x, 0],
      [x, 0.5],
    ]);
  for (const x of [e, 3 * e, 5 * e])
    bars.push([
      [x, 0.5],
      [x, 1],
    ]);
  for (const y of [7 * e, 9 * e, 11 * e])
    bars.push([
      [0.5, y],
      [1, y],
    ]);
  return yUp(bars);
};

const herringbone = (): Polyline[] => {
  // Stacked chevrons reaching past the box: neighbours along interlock.
  const out: Pt[][] = [];
  for (let j = 0; j < 4; j += 1) {
    out.push([
      [0, 0.5 + 0.25 * j],
      [0.5, 0.25 * j],
      [1, 0.5 + 0.25 * j],
    ]);
  }
  return yUp(out);
};

const bobbin = (): Polyline[] =>
  // A thread spool: flanged ends, a waist, and thread wound across it.
  fitUnit(
    yUp(
      [
        [
          [166, 16],
          [275, 16],
          [275, 43],
          [340, 43],
          [340, 70],
          [306, 103],
          [306, 336],
          [340, 369],
          [340, 396],
          [275, 396],
          [275, 423],
          [166, 423],
          [166, 396],
          [100, 396],
          [100, 369],
          [134, 336],
          [134, 103],
          [100, 70],
          [100, 43],
          [166, 43],
          [166, 16],
        ],
        [
          [148, 110],
          [299.5, 197.5],
        ],
        [
          [140.5, 169.5],
          [299.5, 261.5],
        ],
        [
          [140.5, 237.5],
          [299.5, 329.5],
        ],
      ].map((line) => line.map(([x, y]): Pt => [x / 440, y / 440])),
    ),
  );

const diamond = (): Polyline[] => [
  close([
    [0.5, 0],
    [1, 0.5],
    [0.5, 1],
    [0, 0.5],
  ]),
];

/**
 * Every motif as strokes in the unit box (x across, y along, y up), the box
 * standing for the motif's width and height. The strokes follow the engine's
 * own stitch definitions so that pictures and warnings match what sews.
 */
const SHAPES: Record<string, () => Polyline[]> = {
  heart,
  diamond,
  triangle: () => [
    close([
      [0.5, 1],
      [0, 0],
      [1, 0],
    ]),
  ],
  circle: () => [ring(32)],
  chevron: () => [
    [
      [0, 0],
      [0.5, 1],
      [1, 0],
    ],
  ],
  zigzag: () => [
    [
      [0, 1],
      [0.25, 0],
      [0.5, 1],
      [0.75, 0],
      [1, 1],
    ],
  ],
  wave: () => [sample(97, (t) => [0.5 + 0.5 * Math.sin(t * TAU), t], false)],
  columns: () => [
    [
      [0.5, 0],
      [0.5, 1],
    ],
  ],
  staircase,
  heartbeat,
  spiral,
  rainfall,
  hexweave: () => [
    close([
      [0.5, 1],
      [1, 0.75],
      [1, 0.25],
      [0.5, 0],
      [0, 0.25],
      [0, 0.75],
    ]),
  ],
  clamshell: () => [arch(32)],
  brick: () => [
    close([
      [0, 0],
      [1, 0],
      [1, 1],
      [0, 1],
    ]),
  ],
  basket,
  chain: () => [ring(40)],
  lattice: diamond,
  seigaiha: () => [arch(40), arch(32, 0.75), arch(32, 0.5), arch(32, 0.25)],
  herringbone,
  star,
  bobbin,
  ogee: () => [lens(1), lens(0.5)],
};

/** Strokes of a motif in its box of width 1 and height = height ratio; empty for unknown ids. */
export function motifOutlines(id: string, heightRatio: number): Polyline[] {
  const make = Object.prototype.hasOwnProperty.call(SHAPES, id) ? SHAPES[id] : undefined;
  if (!make) return [];
  return make().map((line) => dropRepeats(line.map(([x, y]): Pt => [x, y * heightRatio])));
}

/**
 * How visible a motif carved into tatami stays when the rows run at `angleDeg`
 * to the motif's across axis: edges parallel to the rows vanish, edges across
 * them show fully, so each edge counts with |sin| of its angle to the rows,
 * weighted by its length.
 */
export function outlineVisibility(outlines: readonly Polyline[], angleDeg: number): number {
  const a = (angleDeg * Math.PI) / 180;
  const rx = Math.cos(a);
  const ry = Math.sin(a);
  let total = 0;
  let seen = 0;
  for (const line of outlines) {
    for (let i = 1; i < line.length; i += 1) {
      const dx = line[i][0] - line[i - 1][0];
      const dy = line[i][1] - line[i - 1][1];
      const len = Math.hypot(dx, dy);
      if (len === 0) continue;
      total += len;
      seen += Math.abs(dx * ry - dy * rx);
    }
  }
  return total > 0 ? seen / total : 1;
}

/** Strokes joined in order, each turned so that it starts at the end nearer the previous one. */
function chainStrokes(strokes: readonly Polyline[], from?: Pt): Polyline {
  const out: Polyline = [];
  let at = from;
  for (const stroke of strokes) {
    if (stroke.length === 0) continue;
    const a = stroke[0];
    const b = stroke[stroke.length - 1];
    const flip =
      at !== undefined &&
      Math.hypot(b[0] - at[0], b[1] - at[1]) < Math.hypot(a[0] - at[0], a[1] - at[1]);
    const ordered = flip ? [...stroke].reverse() : stroke;
    out.push(...ordered);
    at = ordered[ordered.length - 1];
  }
  return out;
}

/**
 * The line a run motif sews from where it leaves the base line to where it
 * rejoins it, in millimetres with x along the line and y across it (0 on the
 * line). Closed motifs standing on the line go round from their lowest point;
 * line motifs cross from left to right.
 */
export function runMotifPath(id: string, w: number, h: number, standsOnLine: boolean): Polyline {
  if (id === "columns") {
    // A column on a line is a single upright stroke: up and back down.
    return h > 0
      ? [
          [0, 0],
          [0, h],
          [0, 0],
        ]
      : [];
  }
  let shape: Polyline[];
  if (id === "wave") {
    // The wave runs along the line in a run, across it in a fill.
    shape = [sample(33, (t) => [t, Math.sin(t * TAU)], false)];
  } else if (id === "staircase") {
    // On a line the steps climb and come back down, so that motifs join end to end.
    const pts: Pt[] = [[0, 0]];
    for (let i = 0; i < 3; i += 1) pts.push([i / 6, (i + 1) / 3], [(i + 1) / 6, (i + 1) / 3]);
    for (let i = 3; i < 6; i += 1)
      pts.push([(i + 1) / 6, (5 - i) / 3 + 1 / 3], [(i + 1) / 6, (5 - i) / 3]);
    shape = [pts];
  } else if (id === "spiral") {
    // A curl: leaves the line, loops once and carries on.
    shape = [
      sample(
        49,
        (t) => [
          t + 0.45 * Math.sin(t * TAU),
          0.5 * (1 - Math.cos(t * TAU)) * Math.sin(t * Math.PI),
        ],
        false,
      ),
    ];
  } else {
    const make = Object.prototype.hasOwnProperty.call(SHAPES, id) ? SHAPES[id] : undefined;
    shape = make ? make() : [];
  }
  if (shape.length === 0) return [];
  const fitted = fitOutlines(shape, w, h);
  const y0 = standsOnLine ? 0 : -h / 2;
  const moved = fitted.map((line) => line.map(([x, y]): Pt => [x, y + y0]));
  const first = moved[0];
  const closed =
    first.length > 2 &&
    first[0][0] === first[first.length - 1][0] &&
    first[0][1] === first[first.length - 1][1];
  if (!closed) {
    // Strokes are chained in order, each joined to the next by a straight
    // stitch; a motif standing on the line is entered from it and left to it.
    const strokes = chainStrokes(moved);
    if (!standsOnLine) return dropRepeats(strokes);
    const a = strokes[0];
    const b = strokes[strokes.length - 1];
    return dropRepeats([[a[0], 0], ...strokes, [b[0], 0]]);
  }
  // Start at the lowest point nearest the middle so that the line meets the motif there.
  const ring = first.slice(0, -1);
  let best = 0;
  for (let i = 1; i < ring.length; i += 1) {
    const [x, y] = ring[i];
    const [bx, by] = ring[best];
    if (y < by - 1e-9 || (Math.abs(y - by) <= 1e-9 && Math.abs(x - w / 2) < Math.abs(bx - w / 2)))
      best = i;
  }
  const around = [...ring.slice(best), ...ring.slice(0, best), ring[best]];
  const rest = chainStrokes(moved.slice(1), ring[best]);
  return dropRepeats([...around, ...rest, ...(rest.length > 0 ? [ring[best]] : [])]);
}
