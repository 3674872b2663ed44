import { describe, expect, it, vi } from "vitest";
import { MemoryRepo } from "../memoryRepo";
import { createToolFailureLog, mergeToolFailures, TOOL_FAILURES_KEY, type ToolFailure } from "./toolFailures";

const f = (at: string, tool = "item", message = "boom"): ToolFailure => ({ at, tool, name: "Error", message });

describe("mergeToolFailures", () => {
  it.each([
    ["a non-array store counts as empty", { x: 1 }, [f("2026-01-01T00:00:00.000Z")], ["2026-01-01T00:00:00.000Z"]],
    ["entries without a text at are dropped", [{ tool: "x" }, f("b")], [f("a")], ["a", "b"]],
    ["repeats of at|tool|message keep the first", [f("a")], [f("a"), f("a", "slot")], ["a", "a"]],
    ["sorted by at as text", [f("c"), f("a")], [f("b")], ["a", "b", "c"]],
  ])("%s", (_, stored, added, ats) => {
    expect(mergeToolFailures(stored, added).map((e) => e.at)).toEqual(ats);
  });

  it("keeps the last 50", () => {
    const many = Array.from({ length: 60 }, (_, i) => f("t" + String(i).padStart(2, "0")));
    const kept = mergeToolFailures([], many);
    expect(kept.length).toBe(50);
    expect(kept[0].at).toBe("t10");
  });
});

describe("tool-failure log", () => {
  it("stores each failure, the same one twice within a millisecond once, stacks cut to 4000", async () => {
    const repo = new MemoryRepo();
    const log = createToolFailureLog({ getRepo: async () => repo, now: () => Date.UTC(2026, 0, 2) });
    await log.logToolFailure("item", "TypeError", "bad", "s".repeat(5000));
    await log.logToolFailure("item", "TypeError", "bad", "again");
    await log.logToolFailure("schema:item", "SCHEMA_REJECT", "title missing");
    const stored = (await repo.get(TOOL_FAILURES_KEY)) as ToolFailure[];
    expect(stored.map((e) => [e.at, e.tool, e.message])).toEqual([
      ["2026-01-02T00:00:00.000Z", "item", "bad"],
      ["2026-01-02T00:00:00.000Z", "schema:item", "title missing"],
    ]);
    expect(stored[0].stack!.length).toBe(4000);
  });

  it("counts and logs a failed write; a flush writes the buffer again", async () => {
    const repo = new MemoryRepo();
    const log = createToolFailureLog({ getRepo: async () => repo, now: () => Date.UTC(2026, 0, 2) });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    repo.failNextWrite();
    await log.logToolFailure("goal", "Error", "x");
    expect(log.persistErrorCount()).toBe(1);
    expect(error).toHaveBeenCalledWith("[failureLog] 写不进本机缓冲", expect.any(Error));
    expect(await repo.get(TOOL_FAILURES_KEY)).toBeNull();
    await log.flushToolFailures();
    expect(((await repo.get(TOOL_FAILURES_KEY)) as ToolFailure[]).map((e) => e.tool)).toEqual(["goal"]);
    repo.failNextWrite();
    await expect(log.flushToolFailures()).rejects.toThrow();
    expect(log.persistErrorCount()).toBe(2);
    error.mockRestore();
  });
});
