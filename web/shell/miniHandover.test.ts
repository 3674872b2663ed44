import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDesktopPlatform } from "./desktopPlatform";
import { fakeShell, type FakeShell } from "./fakeShell";
import { newRequestId } from "./miniHandover";

describe("add-draft hand-over", () => {
  let mini: FakeShell;
  beforeEach(() => {
    vi.useFakeTimers();
    mini = fakeShell("mini");
  });
  afterEach(() => vi.useRealTimers());

  const settle = async <T>(p: Promise<T>) => {
    const result = p.then(
      (v) => ({ ok: true as const, v }),
      (e: Error) => ({ ok: false as const, e: e.message }),
    );
    await vi.advanceTimersByTimeAsync(0);
    return result;
  };

  it("request ids are req-<ms>-<6 base-36 chars>", () => {
    expect(newRequestId(1700000000000, 0.123456789)).toMatch(/^req-1700000000000-[0-9a-z]{6}$/);
    expect(newRequestId(5, 0.5)).toMatch(/^req-5-[0-9a-z]{6}$/);
    expect(newRequestId()).toMatch(/^req-\d+-[0-9a-z]{6}$/);
  });

  it("with no main window it gives up after 3,000 ms", async () => {
    mini.loopback = false;
    const p = createDesktopPlatform(mini).addDraftInMain({ title: "x" }, "mini");
    const outcome = p.catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(2999);
    expect(mini.listenerCount("nysk://add-draft-done")).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toBe("MINI_ADD_TIMEOUT");
    expect(mini.listenerCount("nysk://add-draft-done")).toBe(0);
  });

  it.each([
    ["an id", () => "todo-1", { ok: true, v: "todo-1" }],
    ["nothing", () => undefined, { ok: false, e: "MINI_ADD_FAILED" }],
    [
      "a throw",
      () => {
        throw new Error("没写进去");
      },
      { ok: false, e: "没写进去" },
    ],
    [
      "a long throw",
      () => {
        throw "x".repeat(300);
      },
      { ok: false, e: "x".repeat(120) },
    ],
  ])("a main window answering %s", async (_n, handler, expected) => {
    // one broadcast bus stands for both windows
    const main = createDesktopPlatform(mini);
    const cb = vi.fn(handler);
    main.onAddDraftFromMini(cb);
    const result = await settle(createDesktopPlatform(mini).addDraftInMain({ title: "买菜" }, "mini"));
    expect(cb).toHaveBeenCalledWith({ title: "买菜" }, "mini");
    expect(result).toEqual(expected);
    expect(mini.listenerCount("nysk://add-draft-done")).toBe(0);
  });

  it("the emitted request carries reqId, draft and source", async () => {
    mini.loopback = false;
    void createDesktopPlatform(mini).addDraftInMain({ title: "a" }, "hotkey").catch(() => {});
    expect(mini.emitted[0].event).toBe("nysk://add-draft");
    expect(mini.emitted[0].payload).toEqual({ reqId: expect.stringMatching(/^req-/), draft: { title: "a" }, source: "hotkey" });
    await vi.advanceTimersByTimeAsync(3000);
  });

  it("answers for other requests and late answers are ignored", async () => {
    mini.loopback = false;
    const p = createDesktopPlatform(mini).addDraftInMain({}, "mini");
    const outcome = p.catch((e: Error) => e.message);
    const reqId = (mini.emitted[0].payload as { reqId: string }).reqId;
    mini.deliver("nysk://add-draft-done", { reqId: "req-0-other0", id: "wrong" });
    await vi.advanceTimersByTimeAsync(3000);
    await expect(outcome).resolves.toBe("MINI_ADD_TIMEOUT");
    mini.deliver("nysk://add-draft-done", { reqId, id: "late" });
    await expect(outcome).resolves.toBe("MINI_ADD_TIMEOUT");
  });

  it("the main window ignores requests without reqId", () => {
    const shell = fakeShell("main");
    const cb = vi.fn(() => "x");
    createDesktopPlatform(shell).onAddDraftFromMini(cb);
    shell.deliver("nysk://add-draft", { draft: {}, source: "mini" });
    expect(cb).not.toHaveBeenCalled();
    expect(shell.emitted).toEqual([]);
  });

  it("a failed emit rejects at once with the shell's error", async () => {
    mini.emit = async () => {
      throw "event plugin missing";
    };
    const result = await settle(createDesktopPlatform(mini).addDraftInMain({}, "mini"));
    expect(result).toEqual({ ok: false, e: "event plugin missing" });
    expect(mini.listenerCount("nysk://add-draft-done")).toBe(0);
  });
});
