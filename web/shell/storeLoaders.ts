// What the application root loads and starts, in order. Each store adds its entry when it
// lands; the lists may hold only the root's own steps.
import { appPorts } from "./appPorts";
import { platform } from "./platform";
import type { WindowKind } from "./windows";

export interface StoreLoader {
  name: string;
  /** "main" loads only in the main window; "both" in the main window and the mini bar. */
  windows: "both" | "main";
  load: () => Promise<unknown>;
}

/** Run in order after every load has settled, each awaited; may return a stop function. */
export interface StartStep {
  name: string;
  windows: "both" | "main";
  run: () => unknown;
}

export const MEMORY_PROBE_FIRST_MS = 60_000;
export const MEMORY_PROBE_EVERY_MS = 10 * 60_000;

export function recordLaunch(now = performance.now()): void {
  appPorts.track?.("perf_launch", { cold_ms: Math.round(now) });
}

/** 60 s after start and then every 10 minutes: the process memory, when known. */
export function startMemoryProbe(probe = () => platform.processMemoryMb()): () => void {
  const sample = async () => {
    const mb = await probe().catch(() => 0);
    if (mb > 0) appPorts.track?.("perf_memory", { mb });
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

// Order: preferences, schedule, sign-in methods (both windows); chat sessions, memory facts,
// goals and habits, focus state (main window).
export const STORE_LOADERS: StoreLoader[] = [];

// Order: reminder engine, orphan collector, launch record, memory probe (main); account
// refresh (both); sync wiring (main).
export const START_STEPS: StartStep[] = [
  { name: "perf_launch", windows: "main", run: () => recordLaunch() },
  { name: "memory probe", windows: "main", run: () => startMemoryProbe() },
];

/** Further main-window listeners and hooks, installed at mount; each may return its removal. */
export const MAIN_WIRING: Array<() => unknown> = [];

export function forWindow<T extends { windows: "both" | "main" }>(list: T[], kind: WindowKind): T[] {
  return list.filter((e) => e.windows === "both" || kind === "main");
}
