// Response-time probes of the interface: from an interaction to the frame that shows it.

export type LatencyKind = "view" | "todo_toggle" | "first_token";

export interface LatencySample {
  kind: LatencyKind;
  ms: number;
  at: number;
}

export const LATENCY_KEEP = 50;
export const P90_MIN_SAMPLES = 20;

const LABELS: [LatencyKind, string][] = [
  ["view", "切页"],
  ["todo_toggle", "勾待办"],
  ["first_token", "首字"],
];

export interface LatencyPorts {
  now(): number;
  /** Absent where the page has no animation frames. */
  frame?: (fn: () => void) => void;
  hidden(): boolean;
  /** Counts the page's visibility changes so far. */
  visibilityChanges(): number;
  track(name: string, props: Record<string, unknown>): void;
}

/** The sample at index min(n - 1, max(0, ceil(p / 100 × n) - 1)) of the sorted samples. */
export function percentile(values: readonly number[], p: number): number | undefined {
  if (!values.length) return undefined;
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return sorted[Math.min(n - 1, Math.max(0, Math.ceil((p / 100) * n) - 1))];
}

export function createLatency(ports: LatencyPorts) {
  const samples: LatencySample[] = [];
  const discards: Record<LatencyKind, number> = { view: 0, todo_toggle: 0, first_token: 0 };

  function probeLatency(kind: LatencyKind, start = ports.now()): void {
    const frame = ports.frame;
    if (!frame) return;
    const changes = ports.visibilityChanges();
    const wasHidden = ports.hidden();
    frame(() =>
      frame(() => {
        if (wasHidden || ports.hidden() || ports.visibilityChanges() !== changes) {
          discards[kind]++;
          return;
        }
        const ms = Math.round(ports.now() - start);
        samples.push({ kind, ms, at: ports.now() });
        if (samples.length > LATENCY_KEEP) samples.splice(0, samples.length - LATENCY_KEEP);
        if (kind !== "first_token") ports.track("perf_ui", { kind, ms });
      }),
    );
  }

  function latencySummary(): string {
    return LABELS.map(([kind, label]) => {
      const values = samples.filter((s) => s.kind === kind).map((s) => s.ms);
      const note = discards[kind] ? ",另丢弃 " + discards[kind] + " 次(窗口当时没在绘制)" : "";
      const n = values.length;
      if (!n) return label + " 还没量到" + note;
      const p50 = percentile(values, 50);
      if (n >= P90_MIN_SAMPLES)
        return label + " P50 " + p50 + "ms · P90 " + percentile(values, 90) + "ms(" + n + " 次" + note + ")";
      return label + " P50 " + p50 + "ms(" + n + " 次,不足 " + P90_MIN_SAMPLES + " 次不出 P90" + note + ")";
    }).join(" / ");
  }

  return { probeLatency, latencySummary, samples: () => [...samples] };
}

let visibilityCount = 0;
let counting = false;

/** The page's clock, frames and visibility; the visibility count starts with the first call. */
export function pageLatencyPorts(track: LatencyPorts["track"]): LatencyPorts {
  if (!counting && typeof document !== "undefined") {
    counting = true;
    document.addEventListener("visibilitychange", () => visibilityCount++);
  }
  return {
    now: () => performance.now(),
    frame: typeof requestAnimationFrame === "function" ? (fn) => requestAnimationFrame(() => fn()) : undefined,
    hidden: () => typeof document !== "undefined" && document.visibilityState === "hidden",
    visibilityChanges: () => visibilityCount,
    track,
  };
}
