/**
 * Outlines of the catalog's motifs, used for pictures of fills and run lines
 * and to derive how visible a motif stays under tatami rows.
 *
 * Every outline is a polyline of points in the motif's own box: x across from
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

const heart = (): Polyline[] => [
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
];

const regular = (n: number, phase: number): Polyline =>
  sample(n, (t) => [Math.cos(phase + t * TAU), Math.sin(phase + t * TAU)], true);

const star = (): Polyline[] => {
  const pts: Pt[] = [];
  for (let i = 0; i < 10; i += 1) {
    const r = i % 2 === 0 ? 1 : 0.42;
    const a = Math.PI / 2 + (i * Math.PI) / 5;
    pts.push([r * Math.cos(a), r * Math.sin(a)]);
  }
  return [close(pts)];
};

const wave = (): Polyline[] => [sample(49, (t) => [Math.sin(t * TAU), t], false)];

const staircase = (): Polyline[] => {
  const pts: Pt[] = [[0, 0]];
  for (let i = 0; i < 4; i += 1) {
    pts.push([i / 4, (i + 1) / 4], [(i + 1) / 4, (i + 1) / 4]);
  }
  return [pts];
};

const heartbeat = (): Polyline[] => [
  [
    [0, 0.5],
    [0.3, 0.5],
    [0.36, 0.62],
    [0.42, 0.5],
    [0.48, 0.5],
    [0.54, 0],
    [0.62, 1],
    [0.7, 0.3],
    [0.76, 0.5],
    [1, 0.5],
  ],
];

const spiral = (): Polyline[] => [
  sample(
    97,
    (t) => {
      const a = t * 2.75 * TAU;
      const r = 0.08 + 0.92 * t;
      return [r * Math.cos(a), r * Math.sin(a)];
    },
    false,
  ),
];

const rainfall = (): Polyline[] => [
  // A drop: a round base rising to a point.
  sample(
    48,
    (t) => {
      const a = t * TAU;
      const s = Math.sin(a / 2);
      return [Math.sin(a) * s * s * 0.9, Math.cos(a)];
    },
    true,
  ),
];

const arc = (cx: number, r: number, n: number): Polyline =>
  sample(n, (t) => [cx - r * Math.cos(t * Math.PI), r * Math.sin(t * Math.PI)], false);

const basket = (): Polyline[] => [
  // Border, a divider, two strands along on the left and two across on the
  // right, sewn as one closed walk whose links run over lines already sewn.
  [
    [0.5, 0],
    [1, 0],
    [1, 1],
    [0, 1],
    [0, 0],
    [0.5, 0],
    [0.5, 1],
    [1 / 3, 1],
    [1 / 3, 0],
    [1 / 6, 0],
    [1 / 6, 1],
    [0.5, 1],
    [0.5, 2 / 3],
    [1, 2 / 3],
    [1, 1 / 3],
    [0.5, 1 / 3],
    [0.5, 0],
  ],
];

const stadium = (): Polyline[] => {
  const pts: Pt[] = [];
  const r = 0.5;
  const straight = 2.5 - 2 * r;
  for (let i = 0; i <= 16; i += 1) {
    const a = Math.PI + (i / 16) * Math.PI;
    pts.push([0.5 + r * Math.cos(a), r + r * Math.sin(a)]);
  }
  for (let i = 0; i <= 16; i += 1) {
    const a = (i / 16) * Math.PI;
    pts.push([0.5 + r * Math.cos(a), r + straight + r * Math.sin(a)]);
  }
  return [close(pts)];
};

const bobbin = (): Polyline[] => [
  close([
    [0, 0],
    [1, 0],
    [1, 0.12],
    [0.7, 0.2],
    [0.62, 0.5],
    [0.7, 0.8],
    [1, 0.88],
    [1, 1],
    [0, 1],
    [0, 0.88],
    [0.3, 0.8],
    [0.38, 0.5],
    [0.3, 0.2],
    [0, 0.12],
  ]),
];

const ogee = (): Polyline[] => {
  // An onion outline: the half-width sin^2 gives reversed curves near both points.
  const right: Pt[] = [];
  const left: Pt[] = [];
  const n = 24;
  for (let i = 0; i <= n; i += 1) {
    const s = i / n;
    const w = 0.5 * Math.sin(Math.PI * s) ** 2;
    right.push([0.5 + w, s]);
    if (i > 0 && i < n) left.unshift([0.5 - w, s]);
  }
  return [close([...right, ...left])];
};

/** The outlines of every motif in its box of width 1 and height = height ratio. */
const SHAPES: Record<string, () => Polyline[]> = {
  heart,
  diamond: () => [
    close([
      [0.5, 0],
      [1, 0.5],
      [0.5, 1],
      [0, 0.5],
    ]),
  ],
  triangle: () => [
    close([
      [0, 0],
      [1, 0],
      [0.5, 1],
    ]),
  ],
  circle: () => [regular(32, 0)],
  chevron: () => [
    [
      [0, 0],
      [0.5, 1],
      [1, 0],
    ],
  ],
  zigzag: () => [
    [
      [0, 0],
      [0.25, 1],
      [0.5, 0],
      [0.75, 1],
      [1, 0],
    ],
  ],
  wave,
  columns: () => [
    [
      [0, 0],
      [0, 1],
    ],
  ],
  staircase,
  heartbeat,
  spiral,
  rainfall,
  hexweave: () => [regular(6, Math.PI / 2)],
  clamshell: () => [arc(0.5, 0.5, 25)],
  brick: () => [
    close([
      [0, 0],
      [1, 0],
      [1, 1],
      [0, 1],
    ]),
  ],
  basket,
  chain: stadium,
  // A square and the diamond through its edge midpoints, as one closed walk.
  lattice: () => [
    [
      [0.5, 0],
      [1, 0],
      [1, 1],
      [0, 1],
      [0, 0],
      [0.5, 0],
      [1, 0.5],
      [0.5, 1],
      [0, 0.5],
      [0.5, 0],
    ],
  ],
  // Three nested arcs sewn back and forth, linked along the base line.
  seigaiha: () => [[...arc(0.5, 0.5, 25), ...arc(0.5, 0.34, 19).reverse(), ...arc(0.5, 0.18, 13)]],
  // A chevron band.
  herringbone: () => [
    close([
      [0, 0.6],
      [0.5, 0],
      [1, 0.6],
      [1, 1],
      [0.5, 0.4],
      [0, 1],
    ]),
  ],
  star,
  bobbin,
  ogee,
};

/** Outlines of a motif fitted to its box of width 1 and the given height ratio; empty for unknown ids. */
export function motifOutlines(id: string, heightRatio: number): Polyline[] {
  const make = Object.prototype.hasOwnProperty.call(SHAPES, id) ? SHAPES[id] : undefined;
  if (!make) return [];
  return fitOutlines(make(), 1, heightRatio);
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
    // Several strands: chain them in order, each joined to the next by a straight stitch.
    return dropRepeats(moved.flat());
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
  const rest = moved.slice(1).flat();
  return dropRepeats([...around, ...rest, ...(rest.length > 0 ? [ring[best]] : [])]);
}
