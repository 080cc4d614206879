// Shared by the bench/*.mjs scripts: runs fn for at least minMs after one warm-up call and
// prints the mean time per run.
export function time(name, fn, minMs = 1000, width = 34) {
  fn();
  let runs = 0;
  const start = performance.now();
  let elapsed = 0;
  do {
    fn();
    runs++;
    elapsed = performance.now() - start;
  } while (elapsed < minMs);
  console.log(
    `${name.padEnd(width)} ${(elapsed / runs).toFixed(3)} ms  (${runs} runs)`,
  );
}
