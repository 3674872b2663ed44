process.env.TZ = "Asia/Shanghai";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScheduleEvent, Todo } from "../records";
import { recordedToasts } from "../ports";
import { useSchedule } from "../scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../testing";
import { ItemContextMenu } from "./ItemContextMenu";
import { endOptions, nextMonday } from "./pickers";

const iso = (s: string) => new Date(s).toISOString();
const ev = (more: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id: "e1",
  title: "站会",
  startAt: iso("2025-03-03T09:00"),
  endAt: iso("2025-03-03T09:15"),
  remindBeforeMin: 15,
  repeat: "none",
  activity: [],
  ...more,
});
const todo = (more: Partial<Todo> = {}): Todo => ({
  id: "t1",
  title: "交报告",
  dueAt: iso("2025-03-03T14:00"),
  priority: "mid",
  done: false,
  ...more,
});
const seed = (events: ScheduleEvent[], todos: Todo[] = []) =>
  useSchedule.setState({ events, todos, trash: [], slots: [], hydrated: true });

beforeEach(() => {
  freshPlannerPorts();
  freshSchedule();
});
afterEach(cleanup);

describe("ItemContextMenu 删除", () => {
  it("on an occurrence of a repeating event offers this one or the whole series", () => {
    seed([ev({ repeat: "daily" })]);
    const onClose = vi.fn();
    render(<ItemContextMenu target={{ kind: "event", id: "e1", day: "2025-03-05" }} x={10} y={10} onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    expect(useSchedule.getState().events).toHaveLength(1);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "删除这一次" }));
    expect(useSchedule.getState().events[0].skippedOn).toEqual(["2025-03-05"]);
    expect(onClose).toHaveBeenCalled();
  });
  it("删除整个系列 deletes the series; a single event is deleted at once", () => {
    seed([ev({ repeat: "daily" }), ev({ id: "e2" })]);
    const { unmount } = render(
      <ItemContextMenu target={{ kind: "event", id: "e1", day: "2025-03-05" }} x={10} y={10} onClose={() => {}} />,
    );
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    fireEvent.click(screen.getByRole("button", { name: "删除整个系列" }));
    expect(useSchedule.getState().events.map((e) => e.id)).toEqual(["e2"]);
    unmount();
    render(
      <ItemContextMenu target={{ kind: "event", id: "e2", day: "2025-03-03" }} x={10} y={10} onClose={() => {}} />,
    );
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    expect(useSchedule.getState().events).toEqual([]);
    expect(screen.queryByRole("button", { name: "删除这一次" })).toBeNull();
  });
});

describe("ItemContextMenu keys and time", () => {
  it("Escape closes the open picker first, then the menu", () => {
    seed([], [todo()]);
    const onClose = vi.fn();
    render(<ItemContextMenu target={{ kind: "todo", id: "t1" }} x={10} y={10} onClose={onClose} />);
    fireEvent.focus(screen.getByLabelText("截止时刻"));
    expect(screen.getByLabelText("时")).toBeTruthy();
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(screen.queryByLabelText("时")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(onClose).toHaveBeenCalled();
  });
  it("typing 930 in the time field moves the due to 09:30; 2460 puts the old text back", () => {
    seed([], [todo()]);
    render(<ItemContextMenu target={{ kind: "todo", id: "t1" }} x={10} y={10} onClose={() => {}} />);
    const field = screen.getByLabelText("截止时刻") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "2460" } });
    fireEvent.blur(field);
    expect(field.value).toBe("14:00");
    fireEvent.change(field, { target: { value: "930" } });
    fireEvent.blur(field);
    expect(field.value).toBe("09:30");
    fireEvent.click(screen.getByRole("button", { name: "确定" }));
    expect(useSchedule.getState().todos[0].dueAt).toBe(iso("2025-03-03T09:30"));
  });
  it("保存并完成 stores a changed rule before completing, so the next one follows it", () => {
    seed([], [todo()]);
    render(<ItemContextMenu target={{ kind: "todo", id: "t1" }} x={10} y={10} editRepeat onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "周" }));
    expect(screen.getByText(/^完成后生成下一项 · 2025年3月10日 14:00$/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "保存并完成" }));
    const list = useSchedule.getState().todos;
    const done = list.find((t) => t.id === "t1")!;
    expect(done.done).toBe(true);
    expect(done.recurrence?.unit).toBe("week");
    expect(list.some((t) => !t.done && t.dueAt === iso("2025-03-10T14:00"))).toBe(true);
  });
  it("a slot is removed with an undo", () => {
    useSchedule.setState({
      events: [],
      todos: [todo()],
      trash: [],
      slots: [
        { id: "s1", todoId: "t1", startAt: iso("2025-03-03T10:00"), endAt: iso("2025-03-03T11:00"), by: "manual" },
      ],
      hydrated: true,
    });
    render(<ItemContextMenu target={{ kind: "slot", id: "s1" }} x={10} y={10} onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    expect(useSchedule.getState().slots).toEqual([]);
    expect(recordedToasts.at(-1)!.text).toBe("「交报告」的那一段已删除");
    recordedToasts.at(-1)!.onAction!();
    expect(useSchedule.getState().slots.map((s) => s.id)).toEqual(["s1"]);
  });
});

describe("small pickers", () => {
  it.each([
    ["2025-03-03", "2025-03-10"],
    ["2025-03-05", "2025-03-10"],
    ["2025-03-09", "2025-03-10"],
  ])("next Monday from %s is %s", (today, want) => {
    expect(nextMonday(today)).toBe(want);
  });
  it("end options run 15 minutes to 4 hours and mark the next day", () => {
    const opts = endOptions(new Date("2025-03-03T22:30").getTime());
    expect(opts.map((o) => [o.hhmm, o.nextDay, o.label])).toEqual([
      ["22:45", false, "15 分钟"],
      ["23:00", false, "30 分钟"],
      ["23:15", false, "45 分钟"],
      ["23:30", false, "1 小时"],
      ["00:00", true, "1.5 小时"],
      ["00:30", true, "2 小时"],
      ["01:30", true, "3 小时"],
      ["02:30", true, "4 小时"],
    ]);
  });
});
