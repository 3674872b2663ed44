// The main window's start-up measurements: the launch time and the periodic memory probe.
import { platform } from "./platform";

export type Track = (name: string, props: Record<string, unknown>) => void;

export const MEMORY_PROBE_FIRST_MS = 60_000;
export const MEMORY_PROBE_EVERY_MS = 10 * 60_000;

/** `perf_launch` with the page's time since navigation start, in whole milliseconds. */
export function recordLaunch(track: Track, now = performance.now()): void {
  track("perf_launch", { cold_ms: Math.round(now) });
}

/** 60 s after start and then every 10 minutes: the process memory, when known. */
export function startMemoryProbe(track: Track, probe = () => platform.processMemoryMb()): () => void {
  const sample = async () => {
    const mb = await probe().catch(() => 0);
    if (mb > 0) track("perf_memory", { mb });
  };
  let every: ReturnType<typeof setInterval> | undefined;
  const first = setTimeout(() => {
    void sample();
    every = setInterval(() => void sample(), MEMORY_PROBE_EVERY_MS);
  }, MEMORY_PROBE_FIRST_MS);
  return () => {
    clearTimeout(first);
    clearInterval(every);
  };
}
