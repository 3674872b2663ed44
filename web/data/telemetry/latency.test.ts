import { describe, expect, it } from "vitest";
import { createLatency, percentile, type LatencyPorts } from "./latency";

function harness() {
  let clock = 0;
  let hidden = false;
  let changes = 0;
  const frames: (() => void)[] = [];
  const tracked: [string, Record<string, unknown>][] = [];
  const ports: LatencyPorts = {
    now: () => clock,
    frame: (fn) => void frames.push(fn),
    hidden: () => hidden,
    visibilityChanges: () => changes,
    track: (name, props) => void tracked.push([name, props]),
  };
  const runFrames = (advance: number) => {
    clock += advance;
    while (frames.length) frames.shift()!();
  };
  return {
    latency: createLatency(ports),
    tracked,
    runFrames,
    setClock: (t: number) => (clock = t),
    hide: () => ((hidden = true), changes++),
    show: () => ((hidden = false), changes++),
  };
}

describe("percentile", () => {
  it.each([
    [[], 50, undefined],
    [[5], 90, 5],
    [[30, 10, 20], 50, 20],
    [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10], 90, 9],
    [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10], 50, 5],
    [[4, 1], 0, 1],
  ])("%j p%d → %j", (values, p, want) => expect(percentile(values, p)).toBe(want));
});

describe("latency probes", () => {
  it("records the time to the second frame and tracks perf_ui, but not for the first token", () => {
    const h = harness();
    h.setClock(100);
    h.latency.probeLatency("view");
    h.runFrames(16.4);
    h.latency.probeLatency("first_token", 50);
    h.runFrames(0);
    expect(h.latency.samples().map((s) => [s.kind, s.ms])).toEqual([
      ["view", 16],
      ["first_token", 66],
    ]);
    expect(h.tracked).toEqual([["perf_ui", { kind: "view", ms: 16 }]]);
  });

  it("a probe started just before the window is hidden is discarded and counted", () => {
    const h = harness();
    h.latency.probeLatency("todo_toggle");
    h.hide();
    h.runFrames(5);
    h.show();
    expect(h.latency.samples()).toEqual([]);
    expect(h.latency.latencySummary()).toBe(
      "切页 还没量到 / 勾待办 还没量到,另丢弃 1 次(窗口当时没在绘制) / 首字 还没量到",
    );
  });

  it("keeps the last 50 samples", () => {
    const h = harness();
    for (let i = 0; i < 60; i++) {
      h.latency.probeLatency("view");
      h.runFrames(i);
    }
    const kept = h.latency.samples();
    expect(kept.length).toBe(50);
    expect(kept[0].ms).toBe(10);
  });

  it("gives P90 from 20 samples on", () => {
    const h = harness();
    for (let i = 1; i <= 19; i++) {
      h.latency.probeLatency("view");
      h.runFrames(i);
    }
    expect(h.latency.latencySummary().split(" / ")[0]).toBe("切页 P50 10ms(19 次,不足 20 次不出 P90)");
    h.latency.probeLatency("view");
    h.runFrames(20);
    expect(h.latency.latencySummary().split(" / ")[0]).toBe("切页 P50 10ms · P90 18ms(20 次)");
  });

  it("does nothing without animation frames", () => {
    const latency = createLatency({ now: () => 0, hidden: () => false, visibilityChanges: () => 0, track: () => {} });
    latency.probeLatency("view");
    expect(latency.samples()).toEqual([]);
    expect(latency.latencySummary()).toBe("切页 还没量到 / 勾待办 还没量到 / 首字 还没量到");
  });
});
