import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useSchedule } from "../planner/scheduleStore";
import { freshSchedule } from "../planner/testing";
import { useToasts } from "../ui/toasts";
import { useFocus } from "./focusStore";
import { freshFocus, freshFocusPorts } from "./testing";
import { FocusView } from "./FocusView";
import { MemoryRepo, setFocusPorts } from "./ports";

const T0 = new Date(2026, 2, 4, 9, 0).getTime();

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
  vi.setSystemTime(T0);
  freshFocusPorts();
  freshFocus();
  freshSchedule();
  const repo = new MemoryRepo();
  setFocusPorts({ getRepo: async () => repo, now: () => Date.now() });
  await useFocus.getState().hydrate();
  useToasts.setState({ toasts: [] } as never);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("focus view", () => {
  it("starts a pomodoro from the idle card; the mode switch locks while it runs", () => {
    render(<FocusView />);
    expect(screen.getByText("没在跑")).toBeTruthy();
    expect(screen.getByTestId("focus-time").textContent).toBe("25:00");
    fireEvent.click(screen.getByRole("button", { name: "开始" }));
    expect(useFocus.getState().active).toMatchObject({ mode: "pomodoro", plannedMs: 25 * 60_000, byUser: true });
    expect(screen.getByText("专注中")).toBeTruthy();
    expect(screen.getByRole("button", { name: "正计时" }).hasAttribute("disabled")).toBe(true);
  });

  it("counts a running pomodoro down, pauses, resumes and stops it into a record", () => {
    render(<FocusView />);
    fireEvent.click(screen.getByRole("button", { name: "开始" }));
    act(() => {
      for (let t = 1; t <= 180; t++) {
        vi.setSystemTime(T0 + t * 1000);
        useFocus.getState().tick(T0 + t * 1000, true);
      }
    });
    expect(screen.getByTestId("focus-time").textContent).toBe("22:00");
    fireEvent.click(screen.getByRole("button", { name: "暂停" }));
    expect(screen.getByText("暂停中", { selector: ".focus-line" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "继续" }));
    fireEvent.click(screen.getByRole("button", { name: "结束" }));
    expect(useFocus.getState().active).toBeNull();
    expect(useFocus.getState().records).toHaveLength(1);
    expect(useFocus.getState().records[0]).toMatchObject({ endedBy: "stopped", mode: "pomodoro" });
    expect(screen.getByText("提前结束")).toBeTruthy();
    expect(screen.getByText("今天")).toBeTruthy();
  });

  it("says so when no open to-do can be linked", () => {
    render(<FocusView />);
    fireEvent.click(screen.getByRole("button", { name: "关联一条待办" }));
    expect(screen.queryByRole("listbox", { name: "关联一条待办" })).toBeNull();
    expect(useToasts.getState().toasts.at(-1)?.text).toBe("现在没有未完成的待办可关联");
    act(() => useSchedule.setState({ todos: [{ id: "t1", title: "写周报", priority: "mid", done: false }], hydrated: true }));
    fireEvent.click(screen.getByRole("button", { name: "关联一条待办" }));
    fireEvent.click(screen.getByRole("option", { name: "写周报" }));
    expect(screen.getByRole("button", { name: "写周报" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "开始" }));
    expect(useFocus.getState().active?.todoId).toBe("t1");
  });

  it("a linked to-do with an estimate shows its pomodoro progress, and the running one's place", () => {
    const rec = (id: string, todoId: string, endedBy: "done" | "stopped") => ({ id, startAt: new Date(T0 - 3 * 3_600_000).toISOString(), endAt: new Date(T0 - 3 * 3_600_000 + 25 * 60_000).toISOString(), endedBy, mode: "pomodoro" as const, pausedMs: 0, todoId });
    act(() => {
      useSchedule.setState({ todos: [{ id: "t1", title: "写周报", priority: "mid", done: false, pomoEstimate: 4 }, { id: "t2", title: "读书", priority: "mid", done: false }], hydrated: true });
      useFocus.setState({ records: [rec("r1", "t1", "done"), rec("r2", "t1", "stopped"), rec("r3", "t2", "done")] });
    });
    render(<FocusView />);
    fireEvent.click(screen.getByRole("button", { name: "关联一条待办" }));
    fireEvent.click(screen.getByRole("option", { name: /写周报/ }));
    expect(screen.getByTestId("focus-estimate").textContent).toBe("已做 1 / 预估 4");
    fireEvent.click(screen.getByRole("button", { name: "开始" }));
    expect(screen.getByTestId("focus-estimate").textContent).toBe("第 2 个 · 预估 4");
    fireEvent.click(screen.getByRole("button", { name: "写周报" }));
    fireEvent.click(screen.getByRole("option", { name: /读书/ }));
    expect(screen.queryByTestId("focus-estimate")).toBeNull();
  });
});
