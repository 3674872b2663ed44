process.env.TZ = "Asia/Shanghai";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useNav } from "../../shell/navigation";
import type { Goal, Habit } from "../goals";
import { useGoals } from "../goalsStore";
import { freshGoals, freshPlannerPorts } from "../testing";
import { useSchedule } from "../scheduleStore";
import { freshSchedule } from "../testing";
import { recordedToasts } from "../ports";
import { GoalsView, HabitsView } from "./GoalsViews";

const habit = (over: Partial<Habit> = {}): Habit => ({ id: "h1", title: "跑步", cadence: { per: "day", times: 1 }, createdAt: "2026-03-01T00:00:00Z", checkIns: [], ...over });
const goal = (over: Partial<Goal> = {}): Goal => ({ id: "g1", title: "半马", createdAt: "2026-03-01T00:00:00Z", targetNote: "跑完 21 公里", progress: 95, ...over });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-03-04T10:00:00+08:00"));
  freshPlannerPorts();
  freshGoals();
  freshSchedule();
  recordedToasts.length = 0;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("habits page", () => {
  it("checks in today and takes it back with the next click", () => {
    useGoals.setState({ habits: [habit()], hydrated: true });
    render(<HabitsView />);
    expect(screen.getByText("1 个在养 · 今天还有 1 个没打")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "今天打卡" }));
    expect(useGoals.getState().habits[0].checkIns).toEqual(["2026-03-04"]);
    expect(screen.getByText("1 个在养 · 今天的都齐了")).toBeTruthy();
    expect(screen.getByText("今天打过了")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "今天打过了,点一下取消" }));
    expect(useGoals.getState().habits[0].checkIns).toEqual([]);
  });

  it("the summary card counts today's habits and follows a check-in", () => {
    useGoals.setState({ habits: [habit(), habit({ id: "h2", title: "读书", cadence: { per: "week", times: 1 }, checkIns: ["2026-03-02"] })], hydrated: true });
    render(<HabitsView />);
    const card = screen.getByTestId("habit-summary");
    expect(card.textContent).toContain("1 / 2今天齐了的还有 1 个没打");
    expect(screen.getByRole("img", { name: "读书 · 这周已经够了" })).toBeTruthy();
    fireEvent.click(within(screen.getByTestId("habit-h1")).getByRole("button", { name: "今天打卡" }));
    expect(card.textContent).toContain("2 / 2今天齐了的今天的都齐了");
    expect(screen.getByRole("img", { name: "跑步 · 今天打过了" })).toBeTruthy();
  });

  it("a plain click on a full twice-a-day habit says so; Ctrl+click removes one", () => {
    useGoals.setState({ habits: [habit({ cadence: { per: "day", times: 2 }, checkIns: ["2026-03-04", "2026-03-04"] })], hydrated: true });
    render(<HabitsView />);
    const tick = screen.getByRole("button", { name: "今天打满 2 次了,Ctrl+点减一次" });
    fireEvent.click(tick);
    expect(recordedToasts.at(-1)).toMatchObject({ text: "今天已打满 2 次;Ctrl+点一下减一次", ttl: 6000 });
    expect(useGoals.getState().habits[0].checkIns).toHaveLength(2);
    fireEvent.click(tick, { ctrlKey: true });
    expect(useGoals.getState().habits[0].checkIns).toEqual(["2026-03-04"]);
  });

  it("a search hit focuses the habit's card and clears the target", () => {
    useGoals.setState({ habits: [habit()], hydrated: true });
    const target = { kind: "habit", id: "h1" } as const;
    useNav.setState({ searchTarget: target });
    render(<HabitsView />);
    expect(document.activeElement?.id).toBe("workspace-hit-habit-h1");
    expect(useNav.getState().searchTarget).toBeNull();
  });
});

describe("goals page", () => {
  it("the +10% step on a goal at 95 % makes it achieved; undo brings back 95 % without a done mark", () => {
    useGoals.setState({ goals: [goal()], hydrated: true });
    render(<GoalsView />);
    expect(screen.getByText("1 个在追")).toBeTruthy();
    expect(screen.getByText("达成 跑完 21 公里")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "+10%" }));
    expect(useGoals.getState().goals[0]).toMatchObject({ progress: 100 });
    expect(useGoals.getState().goals[0].doneAt).toBeDefined();
    expect(screen.getByText("已达成 · 你标的")).toBeTruthy();
    const t = recordedToasts.at(-1)!;
    expect(t.text).toBe("「半马」进度 100%");
    act(() => void t.onAction?.());
    expect(useGoals.getState().goals[0]).toMatchObject({ progress: 95 });
    expect(useGoals.getState().goals[0].doneAt).toBeUndefined();
  });

  it.each([
    ["2026-03-05", "3月5日 · 还有 1 天"],
    ["2026-03-03", "3月3日 · 1 天前就该完成"],
  ])("a goal due %s shows %s", (targetAt, text) => {
    useGoals.setState({ goals: [goal({ targetAt, progress: 10 })], hydrated: true });
    render(<GoalsView />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("links an open to-do to the goal and unlinks it again; the to-do stays", () => {
    useGoals.setState({ goals: [goal({ progress: 10 })], hydrated: true });
    useSchedule.setState({ todos: [{ id: "t1", title: "买跑鞋", priority: "mid", done: false }], hydrated: true });
    render(<GoalsView />);
    fireEvent.click(screen.getByRole("button", { name: "关联 0 件" }));
    expect(screen.getByText("还没关联待办，点「挂一条待办」添加。")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "挂一条待办" }));
    fireEvent.click(screen.getByRole("option", { name: "买跑鞋" }));
    expect(useSchedule.getState().todos[0].goalId).toBe("g1");
    expect(screen.getByRole("button", { name: "关联 1 件" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "解除" }));
    expect(useSchedule.getState().todos).toHaveLength(1);
    expect(useSchedule.getState().todos[0].goalId).toBeUndefined();
  });

  it("两样都说不出 hands the title to the habit form on the habits view", () => {
    useGoals.setState({ hydrated: true });
    render(<GoalsView />);
    fireEvent.click(screen.getByRole("button", { name: "现在就建一个" }));
    fireEvent.change(screen.getByPlaceholderText("想达成什么?"), { target: { value: "早起" } });
    fireEvent.click(screen.getByRole("button", { name: "两样都说不出?那多半是个习惯" }));
    expect(useNav.getState().view).toBe("habits");
    cleanup();
    render(<HabitsView />);
    expect((screen.getByPlaceholderText("想养成什么?") as HTMLInputElement).value).toBe("早起");
  });

  it("the goal form picks its deadline on a month calendar and can drop it again", () => {
    useGoals.setState({ hydrated: true });
    render(<GoalsView />);
    fireEvent.click(screen.getByRole("button", { name: "新目标" }));
    fireEvent.change(screen.getByPlaceholderText("想达成什么?"), { target: { value: "读完三本书" } });
    fireEvent.click(screen.getByRole("button", { name: "选个日子" }));
    fireEvent.click(screen.getByRole("button", { name: "下个月" }));
    fireEvent.click(document.querySelector('[data-day="2026-04-03"]')!);
    expect(screen.getByRole("button", { name: "4月3日 · 还有 30 天" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "不设期限" }));
    expect(screen.getByRole("button", { name: "选个日子" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "选个日子" }));
    fireEvent.click(document.querySelector('[data-day="2026-03-04"]')!);
    fireEvent.click(screen.getByRole("button", { name: "建" }));
    expect(useGoals.getState().goals).toMatchObject([{ title: "读完三本书", targetAt: "2026-03-04" }]);
    expect(recordedToasts.at(-1)?.text).toBe("「读完三本书」建好了");
    expect(screen.getByText("3月4日 · 今天到期")).toBeTruthy();
  });

  it("a search hit on an achieved goal opens its folded section and focuses the card", () => {
    useGoals.setState({ goals: [goal({ id: "g1", progress: 40 }), goal({ id: "g2", title: "学会游泳", progress: 100, doneAt: "2026-02-20T08:00:00Z" })], hydrated: true });
    const { rerender } = render(<GoalsView />);
    fireEvent.click(screen.getByRole("button", { name: /已达成/ }));
    expect(screen.queryByTestId("goal-g2")).toBeNull();
    const target = { kind: "goal", id: "g2" } as const;
    act(() => useNav.setState({ searchTarget: target }));
    rerender(<GoalsView />);
    expect(document.activeElement?.id).toBe("workspace-hit-goal-g2");
    expect(useNav.getState().searchTarget).toBeNull();
    expect(screen.getByRole("button", { name: /已达成/ }).getAttribute("aria-expanded")).toBe("true");
  });

  it("an empty page invites the first goal", () => {
    useGoals.setState({ hydrated: true });
    render(<GoalsView />);
    expect(screen.getByText("还没有目标")).toBeTruthy();
    expect(screen.getByText("目标要有期限或达成判定;没有的,记成待办更合适。")).toBeTruthy();
  });
});
