// Shared timing of the planner's benchmarks: the median of a few timed runs after one warm-up.
export function perRun(fn: () => void, rounds = 5): number {
  fn();
  const times: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  return times.sort((a, b) => a - b)[Math.floor(rounds / 2)];
}
