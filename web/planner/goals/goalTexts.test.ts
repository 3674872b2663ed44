process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import { habitStreak, type Goal, type Habit } from "../goals";
import { cadenceCount, cadenceHint, checkInDecision, deadlinePill, dropBefore, goalsHeader, habitStatus, habitSummary, heatDays, startsDrag, steppedProgress, streakText, tickTitle, weekCells } from "./goalTexts";

const habit = (checkIns: string[], per: "day" | "week" = "day", times = 1): Habit => ({ id: "h", title: "跑步", cadence: { per, times }, createdAt: "", checkIns });
const TODAY = "2026-03-04";
const goal = (over: Partial<Goal>): Goal => ({ id: "g", title: "半马", createdAt: "", ...over });

describe("goal texts", () => {
  it.each([
    ["2026-03-05", { date: "3月5日", text: "还有 1 天", tone: "near" }],
    ["2026-03-04", { date: "3月4日", text: "今天到期", tone: "today" }],
    ["2026-03-03", { date: "3月3日", text: "1 天前就该完成", tone: "over" }],
  ])("deadline %s", (targetAt, pill) => {
    expect(deadlinePill(goal({ targetAt }), TODAY)).toEqual(pill);
  });

  it.each([
    [95, 10, 100],
    [0, 1, 1],
    [100, 5, null],
    [42.4, 5, 47],
  ])("progress %d + %d -> %j", (cur, step, next) => {
    expect(steppedProgress(cur, step)).toBe(next);
  });

  it("header counts", () => {
    expect(goalsHeader(3, 0)).toBe("3 个在追");
    expect(goalsHeader(2, 1)).toBe("2 个在追 · 1 个达成");
  });
});

describe("habit texts", () => {
  it.each([
    [habit(["2026-03-03", "2026-03-02"]), "连着 2 天"],
    [habit(["2026-03-04", "2026-03-03", "2026-02-20", "2026-02-21", "2026-02-22"]), "连着 2 天 · 最长 3 天"],
    [habit(["2026-02-20", "2026-02-21"]), "断了 · 最长 2 天"],
    [habit(["2026-02-20"]), ""],
    [habit(["2026-03-03", "2026-03-03", "2026-03-04"], "day", 2), "连着 1 天"],
    [habit(["2026-02-23", "2026-02-24", "2026-02-25", "2026-03-02", "2026-03-03", "2026-03-04"], "week", 3), "连着 2 周达标"],
  ])("streak of %j", (h, text) => {
    expect(streakText(h, habitStreak(h, TODAY))).toBe(text);
  });

  it.each([
    [habit([]), "今天打卡", ["今天还没打卡"]],
    [habit([TODAY]), "今天打过了,点一下取消", ["今天打过了"]],
    [habit([TODAY], "day", 3), "今天 1/3,点一下加一次", ["今天 1 / 3 次"]],
    [habit([TODAY, TODAY], "day", 2), "今天打满 2 次了,Ctrl+点减一次", ["今天打满了 · 2 次"]],
    [habit(["2026-03-02"], "week", 3), "今天打卡", ["这周 1 / 3 次", "今天没打"]],
  ])("tick and status of %j", (h, tick, status) => {
    expect(tickTitle(h, TODAY)).toBe(tick);
    expect(habitStatus(h, TODAY)).toEqual(status);
  });

  it.each([
    [habit([TODAY, TODAY], "day", 2), false, "full"],
    [habit([TODAY, TODAY], "day", 2), true, "minus"],
    [habit([TODAY]), false, "minus"],
    [habit([]), true, "none"],
    [habit([]), false, "add"],
    [habit(["2026-03-02", "2026-03-03", "2026-03-03"], "week", 3), false, "periodFull"],
  ])("click decision on %j (minus %s)", (h, minus, want) => {
    expect(checkInDecision(h, TODAY, minus)).toBe(want);
  });

  it("cadence counts and hints", () => {
    expect(cadenceCount("day", 30)).toBe(20);
    expect(cadenceCount("week", 9)).toBe(6);
    expect(cadenceCount("day", 0)).toBeNull();
    expect(cadenceHint("day", 20)).toBe("一天 20 次;Ctrl+点或右键减一次。 最多 20 次。");
    expect(cadenceHint("day", 1)).toBe("每天打一次卡,漏一天不清零。");
    expect(cadenceHint("week", 6)).toBe("再多就是每天了 —— 那就直接选每天。");
    expect(cadenceHint("week", 3)).toBe("一周打满 3 次算数,哪几天你自己定。");
  });

  it("the week strip starts on the week-start day and marks the future", () => {
    const cells = weekCells(habit(["2026-03-03"]), TODAY);
    expect(cells.map((c) => c.label).join("")).toBe("一二三四五六日");
    const sunday = weekCells(habit([]), TODAY, 0);
    expect([sunday[0]!.day, sunday.map((c) => c.label).join("")]).toEqual(["2026-03-01", "日一二三四五六"]);
    expect(heatDays(habit([]), TODAY, 0).at(-1)!.day).toBe("2026-03-07");
    expect(heatDays(habit([]), TODAY).at(-1)!.day).toBe("2026-03-08");
    expect(cells.find((c) => c.day === "2026-03-03")?.title).toBe("3月3日 · 已打卡,点一下取消");
    expect(cells.find((c) => c.day === "2026-03-05")?.title).toBe("3月5日 还没到");
  });
});

describe("dragging goals", () => {
  const cards = [
    { id: "a", top: 0, height: 100 },
    { id: "b", top: 110, height: 100 },
    { id: "c", top: 220, height: 100 },
  ];
  it.each([
    ["c", 10, "a"],
    ["c", 150, "b"],
    ["a", 200, "c"],
    ["a", 400, undefined],
    ["b", 120, "c"],
  ])("%s dropped at y %i goes before %s", (dragged, y, before) => {
    expect(dropBefore(cards, dragged, y)).toBe(before);
  });

  it("a press on a button, field or link does not start a drag", () => {
    document.body.innerHTML = '<div id="card"><button id="b"><span id="in">+1%</span></button><a id="l">x</a><p id="p">t</p></div>';
    expect(["in", "l", "p", "card"].map((id) => startsDrag(document.getElementById(id)))).toEqual([false, false, true, true]);
  });
});

describe("habits summary", () => {
  it("counts done habits and names each one's state", () => {
    const habits = [
      { ...habit([TODAY]), id: "a", title: "跑步" },
      { ...habit([TODAY], "day", 2), id: "b", title: "喝水" },
      { ...habit(["2026-03-02", "2026-03-03"], "week", 2), id: "c", title: "读书" },
      { ...habit([], "week", 2), id: "d", title: "游泳" },
    ];
    expect(habitSummary(habits, TODAY)).toEqual({
      done: 2,
      total: 4,
      left: "还有 2 个没打",
      dots: [
        { id: "a", open: false, title: "跑步 · 今天打过了" },
        { id: "b", open: true, title: "喝水 · 今天还要动手" },
        { id: "c", open: false, title: "读书 · 这周已经够了" },
        { id: "d", open: true, title: "游泳 · 今天还要动手" },
      ],
    });
    expect(habitSummary([habits[0]!], TODAY).left).toBe("今天的都齐了");
  });
});
