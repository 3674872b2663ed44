process.env.TZ = "Asia/Shanghai";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Todo } from "../records";
import { recordedToasts } from "../ports";
import { useSchedule } from "../scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../testing";
import { popoverFieldsOf, TodoTimePopover } from "./TodoTimePopover";

const iso = (s: string) => new Date(s).toISOString();
const todo = (more: Partial<Todo> = {}): Todo => ({ id: "t1", title: "交报告", priority: "mid", done: false, ...more });
const current = () => useSchedule.getState().todos[0];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2025-03-03T08:00"));
  freshPlannerPorts();
  freshSchedule();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function open(t: Todo) {
  useSchedule.setState({ events: [], todos: [t], trash: [], slots: [], hydrated: true });
  const onClose = vi.fn();
  render(<TodoTimePopover todo={t} onClose={onClose} />);
  return onClose;
}
const pickClock = (label: string, h: string, m: string) => {
  fireEvent.click(screen.getByRole("button", { name: label }));
  fireEvent.click(screen.getByRole("listbox", { name: "小时" }).querySelector(`[data-v="${h}"]`)!);
  fireEvent.click(screen.getByRole("listbox", { name: "分钟" }).querySelector(`[data-v="${m}"]`)!);
};

describe("TodoTimePopover", () => {
  it("only a time for a to-do without a date gives today at that time, said on close", () => {
    const onClose = open(todo());
    pickClock("选择时间", "14", "00");
    expect(current().dueAt).toBe(iso("2025-03-03T14:00"));
    fireEvent.click(screen.getByRole("button", { name: "关闭时间选择" }));
    expect(onClose).toHaveBeenCalled();
    const toast = recordedToasts.at(-1)!;
    expect(toast.text).toBe("「交报告」定在 3月3日 14:00 —— 你只选了时刻,日子按今天算的");
    toast.onAction!();
    expect(current().dueAt).toBeUndefined();
  });
  it("an end time equal to the start gives a 24-hour span on the next day", () => {
    open(todo({ dueAt: iso("2025-03-03T09:00") }));
    fireEvent.click(screen.getByRole("button", { name: "时间段" }));
    expect(current().endAt).toBe(iso("2025-03-03T10:00"));
    pickClock("选择结束时间", "09", "00");
    expect(current().endAt).toBe(iso("2025-03-04T09:00"));
    expect(screen.getByText(/结束时间\s*次日/)).toBeTruthy();
  });
  it("closing without changes shows no toast; Escape closes", () => {
    const onClose = open(todo({ dueAt: iso("2025-03-03T09:00") }));
    const before = recordedToasts.length;
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
    expect(recordedToasts.length).toBe(before);
  });
  it("clearing a time that only filled in today leaves the to-do without a due", () => {
    open(todo());
    pickClock("选择时间", "14", "00");
    fireEvent.click(screen.getByRole("button", { name: "清除时间" }));
    expect(current().dueAt).toBeUndefined();
    fireEvent.click(screen.getByRole("button", { name: "关闭时间选择" }));
    expect(recordedToasts.length).toBe(0);
  });
});

describe("popoverFieldsOf", () => {
  it.each([
    ["no due", {}, { date: "", time: "", length: 0, endDate: "" }],
    [
      "timed with a length",
      { dueAt: iso("2025-03-03T09:00"), endAt: iso("2025-03-03T10:30") },
      { date: "2025-03-03", time: "09:00", length: 90, endDate: "" },
    ],
    [
      "all-day over three days",
      { dueAt: iso("2025-03-03T00:00"), endAt: iso("2025-03-06T00:00"), allDay: true as const },
      { date: "2025-03-03", time: "", length: 0, endDate: "2025-03-05" },
    ],
  ])("%s", (_n, more, want) => {
    expect(popoverFieldsOf(todo(more))).toEqual(want);
  });
});
