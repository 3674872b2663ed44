process.env.TZ = "Asia/Shanghai";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useApp } from "../../data/prefs";
import { MemoryRepo } from "../../data/memoryRepo";
import { weatherLine, WEATHER_KEY } from "../brief/weather";
import { setPlannerPorts } from "../ports";
import { useSchedule } from "../scheduleStore";
import { ItemDetailPane } from "../detail/lazyDetailPane";
import { freshPlannerPorts, freshSchedule } from "../testing";
import { RemindersView } from "./RemindersView";
import { useReminders } from "./store";
import { freshReminders } from "./testing";
import { CARE_DEFAULTS, type ReminderItem } from "./types";

const L = (s: string) => new Date(s.replace(" ", "T")).getTime();
const item = (id: string, over: Partial<ReminderItem>): ReminderItem => ({ id, kind: "event", title: id, fireAt: L("2026-03-04 10:00"), state: "pending", ...over });

// The detail pane's code is in place, as once a first item has been opened.
beforeAll(async () => {
  await ItemDetailPane.preload();
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(L("2026-03-04 14:00")));
});
afterEach(() => {
  cleanup();
  freshReminders();
  vi.useRealTimers();
});

describe("reminders view", () => {
  it("shows held, snoozed and fired rows in their groups with their texts", () => {
    useReminders.setState({
      care: { ...CARE_DEFAULTS, brief: false, review: false },
      items: [
        item("td:t1:2026-03-04", { kind: "todo", title: "回邮件", fireAt: L("2026-03-04 13:40"), state: "quiet_held", heldBy: "meeting" }),
        item("ev:e1:2026-03-04", { title: "站会", fireAt: L("2026-03-04 13:50"), at: L("2026-03-04 14:05"), state: "snoozed", snoozeUntil: L("2026-03-04 14:20") }),
        item("ev:e2:2026-03-04", { refId: "e2", title: "午饭", fireAt: L("2026-03-04 11:45"), state: "fired", firedAt: L("2026-03-04 11:45") }),
        item("water:2026-03-04:11", { kind: "care_water", title: "喝水", fireAt: L("2026-03-04 11:00"), state: "fired", firedAt: L("2026-03-04 11:00") }),
      ],
    });
    render(<RemindersView />);
    expect(screen.getByText("勿扰 23:00 起")).toBeTruthy();
    expect(screen.getByRole("button", { name: "暂停 1 小时" })).toBeTruthy();
    const soon = screen.getByTestId("reminder-group-soon");
    expect(within(soon).getByText("站会")).toBeTruthy();
    expect(within(soon).getByText("已推后 · 原定 13:50")).toBeTruthy();
    const missed = screen.getByTestId("reminder-group-missed");
    expect(within(missed).getByText("会议期间先压住")).toBeTruthy();
    const rang = screen.getByTestId("reminder-group-rang");
    expect(within(rang).getAllByText("没理")).toHaveLength(2);
    fireEvent.click(screen.getByTestId("reminder-water:2026-03-04:11"));
    expect(screen.getByTestId("reminder-popup").textContent).toContain("关怀 · 3月4日 11:00");
    expect(screen.getByTestId("reminder-popup").textContent).toContain("生活关怀,系统内置。");
    fireEvent.click(screen.getByTestId("reminder-ev:e2:2026-03-04"));
    expect(screen.getByTestId("item-detail").textContent).toContain("这条已经不在了");
  });

  it("an empty day says so; the rules tab switches water with the master switch", () => {
    useReminders.setState({ care: { ...CARE_DEFAULTS, brief: false, review: false, careEnabled: false }, items: [] });
    render(<RemindersView />);
    expect(screen.getByText("今天没有要响的。")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "规则" }));
    expect(screen.getByText("改哪条,右边就是哪条")).toBeTruthy();
    const water = screen.getByTestId("rule-water");
    fireEvent.click(within(water).getByRole("button"));
    expect(useReminders.getState().care).toMatchObject({ careEnabled: true, water: true });
    expect(screen.getByTestId("rule-card").textContent).toContain("生活关怀 · 系统内置");
  });
});

describe("an item's row", () => {
  it("opens the item detail, whose edit action opens the editor on that occurrence", () => {
    freshSchedule();
    const start = new Date(L("2026-03-04 16:00")).toISOString();
    useSchedule.setState({ events: [{ id: "e1", title: "周会", startAt: start, endAt: new Date(L("2026-03-04 17:00")).toISOString(), remindBeforeMin: 15, repeat: "none", activity: [] }] });
    useReminders.setState({
      care: { ...CARE_DEFAULTS, brief: false, review: false },
      items: [item("ev:e1:2026-03-04", { refId: "e1", title: "周会", fireAt: L("2026-03-04 15:45"), at: L("2026-03-04 16:00") })],
    });
    render(<RemindersView />);
    fireEvent.click(screen.getByTestId("reminder-ev:e1:2026-03-04"));
    fireEvent.click(within(screen.getByTestId("item-detail")).getByRole("button", { name: "编辑" }));
    const dialog = screen.getByRole("dialog", { name: "编辑日程" });
    expect((within(dialog).getByLabelText("标题") as HTMLInputElement).value).toBe("周会");
    expect((within(dialog).getByLabelText("日期") as HTMLInputElement).value).toBe("2026-03-04");
    const startTime = within(dialog).getByLabelText("开始时间") as HTMLInputElement;
    expect(startTime.value).toBe("16:00");
    fireEvent.change(startTime, { target: { value: "1705" } });
    fireEvent.blur(startTime);
    expect(startTime.value).toBe("17:05");
    fireEvent.click(within(dialog).getByRole("button", { name: "保存" }));
    expect(screen.queryByRole("dialog", { name: "编辑日程" })).toBeNull();
    expect(new Date(useSchedule.getState().events[0]!.startAt).getTime()).toBe(L("2026-03-04 17:05"));
  });
});

describe("the brief's rule card", () => {
  it("shows what the brief will say, with the weather line of the rules' city", async () => {
    const repo = new MemoryRepo();
    await repo.set(WEATHER_KEY, { city: "上海", line: "上海今天多云 8–15°C", at: L("2026-03-04 13:30") });
    setPlannerPorts({ getRepo: async () => repo });
    await weatherLine(""); // no city: the page forgets any line it holds, so the record is read
    freshSchedule();
    useApp.setState({ nickname: "小禾" });
    useSchedule.setState({
      events: [{ id: "e1", title: "评审", startAt: new Date(L("2026-03-04 15:00")).toISOString(), remindBeforeMin: 15, repeat: "none", activity: [] }],
      todos: [{ id: "t1", title: "交周报", priority: "mid", done: false }],
    });
    useReminders.setState({ care: { ...CARE_DEFAULTS, city: "上海" } });
    render(<RemindersView />);
    fireEvent.click(screen.getByRole("tab", { name: "规则" }));
    fireEvent.click(screen.getByTestId("rule-brief"));
    const card = screen.getByTestId("greeting-card");
    expect(within(card).getByText("早,小禾。今天 1 件事,另有待办 1 条。")).toBeTruthy();
    expect(within(card).getByText("15:00 评审")).toBeTruthy();
    expect(within(card).getByText("交周报")).toBeTruthy();
    await within(card).findByText("上海今天多云 8–15°C");
    fireEvent.change(screen.getByPlaceholderText("天气城市,如:北京。留空就不带天气"), { target: { value: "" } });
    await vi.waitFor(() => expect(within(card).queryByText("上海今天多云 8–15°C")).toBeNull());
    act(() => useSchedule.setState({ events: [], todos: [] }));
    expect(within(card).getByText("没有安排")).toBeTruthy();
    expect(within(card).getByText("全部清完")).toBeTruthy();
    freshPlannerPorts();
    useApp.setState({ nickname: "" });
  });
});

describe("the settings section", () => {
  it("edits the same rules and switches to the reminders view", async () => {
    const { RemindersSection } = await import("./RemindersSection");
    const { useNav } = await import("../../shell/navigation");
    useReminders.setState({ care: { ...CARE_DEFAULTS } });
    render(<RemindersSection />);
    expect(screen.getByText("错过的提醒")).toBeTruthy();
    expect(screen.getByText("始终开启")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("勿扰开始"), { target: { value: "22:30" } });
    expect(useReminders.getState().care.quietStart).toBe("22:30");
    fireEvent.change(screen.getByDisplayValue("提前 15 分钟"), { target: { value: "0" } });
    expect(useReminders.getState().care.defaultRemindMin).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "今天会响什么、每条规则今天怎么样了 —— 在「提醒」页看" }));
    expect(useNav.getState().view).toBe("reminders");
  });
});
