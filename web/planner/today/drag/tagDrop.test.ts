import { beforeEach, describe, expect, it } from "vitest";
import { useApp } from "../../../data/prefs";
import { freshPrefs } from "../../../data/testing";
import { MemoryRepo } from "../../../data/memoryRepo";
import { recordedToasts, setPlannerPorts } from "../../ports";
import type { Todo } from "../../records";
import { scheduleSettled, useSchedule } from "../../scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../../testing";
import { addTagByDrop, addTagByDropMany } from "./tagDrop";

const td = (id: string, over: Partial<Todo> = {}): Todo => ({
  id,
  title: id,
  priority: "mid",
  done: false,
  activity: [],
  ...over,
});
const tagsOf = (id: string) => useSchedule.getState().todos.find((t) => t.id === id)?.tags;

beforeEach(async () => {
  freshPlannerPorts();
  freshSchedule();
  freshPrefs();
  const repo = new MemoryRepo();
  await repo.set("todos", [td("a", { tags: ["家"] }), td("b"), td("c")]);
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  await useSchedule.getState().hydrate();
  await scheduleSettled();
  useApp.setState({ prefsHydrated: true });
});

describe("tag drops", () => {
  it("adds the tag with an undo toast; a tag the item has already shows no toast", async () => {
    await addTagByDrop("todo", "a", "家");
    expect(recordedToasts).toEqual([]);
    await addTagByDrop("todo", "b", "家");
    expect(recordedToasts[0]).toMatchObject({ text: "已添加标签「家」", actionLabel: "撤销" });
    expect(await recordedToasts[0].onAction!()).toBe(true);
    expect(tagsOf("b")).toBeUndefined();
  });

  it("many: one toast for the changed ones, whose undo leaves the others alone", async () => {
    await addTagByDropMany("todo", ["a", "b", "c", "gone"], "家");
    expect(recordedToasts.map((t) => t.text)).toEqual(["2 条已添加标签「家」"]);
    await recordedToasts[0].onAction!();
    expect([tagsOf("a"), tagsOf("b"), tagsOf("c")]).toEqual([["家"], undefined, undefined]);
  });

  it("errors are reported with the save-failed text", async () => {
    useApp.setState({ prefsHydrated: false });
    await addTagByDrop("todo", "b", "家");
    expect(recordedToasts[0].text).toBe("标签未能保存：标签还在加载，请稍后再试。");
    await addTagByDropMany("todo", ["b", "c"], "家");
    expect(recordedToasts[1].text).toBe("标签未能保存：标签还在加载，请稍后再试。");
  });
});
