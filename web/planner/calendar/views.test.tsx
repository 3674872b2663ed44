process.env.TZ = "Asia/Shanghai";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScheduleEvent, Todo } from "../records";
import { recordedToasts } from "../ports";
import { useSchedule } from "../scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../testing";
import { DayCalendar, WeekCalendar } from "./Calendars";
import { MonthCalendar } from "./MonthCalendar";
import { DayTimeline, UntimedBar } from "./Timeline";

const iso = (s: string) => new Date(s).toISOString();
const ev = (
  id: string,
  title: string,
  start: string,
  end?: string,
  more: Partial<ScheduleEvent> = {},
): ScheduleEvent => ({
  id,
  title,
  startAt: iso(start),
  ...(end ? { endAt: iso(end) } : {}),
  remindBeforeMin: 15,
  repeat: "none",
  activity: [],
  ...more,
});
const todo = (id: string, title: string, due?: string, more: Partial<Todo> = {}): Todo => ({
  id,
  title,
  ...(due ? { dueAt: iso(due) } : {}),
  priority: "mid",
  done: false,
  ...more,
});

function seed(events: ScheduleEvent[], todos: Todo[] = []) {
  useSchedule.setState({ events, todos, trash: [], slots: [], hydrated: true });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2025-03-03T07:00"));
  freshPlannerPorts();
  freshSchedule();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const noop = () => {};

describe("DayTimeline", () => {
  it("a gap over 45 minutes offers an event on it; exactly 45 offers none", () => {
    seed([
      ev("a", "早会", "2025-03-03T09:00", "2025-03-03T10:00"),
      ev("b", "评审", "2025-03-03T10:46", "2025-03-03T11:30"),
      ev("c", "午饭", "2025-03-03T12:15", "2025-03-03T13:00"),
    ]);
    const onCreate = vi.fn();
    render(<DayTimeline day="2025-03-03" onCreate={onCreate} onOpen={noop} />);
    const gaps = screen.getAllByRole("button", { name: /空着 · 安排点什么/ });
    expect(gaps.map((g) => g.textContent)).toEqual(["46 分钟空着 · 安排点什么"]);
    fireEvent.click(gaps[0]);
    expect(onCreate).toHaveBeenCalledWith(iso("2025-03-03T10:00"), iso("2025-03-03T10:46"));
  });
  it("an empty day says so; to-dos read their due with 前, past ones 逾期", () => {
    seed([], []);
    const { unmount } = render(<DayTimeline day="2025-03-04" onCreate={noop} onOpen={noop} />);
    expect(screen.getByText("这一天还没有定时刻的事。")).toBeTruthy();
    unmount();
    seed([], [todo("t1", "交报告", "2025-03-03T06:00"), todo("t2", "打电话", "2025-03-03T15:00")]);
    render(<DayTimeline day="2025-03-03" onCreate={noop} onOpen={noop} />);
    expect(screen.getByText("逾期 · 06:00 前")).toBeTruthy();
    expect(screen.getByText("15:00 前")).toBeTruthy();
    expect(screen.getByText("今天")).toBeTruthy();
  });
});

describe("UntimedBar", () => {
  it("lists late, untimed and all-day items on today and folds a long line", () => {
    seed(
      [ev("e1", "出差", "2025-03-03T00:00", undefined, { allDay: true })],
      [
        todo("late", "旧账", "2025-03-01T10:00"),
        ...["一", "二", "三", "四", "五"].map((n, i) => todo("u" + i, "事" + n, "2025-03-03T00:00", { allDay: true })),
      ],
    );
    render(<UntimedBar day="2025-03-03" onOpen={noop} />);
    expect(screen.getByText("晚了 2 天")).toBeTruthy();
    expect(screen.getByText("出差")).toBeTruthy();
    const more = screen.getByRole("button", { name: "展开没定时刻的其余 2 项" });
    expect(screen.queryByText("事四")).toBeNull();
    fireEvent.click(more);
    expect(screen.getByText("事五")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "收起" }));
    expect(screen.queryByText("事五")).toBeNull();
  });
});

/** Presses at a point, moves by (dx, dy) and releases, as a mouse would. */
function drag(el: Element, dx: number, dy: number, y0 = 100) {
  fireEvent.pointerDown(el, { button: 0, clientX: 50, clientY: y0, pointerId: 1 });
  act(() => {
    window.dispatchEvent(new PointerEvent("pointermove", { clientX: 50 + dx, clientY: y0 + dy, pointerId: 1 }));
    window.dispatchEvent(new PointerEvent("pointerup", { clientX: 50 + dx, clientY: y0 + dy, pointerId: 1 }));
  });
}

describe("DayCalendar gestures", () => {
  it("dragging the lower edge up shows the new span with an undo that restores it", () => {
    seed([ev("m", "开会", "2025-03-03T09:00", "2025-03-03T10:00")]);
    const { container } = render(<DayCalendar day="2025-03-03" onOpen={noop} />);
    const grip = container.querySelector('[data-event-id="m"] .cgrip.bottom')!;
    // 38 px an hour: 45 minutes up is three quarters of 9.5 px.
    drag(grip, 0, -28.5);
    const m = useSchedule.getState().events[0];
    expect([m.startAt, m.endAt]).toEqual([iso("2025-03-03T09:00"), iso("2025-03-03T09:15")]);
    const toast = recordedToasts.at(-1)!;
    expect(toast.text).toBe("「开会」改为 09:00 – 09:15");
    expect(toast.actionLabel).toBe("撤销");
    act(() => void toast.onAction!());
    expect(useSchedule.getState().events[0].endAt).toBe(iso("2025-03-03T10:00"));
  });
  it("a resize never leaves less than a quarter hour", () => {
    seed([ev("m", "开会", "2025-03-03T09:00", "2025-03-03T09:30")]);
    const { container } = render(<DayCalendar day="2025-03-03" onOpen={noop} />);
    drag(container.querySelector('[data-event-id="m"] .cgrip.bottom')!, 0, -38);
    expect(useSchedule.getState().events[0].endAt).toBe(iso("2025-03-03T09:15"));
  });
  it("a click without moving opens the occurrence; a drag moves a single event in time only", () => {
    seed([ev("m", "开会", "2025-03-03T09:00", "2025-03-03T10:00")]);
    const onOpen = vi.fn();
    const { container } = render(<DayCalendar day="2025-03-03" onOpen={onOpen} />);
    const block = container.querySelector('[data-event-id="m"]')!;
    drag(block, 2, 3);
    expect(onOpen).toHaveBeenCalledWith("event", "m", "2025-03-03");
    drag(block, 300, 19);
    const m = useSchedule.getState().events[0];
    expect([m.startAt, m.endAt]).toEqual([iso("2025-03-03T09:30"), iso("2025-03-03T10:30")]);
  });
  it("drag-create on empty space: under 15 minutes makes an hour", () => {
    seed([]);
    const onCreate = vi.fn();
    const { container } = render(<DayCalendar day="2025-03-03" onOpen={noop} onCreate={onCreate} />);
    const col = container.querySelector(".cal-col")!;
    // The grid starts at 07:00 (now): 76 px down is 09:00, 4 px more stays 09:00 by quarters.
    drag(col, 0, 4, 76);
    expect(onCreate).toHaveBeenLastCalledWith(iso("2025-03-03T09:00"), iso("2025-03-03T10:00"));
    drag(col, 0, 28.5, 76);
    expect(onCreate).toHaveBeenLastCalledWith(iso("2025-03-03T09:00"), iso("2025-03-03T09:45"));
  });
  it("Escape cancels a drag", () => {
    seed([ev("m", "开会", "2025-03-03T09:00", "2025-03-03T10:00")]);
    const { container } = render(<DayCalendar day="2025-03-03" onOpen={noop} />);
    const block = container.querySelector('[data-event-id="m"]')!;
    fireEvent.pointerDown(block, { button: 0, clientX: 0, clientY: 0, pointerId: 1 });
    act(() => {
      window.dispatchEvent(new PointerEvent("pointermove", { clientX: 0, clientY: 40 }));
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
      window.dispatchEvent(new PointerEvent("pointerup", { clientX: 0, clientY: 40 }));
    });
    expect(useSchedule.getState().events[0].startAt).toBe(iso("2025-03-03T09:00"));
  });
});

describe("WeekCalendar", () => {
  it("moving one occurrence of a daily event a day later detaches it and keeps the series", () => {
    seed([ev("d", "晨跑", "2025-03-01T07:00", "2025-03-01T07:30", { repeat: "daily" })]);
    const { container } = render(<WeekCalendar anchor="2025-03-05" onOpen={noop} />);
    const wed = container.querySelector('[data-event-id="d"][data-day="2025-03-05"]')!;
    drag(wed, 70, 0);
    const events = useSchedule.getState().events;
    expect(events).toHaveLength(2);
    const [series, moved] = events;
    expect(series.skippedOn).toEqual(["2025-03-05"]);
    expect([moved.repeat, moved.startAt, moved.movedFrom]).toEqual([
      "none",
      iso("2025-03-06T07:00"),
      { seriesId: "d", day: "2025-03-05" },
    ]);
  });
});

describe("MonthCalendar", () => {
  it("shows chips in time order and counts the ones that do not fit", () => {
    const spy = vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("mevs") ? 50 : 0;
    });
    seed(["09:00", "08:00", "12:00", "18:00", "20:00"].map((t, i) => ev("e" + i, "事" + t, "2025-03-12T" + t)));
    const { container } = render(<MonthCalendar anchor="2025-03-12" onOpen={noop} />);
    const cell = container.querySelector('[data-day="2025-03-12"]')!;
    expect([...cell.querySelectorAll(".mev")].map((c) => c.textContent)).toEqual(["事08:00", "事09:00", "事12:00"]);
    expect(cell.querySelector(".mmore")!.textContent).toBe("+2");
    expect(container.querySelectorAll(".mc")).toHaveLength(42);
    spy.mockRestore();
  });
  it("daily series become one bar naming them", () => {
    seed([
      ev("a", "站会", "2025-03-01T09:30", undefined, { repeat: "weekdays" }),
      ev("b", "吃药", "2025-03-01T08:00", undefined, { repeat: "daily" }),
    ]);
    const onOpen = vi.fn();
    render(<MonthCalendar anchor="2025-03-12" onOpen={onOpen} />);
    const bars = screen.getAllByRole("button", { name: "吃药 · 站会(2 条重复日程)" });
    fireEvent.click(bars[0]);
    expect(onOpen).toHaveBeenCalledWith("event", "b", expect.any(String));
  });
});
