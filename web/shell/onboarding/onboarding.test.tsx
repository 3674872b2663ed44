process.env.TZ = "Asia/Shanghai";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useApp } from "../../data/prefs";
import { useSchedule } from "../../planner/scheduleStore";
import { useToasts } from "../../ui/toasts";
import { capabilitiesFor } from "../platformTypes";
import { firstItemDraft, itemNotedText, showItemNoted, UNDONE_TEXT } from "./firstItem";
import { OnboardingFlow, onboardingSteps } from "./OnboardingFlow";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2025-03-05T10:00:00+08:00"));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the first item", () => {
  it.each([
    ["明天下午 3 点", null],
    ["明早 9 点开周会", { kind: "event", title: "开周会" }],
    ["周五前交周报", { kind: "todo", title: "交周报" }],
    ["明天和老王吃饭", { kind: "todo", title: "和老王吃饭", allDay: true }],
    ["每周一开会", { kind: "todo", title: "每周一开会" }],
    ["买牛奶", { kind: "todo", title: "买牛奶" }],
  ])("%s", (text, expected) => {
    const d = firstItemDraft(text);
    if (expected === null) expect(d).toBeNull();
    else expect(d).toMatchObject(expected);
  });

  it("an event phrase with a date but no clock becomes an all-day to-do on that day", () => {
    const d = firstItemDraft("明天和老王吃饭")!;
    expect(new Date(d.dueAt!).getTime()).toBe(new Date("2025-03-06T00:00:00+08:00").getTime());
  });

  it("the noted toast reads the time, and its undo offers the exact item back", () => {
    expect(itemNotedText({ kind: "todo", title: "买牛奶" })).toBe("记下了 · 买牛奶");
    expect(itemNotedText({ kind: "event", title: "开周会", startAt: "2025-03-06T01:00:00Z" })).toBe(
      "记下了 · 3月6日 09:00 开周会",
    );
    expect(itemNotedText({ kind: "todo", title: "交周报", dueAt: "2025-03-06T16:00:00Z", allDay: true })).toBe(
      "记下了 · 3月7日 交周报",
    );
    const pushed: { text: string; onAction?: () => unknown }[] = [];
    const todo = { id: "i9", title: "买牛奶", priority: "mid" as const, done: false };
    const restore = vi.fn();
    showItemNoted(
      { id: "i9", draft: { kind: "todo", title: "买牛奶" } },
      {
        push: (t) => pushed.push(t),
        undoCreateTodo: () => todo,
        undoCreateEvent: () => null,
        restoreTodoExact: restore,
        restoreEventExact: () => {},
      },
    );
    expect(pushed[0].onAction!()).toBe(true);
    expect(pushed[1].text).toBe(UNDONE_TEXT);
    pushed[1].onAction!();
    expect(restore).toHaveBeenCalledWith(todo);
  });
});

describe("OnboardingFlow", () => {
  const desktop = { kind: "desktop", capabilities: capabilitiesFor(true, "linux"), onMiniToggled: () => () => {} };

  beforeEach(() => {
    useApp.setState({ prefsHydrated: true, ftuDone: false, hotkey: "Alt+Space", nickname: "" });
  });

  it("has two steps in the mobile shell and three elsewhere", () => {
    expect(onboardingSteps(desktop)).toEqual(["name", "hotkey", "item"]);
    expect(onboardingSteps({ kind: "mock", capabilities: capabilitiesFor(false, "linux") })).toHaveLength(3);
    expect(onboardingSteps({ kind: "desktop", capabilities: capabilitiesFor(true, "android") })).toEqual(["name", "item"]);
  });

  it("the hotkey step passes on Alt+Space pressed inside the window, not on Alt alone or Shift+Alt+Space", () => {
    render(<OnboardingFlow platform={desktop} />);
    fireEvent.change(screen.getByLabelText("名字或昵称"), { target: { value: "小禾小禾小禾小禾小禾小禾小禾" } });
    expect((screen.getByLabelText("名字或昵称") as HTMLInputElement).value).toBe("小禾小禾小禾小禾小禾小禾");
    fireEvent.click(screen.getByText("就叫这个"));
    expect(screen.getByText("按一下 Alt + Space 试试")).toBeTruthy();
    expect(screen.getByText("2 / 3")).toBeTruthy();
    const nextButton = screen.getByText("下一步") as HTMLButtonElement;
    fireEvent.keyDown(window, { key: "Alt", altKey: true });
    fireEvent.keyDown(window, { key: " ", code: "Space", altKey: true, shiftKey: true });
    expect(nextButton.disabled).toBe(true);
    fireEvent.keyDown(window, { key: " ", code: "Space", altKey: true });
    expect(screen.getByText("按到了")).toBeTruthy();
    expect(nextButton.disabled).toBe(false);
  });

  it("finishes with the first item created, the name recorded and onboarding marked done", async () => {
    await act(async () => {
      await useSchedule.getState().hydrate();
    });
    render(<OnboardingFlow platform={desktop} />);
    fireEvent.change(screen.getByLabelText("名字或昵称"), { target: { value: " 阿禾 " } });
    fireEvent.keyDown(screen.getByLabelText("名字或昵称"), { key: "Enter" });
    fireEvent.click(screen.getByText("按不出来,先跳过"));
    fireEvent.click(screen.getByText("周五前交周报"));
    fireEvent.click(screen.getByText("记下来,开始用"));
    const todo = useSchedule.getState().todos.find((t) => t.title === "交周报");
    expect(todo).toBeTruthy();
    expect(useApp.getState()).toMatchObject({ ftuDone: true, nickname: "阿禾" });
    expect(useToasts.getState().toasts.some((t) => t.text === "记下了 · 3月7日 21:00 交周报")).toBe(true);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a time without a title stays on the step", () => {
    render(<OnboardingFlow platform={{ ...desktop, capabilities: capabilitiesFor(true, "android") }} />);
    fireEvent.click(screen.getByText("就叫这个"));
    fireEvent.change(screen.getByLabelText("第一件事"), { target: { value: "明天下午 3 点" } });
    fireEvent.click(screen.getByText("记下来,开始用"));
    expect(useApp.getState().ftuDone).toBe(false);
    expect(useToasts.getState().toasts.some((t) => t.text === "这条只有时间,没说要做什么")).toBe(true);
    expect(screen.getByText("2 / 2")).toBeTruthy();
  });
});
