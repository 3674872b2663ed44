process.env.TZ = "Asia/Shanghai";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useApp } from "../../../data/prefs";
import { freshPrefs } from "../../../data/testing";
import { MemoryRepo } from "../../../data/memoryRepo";
import { recordedToasts, setPlannerPorts } from "../../ports";
import type { Todo } from "../../records";
import { scheduleSettled, useSchedule } from "../../scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../../testing";
import { allTags } from "../tags";
import { TagManager } from "./TagManager";
import { TagPicker } from "./TagPicker";

const td = (id: string, over: Partial<Todo> = {}): Todo => ({
  id,
  title: id,
  priority: "mid",
  done: false,
  activity: [],
  ...over,
});
const S = () => useSchedule.getState();
const selected: string[] = [];

async function load(todos: Todo[], trash: Todo[] = []) {
  const repo = new MemoryRepo();
  await repo.set("todos", todos);
  await repo.set("trash", trash);
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  await S().hydrate();
  await scheduleSettled();
  useApp.setState({ prefsHydrated: true });
}

function Manager() {
  const tags = allTags();
  return <TagManager tags={tags} selected={null} counts={new Map()} onSelect={(t) => selected.push(t)} />;
}

beforeEach(() => {
  freshPlannerPorts();
  freshSchedule();
  freshPrefs();
  selected.length = 0;
});
afterEach(cleanup);

describe("TagManager", () => {
  it("while the stores load the buttons are disabled with their title", () => {
    render(<TagManager tags={["家"]} selected={null} counts={new Map()} onSelect={() => {}} />);
    const add = screen.getByRole("button", { name: "新建标签" });
    expect([add.hasAttribute("disabled"), add.title]).toEqual([true, "标签加载中"]);
    expect(screen.getByRole("button", { name: "重命名标签 家" }).hasAttribute("disabled")).toBe(true);
  });

  it("lists tags in Chinese collation, says so when there are none, and selects on click", async () => {
    await load([td("a", { tags: ["学习", "工作", "家"] })]);
    const { unmount } = render(<Manager />);
    expect(screen.getAllByRole("button", { pressed: false }).map((b) => b.textContent)).toEqual([
      "工作0",
      "家0",
      "学习0",
    ]);
    fireEvent.click(screen.getByRole("button", { name: /^家/ }));
    expect(selected).toEqual(["家"]);
    unmount();
    render(<TagManager tags={[]} selected={null} counts={new Map()} onSelect={() => {}} />);
    expect(screen.getByText("还没有标签")).toBeTruthy();
  });

  it("deleting from the row menu counts the items and its undo puts the tag back on exactly them", async () => {
    await load(
      [td("a", { tags: ["家"] }), td("b")],
      [td("t", { tags: ["家"], deletedAt: "2025-03-01T00:00:00.000Z" })],
    );
    render(<Manager />);
    fireEvent.contextMenu(screen.getByRole("button", { name: /^家/ }).parentElement!, { clientX: 10, clientY: 10 });
    expect(screen.getByRole("menu", { name: "标签「家」" })).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: "删除" })));
    const toast = recordedToasts[recordedToasts.length - 1];
    expect(toast.text).toBe("已删除标签「家」· 2 条不再带它");
    expect([S().todos[0].tags, S().trash[0].tags]).toEqual([undefined, undefined]);
    await act(async () => void (await toast.onAction!()));
    expect([
      S().todos.find((t) => t.id === "a")!.tags,
      S().todos.find((t) => t.id === "b")!.tags,
      S().trash[0].tags,
    ]).toEqual([["家"], undefined, ["家"]]);
  });

  it("renaming through the editor: Enter saves, the new name becomes the filter; a taken name shows the error", async () => {
    await load([td("a", { tags: ["家", "工作"] })]);
    render(<Manager />);
    fireEvent.click(screen.getByRole("button", { name: "重命名标签 家" }));
    const input = screen.getByRole("textbox", { name: "新的标签名" });
    fireEvent.change(input, { target: { value: "工作" } });
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    expect(screen.getByRole("alert").textContent).toBe("已有同名标签，请换一个名称。");
    fireEvent.change(input, { target: { value: "家里" } });
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    expect(selected).toEqual(["家里"]);
    expect(S().todos[0].tags).toEqual(["家里", "工作"]);
  });
});

describe("TagPicker", () => {
  it("toggles tags, offers to create a new one, and Enter on a tag the item has only clears the query", async () => {
    await load([td("a", { tags: ["家"] }), td("b", { tags: ["工作"] })]);
    const { rerender } = render(<TagPicker kind="todo" id="a" tags={S().todos[0].tags} />);
    fireEvent.click(screen.getByRole("button", { name: "添加标签" }));
    const input = screen.getByRole("textbox", { name: "搜索或新建标签" });
    fireEvent.change(input, { target: { value: "读" } });
    expect(screen.getByRole("button", { name: "新建「读」并添加" })).toBeTruthy();
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    expect(S().todos.find((t) => t.id === "a")!.tags).toEqual(["家", "读"]);
    rerender(<TagPicker kind="todo" id="a" tags={S().todos.find((t) => t.id === "a")!.tags} />);
    fireEvent.change(input, { target: { value: "家" } });
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    expect([(input as HTMLInputElement).value, S().todos.find((t) => t.id === "a")!.tags]).toEqual(["", ["家", "读"]]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "移除标签 家" })));
    expect(S().todos.find((t) => t.id === "a")!.tags).toEqual(["读"]);
    expect(useApp.getState().listTags).toContain("家");
  });
});
