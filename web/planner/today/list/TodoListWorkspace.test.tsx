process.env.TZ = "Asia/Shanghai";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useApp } from "../../../data/prefs";
import { freshPrefs } from "../../../data/testing";
import { MemoryRepo } from "../../../data/memoryRepo";
import { recordedToasts, setPlannerPorts } from "../../ports";
import type { Todo } from "../../records";
import { scheduleSettled, useSchedule } from "../../scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../../testing";
import { useSelection } from "../../selection";
import { TodoListWorkspace } from "./TodoListWorkspace";

const td = (id: string, over: Partial<Todo> = {}): Todo => ({
  id,
  title: id,
  priority: "mid",
  done: false,
  activity: [],
  ...over,
});
const S = () => useSchedule.getState();
const lastToast = () => recordedToasts[recordedToasts.length - 1];
const opened: string[] = [];

async function start(todos: Todo[] = [], trash: Todo[] = []) {
  const repo = new MemoryRepo();
  await repo.set("todos", todos);
  await repo.set("trash", trash);
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  await S().hydrate();
  await scheduleSettled();
  useApp.setState({ prefsHydrated: true });
  render(<TodoListWorkspace onOpen={(id) => opened.push(id)} />);
}

function type(text: string, opts: { shiftKey?: boolean } = {}) {
  const input = screen.getByTestId("todo-quick-add");
  fireEvent.change(input, { target: { value: text } });
  fireEvent.keyDown(input, { key: "Enter", ...opts });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2025-03-05T10:00:00"));
  freshPlannerPorts();
  freshSchedule();
  freshPrefs();
  useSelection.getState().clear();
  opened.length = 0;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("quick add", () => {
  it("adds a to-do with the due toast; undo takes it away and restore brings back the same id", async () => {
    await start();
    type("明天下午3点交报告");
    const made = S().todos[0];
    expect(made).toMatchObject({ title: "交报告", dueAt: new Date("2025-03-06T15:00:00").toISOString() });
    expect(lastToast()).toMatchObject({ text: "加好了 —— 3月6日 15:00 交报告", actionLabel: "撤销", ttl: 8000 });
    expect((screen.getByTestId("todo-quick-add") as HTMLInputElement).value).toBe("");
    act(() => void lastToast().onAction!());
    expect(S().todos).toEqual([]);
    expect(lastToast()).toMatchObject({ text: "撤销了 —— 那条就当没加过", actionLabel: "恢复" });
    act(() => void lastToast().onAction!());
    expect(S().todos.map((t) => t.id)).toEqual([made.id]);
  });

  it("a line of only time words adds nothing and says so", async () => {
    await start();
    type("明天 3 点");
    expect(S().todos).toEqual([]);
    expect(lastToast()).toMatchObject({ text: "这条只有时间,没说要做什么", ttl: 6000 });
    expect((screen.getByTestId("todo-quick-add") as HTMLInputElement).value).toBe("明天 3 点");
  });

  it("Shift+Enter submits on the desktop; a line without a time says 未安排", async () => {
    await start();
    type("买牛奶", { shiftKey: true });
    expect(S().todos.map((t) => t.title)).toEqual(["买牛奶"]);
    expect(lastToast().text).toBe("加好了 —— 未安排 买牛奶");
  });

  it("an undo after the to-do is gone reports failure", async () => {
    await start();
    type("买牛奶");
    const toast = lastToast();
    act(() => void S().undoCreateTodo(S().todos[0].id));
    expect(toast.onAction!()).toBe(false);
  });
});

describe("buckets and texts", () => {
  it("a fresh list shows only 收集箱; 所有桶 shows every bucket, archives collapsed", async () => {
    await start([td("a"), td("b", { done: true, doneAt: "2025-03-04T01:00:00Z" })]);
    expect(screen.getAllByTestId(/^bucket-/).map((e) => e.dataset.testid)).toEqual(["bucket-open"]);
    fireEvent.click(screen.getByRole("button", { name: /所有桶/ }));
    expect(screen.getAllByTestId(/^bucket-/).map((e) => e.dataset.testid)).toEqual(
      ["open", "waiting", "doing", "done", "abandoned", "trash"].map((b) => "bucket-" + b),
    );
    const done = screen.getByTestId("bucket-done");
    expect(within(done).queryAllByTestId("todo-row")).toEqual([]);
    fireEvent.click(within(done).getByRole("button", { name: /已完成/ }));
    expect(within(screen.getByTestId("bucket-done")).getAllByTestId("todo-row")).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem("nysk:todoCollapsed")!)).toEqual({ abandoned: true, trash: true });
  });

  it.each([
    ["收集箱", "这里还没有待办，记一条吧。"],
    ["垃圾箱", "垃圾箱是空的。"],
    ["已完成", "还没有完成的待办。"],
    ["已放弃", "还没有放弃的待办。"],
  ])("empty %s", async (tab, text) => {
    await start();
    fireEvent.click(screen.getByRole("button", { name: new RegExp("^" + tab) }));
    expect(screen.getByTestId("todo-empty").textContent).toBe(text);
  });

  it("titles, notes and tags written with markup stay text", async () => {
    await start([td("x", { title: "<img src=x onerror=alert(1)>", note: "<b>粗</b>", tags: ["<i>t</i>"] })]);
    const row = screen.getByTestId("todo-row");
    expect(row.querySelector("img, b, i")).toBeNull();
    expect(row.textContent).toContain("<img src=x onerror=alert(1)>");
    expect(row.textContent).toContain("<i>t</i>");
  });
});

describe("picking and keys", () => {
  const rows = () => screen.getAllByTestId("todo-row");
  it("Ctrl toggles, Shift picks a range, a plain click opens", async () => {
    await start([
      td("a", { manualRank: 0 }),
      td("b", { manualRank: 1 }),
      td("c", { manualRank: 2 }),
      td("d", { manualRank: 3 }),
    ]);
    const click = (i: number, mods: Record<string, boolean> = {}) => {
      fireEvent.pointerDown(rows()[i], { button: 0, pointerId: 1, ...mods });
      fireEvent.pointerUp(rows()[i], { button: 0, pointerId: 1, ...mods });
    };
    click(0);
    expect(opened).toEqual(["a"]);
    click(1, { ctrlKey: true });
    click(3, { shiftKey: true });
    expect(useSelection.getState().picked).toEqual(["b", "c", "d"]);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(useSelection.getState().picked).toEqual([]);
  });

  it("Delete removes the picked rows, but not while a dialog is open", async () => {
    await start([td("a"), td("b"), td("c"), td("d")]);
    for (const id of ["a", "b", "c"]) useSelection.getState().toggle(id);
    const modal = document.createElement("div");
    modal.setAttribute("data-modal", "");
    document.body.appendChild(modal);
    fireEvent.keyDown(window, { key: "Delete" });
    expect(S().trash).toEqual([]);
    modal.remove();
    fireEvent.keyDown(window, { key: "Delete" });
    expect(
      S()
        .trash.map((t) => t.id)
        .sort(),
    ).toEqual(["a", "b", "c"]);
    expect(lastToast().text).toBe("删了 3 条 —— 都在垃圾箱里,要彻底删就去那儿清空。");
  });

  it("arrows move the cursor; Shift extends the range; a plain arrow drops the picks", async () => {
    await start([td("a", { manualRank: 0 }), td("b", { manualRank: 1 }), td("c", { manualRank: 2 })]);
    fireEvent.keyDown(window, { key: "ArrowUp" });
    expect(useSelection.getState().cursor).toBe("a");
    fireEvent.keyDown(window, { key: "ArrowDown", shiftKey: true });
    fireEvent.keyDown(window, { key: "ArrowDown", shiftKey: true });
    expect(useSelection.getState()).toMatchObject({ cursor: "c", picked: ["a", "b", "c"] });
    fireEvent.keyDown(window, { key: "ArrowUp" });
    expect(useSelection.getState()).toMatchObject({ cursor: "b", picked: [] });
  });
});
