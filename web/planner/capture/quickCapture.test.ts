process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { historyCandidates, historyScore, rankHistory } from "./history";
import { miniInputIntent, quickTodoOrTalk, timeHighlightSpans, type HighlightEntry } from "./quickCapture";

// Local wall time in the pinned zone -> ISO.
const L = (s: string) => new Date(s.replace(" ", "T")).toISOString();

// Wednesday 2025-03-05, 10:00 local.
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-03-05T10:00:00"));
});
afterEach(() => vi.useRealTimers());

describe("quickTodoOrTalk", () => {
  const cases: [string, { title: string; dueAt?: string; endAt?: string; allDay?: boolean }, boolean][] = [
    ["明天下午3点交报告", { title: "交报告", dueAt: L("2025-03-06 15:00") }, false],
    ["明天", { title: "明天", dueAt: L("2025-03-06 21:00") }, true],
    ["明天 3 点", { title: "明天 3 点", dueAt: L("2025-03-06 15:00") }, true],
    ["每天喝水", { title: "每天喝水" }, false],
    ["每天", { title: "每天" }, true],
    ["每天，", { title: "每天，" }, true],
    ["周五前交周报", { title: "交周报", dueAt: L("2025-03-07 21:00") }, false],
    ["  买牛奶  ", { title: "买牛奶" }, false],
    ["提醒我明天上午交材料", { title: "交材料", dueAt: L("2025-03-06 10:00") }, false],
    ["下午开会", { title: "开会", dueAt: L("2025-03-05 15:00") }, false],
    ["明天9点到11点写方案", { title: "写方案", dueAt: L("2025-03-06 09:00"), endAt: L("2025-03-06 11:00") }, false],
    [
      "周一到周三出差",
      { title: "出差", dueAt: L("2025-03-10 00:00"), endAt: L("2025-03-13 00:00"), allDay: true },
      false,
    ],
    ["周一到周三 9点 站会", { title: "站会", dueAt: L("2025-03-10 09:00"), endAt: L("2025-03-12 09:00") }, false],
    ["今天有什么安排", { title: "今天有什么安排" }, false],
    ["明天开会吗？", { title: "明天开会吗？" }, false],
  ];
  it.each(cases)("%s", (text, want, onlyTime) => {
    expect(quickTodoOrTalk(text)).toEqual({ draft: { kind: "todo", ...want }, onlyTime });
  });
});

describe("miniInputIntent", () => {
  it.each([
    ["：今天有什么安排", { kind: "talk", carry: "今天有什么安排" }],
    [":  你好", { kind: "talk", carry: "你好" }],
    ["  ：明天呢", { kind: "talk", carry: "明天呢" }],
  ])("%s is chat", (text, want) => {
    expect(miniInputIntent(text)).toEqual(want);
  });
  it("a line without the prefix is a to-do draft, a question kept whole", () => {
    expect(miniInputIntent("今天有什么安排")).toEqual({
      kind: "todo",
      draft: { kind: "todo", title: "今天有什么安排" },
      onlyTime: false,
    });
    expect(miniInputIntent("明天下午3点交报告")).toEqual({ kind: "todo", ...quickTodoOrTalk("明天下午3点交报告") });
  });
});

describe("timeHighlightSpans", () => {
  // Each span written as [kind, the text it covers].
  const show = (text: string, entry: HighlightEntry) =>
    timeHighlightSpans(text, entry).map((s) => [s.kind, text.slice(s.start, s.end)]);
  const cases: [string, HighlightEntry, [string, string][]][] = [
    [
      "明天下午3点交报告",
      "list",
      [
        ["date", "明天"],
        ["clock", "下午"],
        ["clock", "3点"],
      ],
    ],
    [
      "  明天 3 点交周报",
      "list",
      [
        ["date", "明天"],
        ["clock", "3 点"],
      ],
    ],
    ["提醒我明天交材料", "list", [["date", "明天"]]],
    ["周五前交周报", "list", [["date", "周五前"]]],
    ["买牛奶", "list", []],
    ["每天喝水", "list", []],
    ["今天有什么安排", "list", []],
    ["   ", "list", []],
    [
      "每天8点喝水",
      "chat",
      [
        ["repeat", "每天"],
        ["clock", "8点"],
      ],
    ],
    [
      "每周三 9:30 例会",
      "chat",
      [
        ["repeat", "每"],
        ["date", "周三"],
        ["clock", "9:30"],
      ],
    ],
    ["今天有什么安排", "chat", [["date", "今天"]]],
    ["：今天有什么安排", "mini", [["date", "今天"]]],
    [
      "： 每天8点喝水",
      "mini",
      [
        ["repeat", "每天"],
        ["clock", "8点"],
      ],
    ],
    ["今天有什么安排", "mini", []],
    [
      "明天下午3点交报告",
      "mini",
      [
        ["date", "明天"],
        ["clock", "下午"],
        ["clock", "3点"],
      ],
    ],
  ];
  it.each(cases)("%s (%s)", (text, entry, want) => {
    expect(show(text, entry)).toEqual(want);
  });
  it("positions count in the untrimmed text and spans come sorted", () => {
    const spans = timeHighlightSpans("  下午3点 明天交报告", "list");
    expect(spans.map((s) => s.start)).toEqual([...spans.map((s) => s.start)].sort((a, b) => a - b));
    expect(spans.every((s) => s.start >= 2)).toBe(true);
  });
});

describe("history suggestions", () => {
  it("collects user messages newest first per session, trimmed, once, at least 2 characters", () => {
    const sessions = [
      [
        { role: "user", text: "明天开会" },
        { role: "assistant", text: "好的" },
        { role: "user", text: " 开会前提醒我 " },
        { role: "user", text: "嗯" },
      ],
      [
        { role: "user", text: "明天开会" },
        { role: "user", text: "写周报" },
      ],
    ];
    expect(historyCandidates(sessions)).toEqual(["开会前提醒我", "明天开会", "写周报"]);
  });

  it("ranks a match at the start above a later one", () => {
    expect(rankHistory("开会", ["明天开会", "开会前提醒我", "吃饭"]).map((s) => s.text)).toEqual([
      "开会前提醒我",
      "明天开会",
    ]);
  });

  it.each([
    ["ab", "xxab", 1000 - 4 - 0.4],
    ["AB", "ab", 1000 - 0.2],
    // in order, not adjacent: a at 0 (1 + 3), b at 2 (1), length 3
    ["ab", "axb", 1 + 3 + 1 - 3 / 20],
    // a at 1 (1), b at 2 right after (2 + 1), c at 3 (2 + 2), then d at 5 (1), length 6
    ["abcd", "xabcxd", 1 + 3 + 4 + 1 - 6 / 20],
  ])("score of %s in %s", (draft, candidate, score) => {
    expect(historyScore(draft, candidate)?.score).toBeCloseTo(score, 6);
  });

  it("drops non-matches, the draft itself, short drafts, and keeps the best five", () => {
    expect(historyScore("ab", "ba")).toBeNull();
    expect(rankHistory("开会", ["开会", "开会吧"]).map((s) => s.text)).toEqual(["开会吧"]);
    expect(rankHistory(" 开 ", ["开会"])).toEqual([]);
    const many = Array.from({ length: 8 }, (_, i) => "x".repeat(i + 1) + "开会");
    expect(rankHistory("开会", many).map((s) => s.text)).toEqual(many.slice(0, 5));
  });

  it("marks the substring, else the greedy in-order match", () => {
    expect(historyScore("开会", "明天开会")?.marks).toEqual([2, 3]);
    expect(historyScore("ac", "abc")?.marks).toEqual([0, 2]);
  });
});
