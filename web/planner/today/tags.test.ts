process.env.TZ = "Asia/Shanghai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useApp } from "../../data/prefs";
import { freshPrefs } from "../../data/testing";
import { MemoryRepo } from "../../data/memoryRepo";
import { recordedToasts, setPlannerPorts } from "../ports";
import type { ScheduleEvent, Todo } from "../records";
import { scheduleSettled, useSchedule } from "../scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../testing";
import {
  addListTag,
  addTagToItem,
  allTags,
  deleteTag,
  itemsWithTag,
  onTagsChanged,
  openTagCounts,
  removeTagFromItem,
  renameTag,
  sortTags,
  tagItems,
  toggleItemTag,
} from "./tags";

const td = (id: string, over: Partial<Todo> = {}): Todo => ({
  id,
  title: id,
  priority: "mid",
  done: false,
  activity: [],
  ...over,
});
const ev = (id: string, over: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id,
  title: id,
  startAt: "2025-03-05T01:00:00.000Z",
  remindBeforeMin: 15,
  repeat: "none",
  activity: [],
  ...over,
});
const S = () => useSchedule.getState();
const tagsOf = (id: string) =>
  (S().todos.find((t) => t.id === id) ?? S().trash.find((t) => t.id === id) ?? S().events.find((e) => e.id === id))
    ?.tags;

async function start(listTags: string[] = []) {
  const repo = new MemoryRepo();
  await repo.set("todos", [td("a", { tags: ["工作", "家"] }), td("b", { tags: ["家"] }), td("c")]);
  await repo.set("trash", [td("t", { tags: ["旧"], deletedAt: "2025-03-01T00:00:00.000Z" })]);
  await repo.set("events", [ev("e", { tags: ["工作"] })]);
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  await S().hydrate();
  await scheduleSettled();
  useApp.setState({ prefsHydrated: true, listTags });
}

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2025-03-05T10:00:00"));
  freshPlannerPorts();
  freshSchedule();
  freshPrefs();
});

describe("readiness and names", () => {
  it.each([
    ["addListTag", () => addListTag("x")],
    ["renameTag", () => renameTag("家", "x")],
    ["deleteTag", () => deleteTag("家")],
    ["addTagToItem", () => addTagToItem("todo", "a", "x")],
  ])("%s before the stores have loaded", (_, run) => {
    expect(run).toThrow("标签还在加载，请稍后再试。");
  });

  it("refuses empty names and missing items, changing nothing", async () => {
    await start(["收藏"]);
    const before = JSON.stringify([S().todos, S().events, useApp.getState().listTags]);
    expect(() => addListTag("  ")).toThrow("标签名不能为空。");
    expect(() => renameTag("家", " ")).toThrow("标签名不能为空。");
    expect(() => renameTag("没有", "新")).toThrow("这个标签已被修改，请重新选择。");
    expect(() => renameTag("家", "工作")).toThrow("已有同名标签，请换一个名称。");
    expect(() => deleteTag("没有")).toThrow("没有这个标签。");
    expect(() => addTagToItem("todo", "zz", "家")).toThrow("这条内容已不存在。");
    expect(JSON.stringify([S().todos, S().events, useApp.getState().listTags])).toBe(before);
  });
});

describe("tag operations", () => {
  it("all tags are the saved list followed by the items' tags, in order", async () => {
    await start(["收藏", "家"]);
    expect(allTags()).toEqual(["收藏", "家", "工作", "旧"]);
    expect(addListTag(" 新 ")).toBe("新");
    expect(useApp.getState().listTags).toEqual(["收藏", "家", "工作", "旧", "新"]);
  });

  it("renaming rewrites to-dos, trash entries, events and the list, then tells the listeners", async () => {
    await start(["家"]);
    const heard: [string, string | null][] = [];
    const off = onTagsChanged((o, n) => heard.push([o, n]));
    expect(renameTag("工作", "上班")).toBe("上班");
    expect([tagsOf("a"), tagsOf("e")]).toEqual([["上班", "家"], ["上班"]]);
    expect(useApp.getState().listTags).toEqual(["家", "上班", "旧"]);
    expect(renameTag("家", "家")).toBe("家");
    expect(heard).toEqual([["工作", "上班"]]);
    off();
    renameTag("旧", "老");
    expect(tagsOf("t")).toEqual(["老"]);
    expect(heard).toHaveLength(1);
  });

  it("deleting a tag only a trashed to-do carries removes it there too", async () => {
    await start();
    expect(itemsWithTag("旧")).toEqual([{ kind: "todo", id: "t" }]);
    deleteTag("旧");
    expect(tagsOf("t")).toBeUndefined();
    expect(allTags()).not.toContain("旧");
  });

  it("undoing a delete puts the tag back on exactly the items that carried it", async () => {
    await start();
    const carried = itemsWithTag("工作");
    expect(carried).toEqual([
      { kind: "todo", id: "a" },
      { kind: "event", id: "e" },
    ]);
    deleteTag("工作");
    expect(tagItems("工作", carried)).toBe(2);
    expect([tagsOf("a"), tagsOf("b"), tagsOf("e")]).toEqual([["家", "工作"], ["家"], ["工作"]]);
  });

  it("adding, removing and toggling one item's tag; a removed tag stays in the list", async () => {
    await start();
    expect(addTagToItem("todo", "c", "读书")).toBe(true);
    expect(addTagToItem("todo", "c", "读书")).toBe(false);
    expect(removeTagFromItem("event", "e", "家")).toBe(false);
    expect(removeTagFromItem("todo", "c", "读书")).toBe(true);
    expect(tagsOf("c")).toBeUndefined();
    expect(useApp.getState().listTags).toContain("读书");
    expect(toggleItemTag("todo", "t", "旧")).toBe(true);
    expect(tagsOf("t")).toBeUndefined();
    expect(toggleItemTag("event", "e", "旧")).toBe(true);
    expect(tagsOf("e")).toEqual(["工作", "旧"]);
    expect(recordedToasts).toEqual([]);
  });
});

describe("tag list helpers", () => {
  it("sorts by Chinese collation and counts open to-dos per tag", () => {
    expect(sortTags(["学习", "工作", "家", "阅读"])).toEqual(["工作", "家", "学习", "阅读"]);
    const counts = openTagCounts([
      td("a", { tags: ["家"] }),
      td("b", { tags: ["家", " 工作 "] }),
      td("c", { tags: ["家"], done: true }),
    ]);
    expect(Object.fromEntries(counts)).toEqual({ 家: 2, 工作: 1 });
  });
});
