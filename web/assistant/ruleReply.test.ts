import { afterEach, describe, expect, it, vi } from "vitest";
import { DraftSchema, type Draft } from "./draft";
import { ruleReply, simulateTyping, type TypingClock } from "./ruleReply";

// Stands in for the quick-add parser: "前" marks a deadline, anything else is an event.
const quickAddDraft = (text: string): Draft =>
  text.includes("前")
    ? { kind: "todo", title: text.replace(/周五前/, ""), dueAt: "2026-09-04T23:59:00+08:00" }
    : { kind: "event", title: text, startAt: "2026-09-02T15:00:00+08:00" };

const NOTE = "写入后可在 设置 · AI 与隐私 里随时查看、修改或删除";
const MEMORY = "好,这件事想让我长期记住的话,确认一下:";
const GREETING = "在的。想记点什么、排个日程,或者聊聊今天的安排,都可以直接说。";

describe("ruleReply", () => {
  it.each<[string, string, Draft | undefined]>([
    ["记住:我周三要去游泳。", MEMORY, { kind: "memory", title: "我周三要去游泳", note: NOTE }],
    ["以后记得，  我不吃香菜!.!", MEMORY, { kind: "memory", title: "我不吃香菜", note: NOTE }],
    ["帮我记好 周一交周报 ", MEMORY, { kind: "memory", title: "周一交周报", note: NOTE }],
    ["记住" + "长".repeat(100), MEMORY, { kind: "memory", title: "长".repeat(80), note: NOTE }],
    [
      "记住我",
      "好,帮你整理成一条日程,确认一下细节:",
      { kind: "event", title: "记住我", startAt: "2026-09-02T15:00:00+08:00" },
    ],
    [
      "周五前交报告",
      "好,帮你整理成一条待办,确认一下:",
      { kind: "todo", title: "交报告", dueAt: "2026-09-04T23:59:00+08:00" },
    ],
    [
      "明天下午3点开会",
      "好,帮你整理成一条日程,确认一下细节:",
      { kind: "event", title: "明天下午3点开会", startAt: "2026-09-02T15:00:00+08:00" },
    ],
    ["开会" + "的".repeat(59), GREETING, undefined],
    [
      "开会" + "的".repeat(58),
      "好,帮你整理成一条日程,确认一下细节:",
      { kind: "event", title: "开会" + "的".repeat(58), startAt: "2026-09-02T15:00:00+08:00" },
    ],
    ["最近压力好大", "听起来这几天压得有点紧。要我帮你把明天的事先顺一遍吗?也可以只是说说,我听着。", undefined],
    ["晚上睡不着", "听起来这几天压得有点紧。要我帮你把明天的事先顺一遍吗?也可以只是说说,我听着。", undefined],
    ["你好", GREETING, undefined],
  ])("%s", (input, text, draft) => {
    const reply = ruleReply(input, quickAddDraft);
    expect(reply.text).toBe(text);
    expect(reply.draft).toEqual(draft);
  });
});

describe("DraftSchema", () => {
  const base: Draft = { kind: "event", title: "会" };
  it.each<[string, Record<string, unknown>, boolean]>([
    ["a minimal draft", {}, true],
    ["times with Z and with an offset", { startAt: "2026-09-05T15:00:00+08:00", endAt: "2026-09-05T08:00:00Z" }, true],
    ["a time without an offset", { startAt: "2026-09-05T15:00:00" }, false],
    ["an https link in capitals", { url: "HTTPS://meet.example/x" }, true],
    ["an FTP link", { url: "ftp://files.example/x" }, false],
    ["a lead of 2,000 minutes", { remindBeforeMin: 2000 }, false],
    ["a lead of 1,440 minutes", { remindBeforeMin: 1440 }, true],
    ["an empty title", { title: "" }, false],
    ["a title of 201 characters", { title: "x".repeat(201) }, false],
    [
      "a custom repeat",
      {
        repeat: "custom",
        repeatCustom: { unit: "month", monthDay: -1, every: 2, weekdays: [], until: { kind: "count", count: 3 } },
      },
      true,
    ],
    ["a month day of 0", { repeatCustom: { monthDay: 0, every: 1, weekdays: [], until: { kind: "forever" } } }, false],
    ["an unknown kind", { kind: "note" }, false],
  ])("%s", (_name, patch, valid) => {
    expect(DraftSchema.safeParse({ ...base, ...patch }).success).toBe(valid);
  });

  it("says links take only http and https", () => {
    const result = DraftSchema.safeParse({ ...base, url: "ftp://x" });
    expect(!result.success && result.error.issues[0].message).toBe("链接只收 http/https");
  });
});

describe("simulateTyping", () => {
  afterEach(() => vi.useRealTimers());

  const clock = (randoms: number[]): TypingClock & { waits: number[] } => {
    const waits: number[] = [];
    return { waits, random: () => randoms.shift() ?? 0, sleep: async (ms) => void waits.push(ms) };
  };

  it("gives out whole code points two at a time, 16 to 42 ms apart", async () => {
    const c = clock([0, 0.9999, 0.5]);
    const pieces: string[] = [];
    for await (const p of simulateTyping("a😀b👍🏽c", undefined, c)) pieces.push(p);
    expect(pieces).toEqual(["a😀", "b👍", "🏽c"]);
    expect(c.waits).toEqual([16, 42, 29]);
  });

  it("stops at once when the signal aborts", async () => {
    const controller = new AbortController();
    const pieces: string[] = [];
    for await (const p of simulateTyping("一二三四五六", controller.signal, clock([]))) {
      pieces.push(p);
      controller.abort();
    }
    expect(pieces).toEqual(["一二"]);
  });

  it("waits on the real timer between pieces", async () => {
    vi.useFakeTimers();
    vi.spyOn(Math, "random").mockReturnValue(0);
    const pieces: string[] = [];
    const run = (async () => {
      for await (const p of simulateTyping("一二三四")) pieces.push(p);
    })();
    await vi.advanceTimersByTimeAsync(0);
    expect(pieces).toEqual(["一二"]);
    await vi.advanceTimersByTimeAsync(15);
    expect(pieces).toEqual(["一二"]);
    await vi.advanceTimersByTimeAsync(1);
    for (let i = 0; i < 5; i++) await Promise.resolve();
    expect(pieces).toEqual(["一二", "三四"]);
    await vi.advanceTimersByTimeAsync(16);
    await run;
  });
});
