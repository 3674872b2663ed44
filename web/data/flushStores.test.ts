import { afterEach, describe, expect, it, vi } from "vitest";
import { flushStores, storeFlush, STORE_NAMES, STORE_ORDER } from "./flushStores";
import { answerQuitAfterFlush } from "./quit";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("flushStores", () => {
  it("starts all eight, answers the failed stores' labels only, and the others still write", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const wrote: string[] = [];
    const flushes = STORE_ORDER.map((k) =>
      storeFlush(k, async () => {
        if (k === "goals") throw new Error("disk full");
        wrote.push(k);
      }),
    );
    expect(await flushStores(flushes)).toEqual(["目标与习惯"]);
    expect(wrote.sort()).toEqual(["app", "attachments", "chat", "focus", "memory", "schedule", "toolFailures"]);
    expect(console.error).toHaveBeenCalledWith(
      "[export] 落盘没成功,这一项导出的可能不是最新的:",
      "goals",
      expect.any(Error),
    );
    expect(Object.keys(STORE_NAMES)).toEqual([
      "app",
      "attachments",
      "chat",
      "focus",
      "goals",
      "memory",
      "schedule",
      "toolFailures",
    ]);
  });
});

describe("answerQuitAfterFlush", () => {
  it("answers the shell only after every store has written, once per request", async () => {
    const log: string[] = [];
    let request: () => void = () => {};
    let finishFlush!: () => void;
    const off = answerQuitAfterFlush({
      onQuitRequested: (cb) => ((request = cb), () => log.push("off")),
      flushStores: () => {
        log.push("flush");
        return new Promise((r) => (finishFlush = () => r([])));
      },
      quitReady: async () => void log.push("ready"),
    });
    request();
    request(); // a repeated request while writing is the same answer
    await Promise.resolve();
    expect(log).toEqual(["flush"]);
    finishFlush();
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual(["flush", "ready"]);
    off();
  });
});
