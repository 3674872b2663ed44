process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScheduleEvent, Todo } from "../records";
import { eveningReview, greetingCard, morningBrief } from "./brief";

const L = (s: string) => new Date(s.replace(" ", "T")).toISOString();
const ev = (id: string, start: string, over: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id, title: id, startAt: L(start), remindBeforeMin: 15, repeat: "none", activity: [], ...over,
});
const td = (id: string, over: Partial<Todo> = {}): Todo => ({ id, title: id, priority: "mid", done: false, ...over });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-03-04T07:30:00"));
});
afterEach(() => vi.useRealTimers());

describe("morning brief", () => {
  it.each([
    ["no occurrence", [], "早,小禾。今天没有安排。"],
    ["one timed", [ev("站会", "2026-03-04 09:00")], "早,小禾。今天 1 件事,09:00 站会。"],
    ["timed after all-day", [ev("生日", "2026-03-04 00:00", { allDay: true }), ev("评审", "2026-03-04 14:00"), ev("站会", "2026-03-04 09:00")],
      "早,小禾。今天 3 件事,最早 09:00 站会。"],
    ["only all-day", [ev("生日", "2026-03-04 00:00", { allDay: true })], "早,小禾。今天 1 件事。"],
    ["other days only", [ev("昨会", "2026-03-03 09:00")], "早,小禾。今天没有安排。"],
  ])("title: %s", (_name, events, title) => {
    expect(morningBrief("小禾", events as ScheduleEvent[], []).title).toBe(title);
  });

  it("greets 你好 without a nickname and lists three lines, the rest as a count, then weather and to-dos", () => {
    const events = [
      ev("站会", "2026-03-04 09:00", { location: "3 楼" }),
      ev("评审", "2026-03-04 10:30"),
      ev("面试", "2026-03-04 14:00"),
      ev("健身", "2026-03-04 18:00"),
    ];
    const todos = [td("交周报", { dueAt: L("2026-03-04 17:00") }), td("旧账", { dueAt: L("2026-03-01 17:00") }), td("明天", { dueAt: L("2026-03-05 09:00") }), td("完了", { done: true, dueAt: L("2026-03-04 09:00") })];
    const b = morningBrief("", events, todos, "上海今天多云 8–15°C");
    expect(b.title).toBe("早,你好。今天 4 件事,最早 09:00 站会。");
    expect(b.body).toBe("09:00  站会 · 3 楼\n10:30  评审\n14:00  面试\n还有 1 件\n上海今天多云 8–15°C · 2 条待办");
  });

  it("puts all-day lines first and leaves out an empty last line", () => {
    const b = morningBrief("小禾", [ev("会", "2026-03-04 09:00"), ev("生日", "2026-03-04 00:00", { allDay: true })], []);
    expect(b.body).toBe("全天  生日\n09:00  会");
    expect(morningBrief("小禾", [], [], "晴").body).toBe("晴");
  });
});

describe("evening review", () => {
  it.each([
    ["nothing due", [], "今天没有待办到期。", 0],
    ["2 done, 1 left", [
      td("a", { done: true, doneAt: L("2026-03-04 10:00") }),
      td("b", { done: true, doneAt: L("2026-03-04 11:00") }),
      td("c", { dueAt: L("2026-03-04 17:00") }),
      td("d", { done: true, doneAt: L("2026-03-03 11:00") }),
      td("e", { done: true, abandonedAt: L("2026-03-04 12:00"), doneAt: L("2026-03-04 12:00") }),
    ], "今天完成 2/3 项待办。还有 1 条未完成,要顺延到明天吗?", 1],
    ["all done", [td("a", { done: true, doneAt: L("2026-03-04 10:00") })], "今天完成 1/1 项待办。全部清完,漂亮。", 0],
  ])("%s", (_n, todos, text, undone) => {
    vi.setSystemTime(new Date("2026-03-04T22:30:00"));
    expect(eveningReview([], todos as Todo[])).toEqual({ text, undone });
  });
});

describe("greeting card", () => {
  it("counts the day's occurrences and every open to-do, and lists four of each", () => {
    const events = ["09:00", "10:30", "14:00", "18:00", "20:00"].map((t, i) => ev("会" + i, "2026-03-04 " + t));
    const todos = [td("a"), td("b", { done: true }), td("c", { dueAt: L("2026-03-09 09:00") }), td("d"), td("e"), td("f")];
    expect(greetingCard("小禾", [...events, ev("明天的", "2026-03-05 09:00")], todos)).toEqual({
      greeting: "早,小禾。今天 5 件事,另有待办 5 条。",
      events: ["09:00 会0", "10:30 会1", "14:00 会2", "18:00 会3"],
      todos: ["a", "c", "d", "e"],
    });
  });

  it("greets 你好 and leaves the to-do clause out when nothing is open", () => {
    const c = greetingCard(" ", [], [td("x", { done: true })]);
    expect(c).toEqual({ greeting: "早,你好。今天 0 件事。", events: [], todos: [] });
  });
});
