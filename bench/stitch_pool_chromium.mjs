// The stitch-worker pool in headless Chromium on the built test page: time to the first ready
// worker, the round trip of a request the engine answers at once, and 200 mixed objects through
// generateStitches with 4 workers and with 1.
// Run: make wasm && npm run build:browser-tests -w @fennorbeck/ui-frontend && node bench/stitch_pool_chromium.mjs
import { register } from "tsx/esm/api";

register();
const { launchTestBrowser } =
  await import("../packages/ui-frontend/tests/browser/harness.ts");

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const node = (x, y) => ({ x, y });

function mixedObjects() {
  const objects = [];
  for (let i = 0; i < 100; i++) {
    const x = (i % 10) * 70;
    const y = Math.floor(i / 10) * 50;
    objects.push({
      shape: {
        contours: [
          {
            id: `r${i}`,
            closed: true,
            points: [
              node(x, y),
              node(x + 60, y),
              node(x + 60, y + 40),
              node(x, y + 40),
            ],
          },
        ],
      },
      fillParams: { fillType: "tatami", angle: (i * 7) % 180 },
      color: "#336699",
    });
  }
  for (let i = 0; i < 50; i++) {
    const y = i * 6;
    objects.push({
      shape: {
        contours: [
          {
            id: `a${i}`,
            closed: false,
            points: [node(0, y), { ...node(80, y), handleIn: node(40, y + 8) }],
          },
          {
            id: `b${i}`,
            closed: false,
            points: [
              node(0, y + 4),
              { ...node(80, y + 4), handleIn: node(40, y + 12) },
            ],
          },
        ],
      },
      fillParams: { fillType: "satin" },
      color: "#aa2200",
    });
  }
  for (let i = 0; i < 50; i++) {
    // A 300 mm zigzag path: 6 legs of 50 mm.
    const points = Array.from({ length: 7 }, (_, k) =>
      node(k * 50 * Math.cos(0.2), i * 3 + (k % 2) * 50 * Math.sin(0.2)),
    );
    const length = points
      .slice(1)
      .reduce(
        (s, p, k) => s + Math.hypot(p.x - points[k].x, p.y - points[k].y),
        0,
      );
    if (Math.abs(length - 300) > 1e-6) throw new Error(`path length ${length}`);
    objects.push({
      shape: { contours: [{ id: `p${i}`, closed: false, points }] },
      fillParams: { fillType: "running" },
      color: "#000000",
    });
  }
  return objects;
}

const browser = await launchTestBrowser("default");
try {
  const readies = [];
  for (let i = 0; i < 5; i++) {
    const page = await browser.open("stitch-pool.html");
    await page.waitForFunction(() => "stitchTest" in window);
    readies.push(await page.evaluate(() => window.stitchTest.firstReadyMs()));
    await page.close();
  }

  const page = await browser.open("stitch-pool.html");
  await page.waitForFunction(() => "stitchTest" in window);
  const objects = mixedObjects();
  const timing = {};
  for (const [label, processors] of [
    ["4 workers", 5],
    ["1 worker", 2],
  ]) {
    await page.evaluate((n) => window.stitchTest.setProcessors(n), processors);
    await page.evaluate((o) => window.stitchTest.generateMany(o), objects); // warm every worker
    const runs = [];
    let stitches = 0;
    for (let i = 0; i < 5; i++) {
      const r = await page.evaluate(
        (o) => window.stitchTest.generateMany(o),
        objects,
      );
      runs.push(r.ms);
      stitches = r.stitches;
    }
    timing[label] = { ms: median(runs), stitches };
  }
  await page.evaluate(() => window.stitchTest.setProcessors(5));
  await page.evaluate(() => window.stitchTest.roundTripMs(50));
  const roundTrip = await page.evaluate(() =>
    window.stitchTest.roundTripMs(500),
  );

  const cores = (await import("node:os")).cpus().length;
  console.log(
    `stitch pool in Chromium (${cores} cores on this machine, shared)`,
  );
  console.log(
    `  first worker ready after page load   ${median(readies).toFixed(0)} ms median of 5 (target <= 1500 ms)`,
  );
  console.log(
    `  trivial request round trip           ${roundTrip.median.toFixed(1)} ms median of 500, ${roundTrip.mean.toFixed(3)} ms mean (target <= 0.5 ms median)`,
  );
  const four = timing["4 workers"];
  const one = timing["1 worker"];
  console.log(
    `  200 mixed objects, 4 workers         ${four.ms.toFixed(0)} ms median of 5, ${four.stitches} stitches (target <= 400 ms)`,
  );
  console.log(
    `  200 mixed objects, 1 worker          ${one.ms.toFixed(0)} ms median of 5`,
  );
  console.log(
    `  speed-up with 4 workers              ${(one.ms / four.ms).toFixed(2)}x (target >= 2.5x)`,
  );
} finally {
  await browser.close();
}
