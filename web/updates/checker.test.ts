import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateCheck } from "../shell/platformTypes";
import { startUpdateChecker } from "./checker";
import { UPDATE_EVERY_MS, UPDATE_ONLINE_GAP_MS, UPDATE_RETRY_MS, type LastCheck } from "./offer";

const MIN = 60_000;

function harness(results: UpdateCheck[]) {
  const check = vi.fn(async (): Promise<UpdateCheck> => {
    const r = results.shift();
    if (r === undefined) throw new Error("no more results");
    return r;
  });
  const checked: LastCheck[] = [];
  const found: string[] = [];
  const stop = startUpdateChecker({
    check,
    onChecked: (c) => checked.push(c),
    onFound: (r) => found.push(r.version),
    now: () => Date.now(),
  });
  return { check, checked, found, stop };
}

describe("startUpdateChecker", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 4, 1, 9, 0, 0));
    vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("checks at once, then every 6 hours", async () => {
    const h = harness(["latest", "latest", "latest"]);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(UPDATE_EVERY_MS - 1);
    expect(h.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.check).toHaveBeenCalledTimes(2);
    expect(h.checked.map((c) => c.result)).toEqual(["latest", "latest"]);
    h.stop();
  });

  it("retries after 5 minutes on a first failure, then falls back to 6 hours; a success resets", async () => {
    const h = harness(["unavailable", "unavailable", "latest", "unavailable", "latest"]);
    await vi.advanceTimersByTimeAsync(0);
    expect(console.warn).toHaveBeenLastCalledWith("[update] 这一次没查成(连续第 1 次)—— 5 分钟后再试一次");
    await vi.advanceTimersByTimeAsync(UPDATE_RETRY_MS);
    expect(h.check).toHaveBeenCalledTimes(2);
    expect(console.warn).toHaveBeenLastCalledWith("[update] 这一次没查成(连续第 2 次)—— 回到 6 小时一次的节奏");
    await vi.advanceTimersByTimeAsync(UPDATE_RETRY_MS);
    expect(h.check).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(UPDATE_EVERY_MS - UPDATE_RETRY_MS);
    expect(h.check).toHaveBeenCalledTimes(3); // latest: the count is back to 0
    await vi.advanceTimersByTimeAsync(UPDATE_EVERY_MS);
    expect(h.check).toHaveBeenCalledTimes(4);
    expect(console.warn).toHaveBeenLastCalledWith("[update] 这一次没查成(连续第 1 次)—— 5 分钟后再试一次");
    await vi.advanceTimersByTimeAsync(UPDATE_RETRY_MS);
    expect(h.check).toHaveBeenCalledTimes(5);
    h.stop();
  });

  it("a thrown check counts as unavailable", async () => {
    const h = harness([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.checked).toEqual([{ at: Date.now(), result: "failed" }]);
    h.stop();
  });

  it("coming online checks only after 30 minutes or more since the last check", async () => {
    const h = harness(["latest", "latest"]);
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(29 * MIN);
    window.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(UPDATE_ONLINE_GAP_MS - 29 * MIN);
    window.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.check).toHaveBeenCalledTimes(2);
    h.stop();
  });

  it("never runs two checks at once and stops for good", async () => {
    let release!: (r: UpdateCheck) => void;
    const check = vi.fn(() => new Promise<UpdateCheck>((res) => (release = res)));
    const stop = startUpdateChecker({ check, onChecked: () => {}, onFound: () => {} });
    await vi.advanceTimersByTimeAsync(UPDATE_ONLINE_GAP_MS);
    window.dispatchEvent(new Event("online"));
    expect(check).toHaveBeenCalledTimes(1);
    stop();
    release("latest");
    await vi.advanceTimersByTimeAsync(UPDATE_EVERY_MS * 2);
    window.dispatchEvent(new Event("online"));
    expect(check).toHaveBeenCalledTimes(1);
  });

  it("a found version is handed on", async () => {
    const h = harness([{ version: "0.3.16", apply: async () => {} }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.found).toEqual(["0.3.16"]);
    expect(h.checked[0]).toMatchObject({ result: "found", version: "0.3.16" });
    h.stop();
  });
});
