import { describe, expect, it } from "vitest";
import {
  dueVerdict,
  eventTwin,
  hasTimeCue,
  idMatchesTurn,
  mentionsTitle,
  normTitle,
  openTodoTwin,
  priorityVerdict,
  unsaidFields,
} from "./wording";

describe("turn-wording checks", () => {
  it("finds time cues", () => {
    const cases: [string, boolean][] = [
      ["明天交", true],
      ["下周三", true],
      ["礼拜天", true],
      ["三点", true],
      ["两个月", true],
      ["3 天后", true],
      ["15:30", true],
      ["15：30", true],
      ["2026-09-05", true],
      ["9/5", true],
      ["by friday", true],
      ["5th sept.", true],
      ["Sep 5", true],
      ["tomorrow", true],
      ["at 7pm", true],
      ["买牛奶", false],
      ["3 斤苹果", false],
      ["  ", false],
      ["baby", false],
    ];
    for (const [text, cue] of cases) expect([text, hasTimeCue(text)]).toEqual([text, cue]);
  });

  it("gives the due verdicts", async () => {
    const cases: [string | undefined, string, string, string?][] = [
      [undefined, "买牛奶", "kept", "unverified"],
      ["", "买牛奶", "kept", "unverified"],
      ["把报告改到周五", "报告", "kept", "said"],
      ["记一下买牛奶", "买牛奶", "unsaid"],
      ["明天交报告、买牛奶", "买牛奶", "partial"],
      ["明天交报告、下午买牛奶", "买牛奶", "kept", "said"],
      ["买牛奶;明天;再买牛奶", "买牛奶", "ambiguous"],
      ["明天;记一下", "买牛奶", "kept", "turn"],
    ];
    for (const [text, title, verdict, from] of cases) {
      const v = await dueVerdict(text, "2026-03-05T18:00:00+08:00", title, async () => ["交报告"]);
      expect([text, v.verdict, v.from]).toEqual([text, verdict, from]);
    }
    const partial = await dueVerdict("明天交报告、买牛奶", "2026-03-05T18:00:00+08:00", "买牛奶", async () => [
      "交报告",
    ]);
    expect(partial).toMatchObject({ attachedTo: "交报告", cueWord: "明天", fragment: "明天交报告" });
    expect((await dueVerdict("随便", undefined, "x")).verdict).toBe("kept");
  });

  it("gives the priority verdict from the title's own segment", () => {
    const cases: [string, string, string][] = [
      ["", "写", "unverified"],
      ["写周报很急", "写周报", "said"],
      ["写周报、买菜很急", "写周报", "unverified"],
      ["这个 urgent", "写", "said"],
    ];
    for (const [text, title, v] of cases) expect([text, priorityVerdict(text, title)]).toEqual([text, v]);
  });

  it("lists the fields the user never mentioned", () => {
    const cases: [string, Record<string, unknown>, Record<string, unknown>, string[]][] = [
      [
        "改一下开会的地点为会议室B",
        { location: "会议室B", remindBeforeMin: 30 },
        { location: "", remindBeforeMin: 0 },
        ["remindBeforeMin"],
      ],
      ["改一下开会的地点为会议室B", { location: "会议室B", remindBeforeMin: 30 }, {}, ["remindBeforeMin"]],
      ["提前30分钟提醒我", { remindBeforeMin: 30 }, { remindBeforeMin: 0 }, []],
      [
        "挪到下午",
        { startAt: "2026-03-05T15:00:00+08:00", note: "x" },
        { startAt: "2026-03-05T09:00:00+08:00", note: "y" },
        ["note"],
      ],
      ["", { title: "新" }, { title: "旧" }, []],
      ["改成每周", { repeat: "weekly", title: "别的" }, { repeat: "none", title: "旧" }, ["title"]],
      ["随便", { priority: "high", dueAt: "x" }, { priority: "low" }, []],
    ];
    for (const [text, patch, record, out] of cases)
      expect([text, unsaidFields(text, patch, record)]).toEqual([text, out]);
    expect(unsaidFields("x", { title: "y" }, undefined)).toEqual([]);
  });

  it("matches titles of digits only by their frame", async () => {
    const cases: [string, string, boolean][] = [
      ["待办 3 标记完成", "3", true],
      ["买 3 斤苹果", "3", false],
      ["「3」删掉", "3", true],
      ["3", "3", true],
      ["task #3 as done", "3", true],
      ["把 13 删掉", "3", false],
      ["去买菜", "买菜", true],
    ];
    for (const [text, title, m] of cases) expect([text, mentionsTitle(text, title)]).toEqual([text, m]);
    expect(await idMatchesTurn("把交报告完成", "买菜", async () => ["买菜", "交报告"])).toEqual({
      ok: false,
      meant: "交报告",
      got: "买菜",
    });
    expect(await idMatchesTurn("完成它", "买菜", async () => ["交报告"])).toEqual({ ok: true });
    const faults: unknown[] = [];
    const failing = async () => {
      throw new Error("read");
    };
    expect(await idMatchesTurn("把交报告完成", "买菜", failing, (e) => faults.push(e))).toEqual({ ok: true });
    expect(faults.length).toBe(1);
  });

  it("finds twins by normalised title and distance", () => {
    expect(normTitle(" 交报告!  ")).toBe("交报告");
    const todos = [
      { title: "交报告 ", dueAt: "2026-03-05T09:00:00+08:00" },
      { title: "交报告", dueAt: "2026-03-05T10:00:00+08:00", done: true },
    ];
    expect(openTodoTwin(todos, "交报告", "2026-03-05T18:00:00+08:00")).toBe(todos[0]);
    expect(openTodoTwin(todos, "交报告", "2026-03-06T09:00:00+08:00")).toBeUndefined();
    expect(openTodoTwin(todos, "交报告", undefined)).toBeUndefined();
    const events = [{ title: "Sync", startAt: "2026-03-05T09:00:00+08:00" }];
    expect(eventTwin(events, "sync", "2026-03-05T09:59:00+08:00")).toBe(events[0]);
    expect(eventTwin(events, "sync", "2026-03-05T10:00:00+08:00")).toBeUndefined();
  });
});
