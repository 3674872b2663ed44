process.env.TZ = "Asia/Shanghai";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScheduleEvent, Todo } from "../../planner/records";
import { useSchedule } from "../../planner/scheduleStore";
import { freshSchedule } from "../../planner/testing";
import { useNav } from "../../shell/navigation";
import { useToasts } from "../../ui/toasts";
import type { ChatMessage } from "../chat/types";
import { BriefCard } from "./BriefCard";
import { stripAt } from "./briefCard";

const iso = (s: string) => new Date(s).toISOString();
const NOW = Date.parse(iso("2026-03-05T10:00"));
const ev = (id: string, title: string, start: string, more: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id,
  title,
  startAt: iso(start),
  remindBeforeMin: 15,
  repeat: "none",
  activity: [],
  ...more,
});
const todo = (id: string, title: string, more: Partial<Todo> = {}): Todo => ({ id, title, priority: "mid", done: false, ...more });
const brief = (kind: string, day = "2026-03-05"): ChatMessage => ({ id: "m1", role: "assistant", text: "", brief: { kind, time: "" }, briefDay: day });

function seed(events: ScheduleEvent[], todos: Todo[]) {
  act(() => useSchedule.setState({ events, todos, hydrated: true }));
}

beforeEach(() => freshSchedule());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("brief card", () => {
  it("lists today's plan in the morning, with overdue and due counts, and opens the calendar", () => {
    seed(
      [
        ev("e1", "站会", "2026-03-05T09:00", { endAt: iso("2026-03-05T09:30"), location: "三楼" }),
        ev("e2", "复诊", "2026-03-05T15:00"),
        ev("e3", "明天的", "2026-03-06T09:00"),
      ],
      [
        todo("t1", "交报告", { dueAt: iso("2026-03-04T18:00") }),
        todo("t2", "买菜", { dueAt: iso("2026-03-05T19:00") }),
        todo("t3", "下周", { dueAt: iso("2026-03-12T19:00") }),
      ],
    );
    render(<BriefCard message={brief("morning")} now={NOW} />);
    const card = screen.getByTestId("brief-card");
    expect(card.querySelector(".brief-time")?.textContent).toBe("07:30");
    expect(screen.getByText("早上好,你好。今天 2 件事,另有待办 2 条:")).toBeTruthy();
    expect([...card.querySelectorAll(".brief-events li")].map((li) => li.textContent)).toEqual(["09:00站会三楼", "15:00复诊"]);
    expect(card.querySelector(".brief-danger")?.textContent).toBe("1 条逾期");
    expect(screen.getByText("2 条待办")).toBeTruthy();
    expect(card.querySelectorAll(".brief-block")).toHaveLength(2);
    fireEvent.click(screen.getByText("查看日程"));
    expect(useNav.getState().view).toBe("today");
    expect(useNav.getState().pane).toBe("cal");
  });

  it("says so when the day is empty", () => {
    seed([], []);
    render(<BriefCard message={brief("morning")} now={NOW} />);
    expect(screen.getByText("今天没有安排,轻松一点。")).toBeTruthy();
    expect(screen.getByText("早上好,你好。今天 0 件事:")).toBeTruthy();
  });

  it("places the strip from 06:00 to 24:00, clamped at both ends", () => {
    const at = (s: string) => stripAt(Date.parse(iso(s)), NOW);
    expect([at("2026-03-05T05:00"), at("2026-03-05T06:00"), at("2026-03-05T15:00"), at("2026-03-06T00:00"), at("2026-03-06T02:00")]).toEqual([0, 0, 50, 100, 100]);
  });

  it("tallies the evening and postpones the open to-dos to tomorrow", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(NOW);
    seed(
      [],
      [
        todo("t1", "交报告", { dueAt: iso("2026-03-05T18:00"), postponed: Array.from({ length: 3 }, () => ({ from: "", to: "", at: "", via: "手动" })) }),
        todo("t2", "买菜", { dueAt: iso("2026-03-05T00:00"), allDay: true }),
        todo("t3", "写周报", { done: true, doneAt: iso("2026-03-05T08:15") }),
        todo("t4", "昨天做完", { done: true, doneAt: iso("2026-03-04T08:15") }),
        todo("t5", "放弃了", { done: true, doneAt: iso("2026-03-05T08:15"), abandonedAt: iso("2026-03-05T08:15") }),
      ],
    );
    render(<BriefCard message={brief("review")} now={NOW} />);
    const card = screen.getByTestId("brief-card");
    expect(card.querySelector(".brief-time")?.textContent).toBe("22:30");
    expect(card.querySelector(".brief-ring")?.textContent).toBe("1/3");
    expect(screen.getByText("今天完成了 1 件")).toBeTruthy();
    expect(screen.getByText("还有 2 条没做完")).toBeTruthy();
    expect([...card.querySelectorAll(".brief-rows li")].map((li) => li.textContent)).toEqual(["交报告顺延过 3 次18:00", "买菜", "写周报08:15"]);
    fireEvent.click(screen.getByText("2 条都顺延到明天"));
    expect(screen.getByText("已顺延到明天")).toBeTruthy();
    expect(card.querySelector(".brief-rows li")?.textContent).toBe("交报告顺延过 3 次18:00");
    expect(useSchedule.getState().todos.find((t) => t.id === "t1")?.dueAt).toBe(iso("2026-03-06T18:00"));
  });

  it("asks about the most-postponed open to-do, then the next, and acts on each answer", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(NOW);
    const times = (n: number) => Array.from({ length: n }, () => ({ from: "", to: "", at: "", via: "手动" }));
    seed(
      [],
      [
        todo("t1", "交报告", { dueAt: iso("2026-03-05T18:00"), postponed: times(3) }),
        todo("t2", "练琴", { dueAt: iso("2026-03-05T19:00"), postponed: times(5) }),
        todo("t3", "扔旧书", { dueAt: iso("2026-03-05T20:00"), postponed: times(4) }),
        todo("t4", "买菜", { dueAt: iso("2026-03-05T20:00"), postponed: times(2) }),
      ],
    );
    render(<BriefCard message={brief("review")} now={NOW} />);
    const ask = () => document.querySelector(".brief-ask p")?.textContent;
    expect(ask()).toBe("「练琴」你推了 5 次了。是还想做,还是其实已经不打算做了?");
    fireEvent.click(screen.getByText("还要做"));
    expect(useToasts.getState().toasts.at(-1)?.text).toBe("知道了,给它留着");
    expect(ask()).toContain("「扔旧书」你推了 4 次了");
    fireEvent.click(screen.getByText("删了吧"));
    expect(useSchedule.getState().todos.some((t) => t.id === "t3")).toBe(false);
    expect(useSchedule.getState().trash.some((t) => t.id === "t3")).toBe(true);
    expect(ask()).toContain("「交报告」你推了 3 次了");
    fireEvent.click(screen.getByText("改个时间"));
    const moved = useSchedule.getState().todos.find((t) => t.id === "t1")!;
    expect(moved.dueAt).toBe(iso("2026-03-06T18:00"));
    expect(moved.postponed?.at(-1)?.via).toBe("晚间回顾里改的");
    expect(ask()).toBeUndefined();
    expect(useSchedule.getState().todos.find((t) => t.id === "t2")?.dueAt).toBe(iso("2026-03-05T19:00"));
  });

  it.each([
    ["2026-03-04", "早安简报", "3 月 4 日"],
    [undefined, "早安简报", "更早"],
  ])("shows a card from %s as a placeholder", (day, title, date) => {
    seed([], []);
    render(<BriefCard message={{ ...brief("morning"), briefDay: day }} now={NOW} />);
    const card = screen.getByTestId("brief-card");
    expect(card.classList.contains("is-past")).toBe(true);
    expect(card.querySelector(".brief-title")?.textContent).toBe(title);
    expect(card.textContent).toContain(date);
  });
});
