process.env.TZ = "Asia/Shanghai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useGoals } from "../../../planner/goalsStore";
import { useSchedule } from "../../../planner/scheduleStore";
import { at8, eventOf, todoOf } from "../toolKit";
import type { ManageAnswer, ManageReceipt } from "./kit";
import { manageKit } from "./testKit";

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

const privateSource = { kind: "chat" as const, at: "2026-03-01T00:00:00Z", private: true as const };
const ok = (a: ManageAnswer) => {
  if (!a.ok) throw new Error(a.message);
  return a as Omit<ManageReceipt, "items" | "data"> & { data: Record<string, unknown>; items: Record<string, unknown>[] };
};

describe("item", () => {
  it("hides private items from an ordinary session, counting them, and shows them to a private one", async () => {
    const kit = await manageKit({
      events: [eventOf("e1", { title: "周会" }), eventOf("ep", { title: "面试 QZ", source: privateSource })],
      todos: [todoOf("tp", { title: "体检报告", source: privateSource })],
    });
    const plain = ok(await kit.run({ target: "item", action: "query" }));
    expect(plain.items.map((i) => i.id)).toEqual(["e1"]);
    expect(plain.data).toMatchObject({ withheld: 2, total: 1 });
    expect(String(plain.data.note)).toContain("另有 2 条日程或待办是隐私模式里建的");
    expect(JSON.stringify(plain)).not.toContain("面试 QZ");
    const seen = ok(await kit.run({ target: "item", action: "query" }, true));
    expect(seen.items.map((i) => i.id)).toEqual(["e1", "ep", "tp"]);
    expect(await kit.run({ target: "item", action: "query", id: "tp" })).toEqual({ ok: false, message: "没找到那一条" });
    expect(await kit.run({ target: "item", action: "update", kind: "todo", id: "tp", note: "x" })).toEqual({
      ok: false,
      message: "没找到那一条，这次没有修改",
    });
  });

  it("reads one record by id, without source or activity, and asks for the kind when both lists hold it", async () => {
    const kit = await manageKit({
      events: [eventOf("x1", { source: { kind: "chat", at: "2026-03-01T00:00:00Z", text: "原话" } })],
      todos: [todoOf("x1"), todoOf("t2", { activity: [{ at: "2026-03-01T00:00:00Z", text: "建的" }] })],
    });
    expect(await kit.run({ target: "item", action: "query", id: "x1" })).toEqual({
      ok: false,
      message: "日程和待办里都有这个标识，请指定条目类型",
    });
    const ev = ok(await kit.run({ target: "item", action: "query", id: "x1", kind: "event" }));
    expect(ev).toMatchObject({ kind: "event", data: { id: "x1" } });
    expect(ev.data).not.toHaveProperty("source");
    expect(ok(await kit.run({ target: "item", action: "query", id: "t2" })).data).not.toHaveProperty("activity");
  });

  it("marks one occurrence of a weekly event done only with its day", async () => {
    const kit = await manageKit({ events: [eventOf("w1", { title: "晨跑", repeat: "weekly", startAt: at8("2026-03-02 07:00") })] });
    expect(await kit.run({ target: "item", action: "update", kind: "event", id: "w1", done: true })).toEqual({
      ok: false,
      message: "请指定这条日程实际发生的日期；重复日程只修改那一次的完成状态",
    });
    expect(await kit.run({ target: "item", action: "update", kind: "event", id: "w1", done: true, day: "2026-03-03" })).toEqual({
      ok: false,
      message: "请指定这条日程实际发生的日期；重复日程只修改那一次的完成状态",
    });
    const done = ok(await kit.run({ target: "item", action: "update", kind: "event", id: "w1", done: true, day: "2026-03-09" }));
    expect(done.changes).toEqual([{ field: "3月9日那一次", from: "没做完", to: "做完了" }]);
    expect(done.undo).toEqual({ kind: "event", id: "w1", op: "patch", patch: { doneOn: [] } });
    const ev = useSchedule.getState().events.find((e) => e.id === "w1")!;
    expect(ev.doneOn).toHaveLength(1);
    const list = ok(await kit.run({ target: "item", action: "query", kind: "event", day: "2026-03-16" }));
    expect(list.data.items).toMatchObject([{ id: "w1", done: false }]);
  });

  it("lets cleared tags win over given tags, refuses fields of the other kind, and completes a to-do", async () => {
    const kit = await manageKit({ todos: [todoOf("t1", { title: "交报告", tags: ["工作"] })], events: [eventOf("e1")] });
    const cases: [Record<string, unknown>, string][] = [
      [{ kind: "event", id: "e1", stage: "doing" }, "日程没有待办状态或目标关联"],
      [{ kind: "event", id: "e1", clear: ["dueAt"] }, "日程没有待办截止或目标关联字段"],
      [{ kind: "todo", id: "t1", clear: ["url"] }, "待办没有地点或链接"],
      [{ kind: "todo", id: "t1", goalId: "g404" }, "没找到要关联的目标"],
      [{ kind: "todo", id: "t1", frequency: { every: 1, unit: "week", times: 1 }, clear: ["dueAt"] }, "重复待办需要有效的间隔、次数和截止日期"],
      [{ kind: "todo", id: "t1" }, "没有指定要修改的字段"],
      [{ kind: "todo", id: "t1", action: "delete" }, "日程和待办的增删请使用 item 工具；这里修改附加字段"],
    ];
    for (const [params, message] of cases)
      expect(await kit.run({ target: "item", action: "update", ...params })).toEqual({ ok: false, message });
    const cleared = ok(await kit.run({ target: "item", action: "update", kind: "todo", id: "t1", tags: ["家"], clear: ["tags"] }));
    expect(useSchedule.getState().todos[0].tags ?? []).toEqual([]);
    expect(cleared.changes).toEqual([{ field: "标签", from: "工作", to: "(没有)" }]);
    expect(cleared.undo).toEqual({ kind: "todo", id: "t1", op: "patch", patch: { tags: ["工作"] } });
    const done = ok(await kit.run({ target: "item", action: "update", kind: "todo", id: "t1", done: true }));
    expect(done.action).toBe("complete");
    expect(useSchedule.getState().todos[0]).toMatchObject({ done: true });
    expect(kit.saved).toContain("schedule");
  });

  it("gives a to-do a recurrence anchored on today when it has no due time", async () => {
    const kit = await manageKit({ todos: [todoOf("t1")] });
    const r = ok(await kit.run({ target: "item", action: "update", kind: "todo", id: "t1", frequency: { every: 1, unit: "week", times: 2 } }));
    const todo = useSchedule.getState().todos[0];
    expect(todo.recurrence).toMatchObject({ every: 1, unit: "week", times: 2 });
    expect(todo.allDay).toBe(true);
    expect(r.changes).toContainEqual({ field: "重复", from: "不重复", to: "每周 2 次" });
  });

  it("postpones one open to-do to tomorrow, refuses done ones, and refuses events", async () => {
    const kit = await manageKit({
      todos: [
        todoOf("t1", { title: "还书", dueAt: new Date(Date.now() - 3_600_000).toISOString() }),
        todoOf("t2", { title: "交房租", dueAt: new Date(Date.now() + 5 * 86_400_000).toISOString() }),
        todoOf("t3", { done: true }),
      ],
    });
    expect(await kit.run({ target: "item", action: "postpone", kind: "event", id: "t1" })).toEqual({
      ok: false,
      message: "日程不顺延 —— 要挪时间就用 item 改它的开始时刻",
    });
    expect(await kit.run({ target: "item", action: "postpone", id: "t3" })).toEqual({
      ok: false,
      message: "那条已经做完了 —— 做完的不顺延",
    });
    const later = await kit.run({ target: "item", action: "postpone", id: "t2" });
    expect(later).toMatchObject({ ok: false });
    expect((later as { message: string }).message).toMatch(/^它本来就在 \d\d-\d\d \d\d:\d\d,顺延只会挪到明天 —— 没动$/);
    const moved = ok(await kit.run({ target: "item", action: "postpone", id: "t1" }));
    expect(moved.notes).toEqual([{ tone: "info", text: "这是第 1 次顺延" }]);
    expect(moved.undo).toMatchObject({ kind: "postpone", id: "t1", op: "patch", patch: { reminders: [] } });
    const due = useSchedule.getState().todos.find((t) => t.id === "t1")!.dueAt!;
    expect(new Date(due).getDate()).toBe(new Date(Date.now() + 86_400_000).getDate());
  });

  it("reorders within the bucket and says when the to-do already stands there", async () => {
    const kit = await manageKit({
      todos: [todoOf("a", { manualRank: 0 }), todoOf("b", { manualRank: 1 }), todoOf("c", { manualRank: 2 })],
    });
    expect(await kit.run({ target: "item", action: "move", id: "a", position: "top" })).toEqual({
      ok: false,
      message: "它本来就在「收集箱」的第 1 条 —— 没动",
    });
    expect(await kit.run({ target: "item", action: "move", id: "a", bucket: "doing", position: "top" })).toEqual({
      ok: false,
      message: "换组、改变父任务和排序请分开执行",
    });
    const moved = ok(await kit.run({ target: "item", action: "move", id: "c", beforeId: "a" }));
    expect(moved.changes).toEqual([{ field: "在「收集箱」里", from: "第 3 条", to: "第 1 条(「a」前面)" }]);
    expect(moved.undo).toEqual({
      kind: "order",
      id: "c",
      op: "patch",
      patch: { list: "todo", ranks: [{ id: "a", manualRank: 0 }, { id: "b", manualRank: 1 }, { id: "c", manualRank: 2 }] },
    });
    const bucket = ok(await kit.run({ target: "item", action: "abandon", id: "b" }));
    expect(bucket.changes).toEqual([{ field: "分组", from: "收集箱", to: "已放弃" }]);
  });

  it("edits a subtask list with the old list in the undo", async () => {
    const kit = await manageKit({ todos: [todoOf("t1", { title: "搬家" })] });
    const made = ok(await kit.run({ target: "subtask", action: "create", kind: "todo", id: "t1", title: "打包" }));
    const sub = (made.data as unknown as { id: string }[])[0];
    expect(made.undo).toEqual({ kind: "todo", id: "t1", op: "patch", patch: { subtasks: [] } });
    const toggled = ok(await kit.run({ target: "subtask", action: "update", kind: "todo", id: "t1", childId: sub.id, done: true }));
    expect(toggled.changes).toEqual([{ field: "「打包」", from: "没做完", to: "做完了" }]);
    expect(await kit.run({ target: "subtask", action: "delete", kind: "todo", id: "t1", childId: "nope" })).toEqual({
      ok: false,
      message: "没找到这一步，请重新查询子任务",
    });
    ok(await kit.run({ target: "subtask", action: "delete", kind: "todo", id: "t1", childId: sub.id }));
    expect(useSchedule.getState().todos[0].subtasks ?? []).toEqual([]);
  });

  it("restores a trashed to-do with a trash undo", async () => {
    const kit = await manageKit({ trash: [{ ...todoOf("t9", { title: "旧事" }), deletedAt: "2026-03-01T00:00:00Z" }] });
    expect(await kit.run({ target: "item", action: "update", kind: "todo", id: "t9", note: "x" })).toEqual({
      ok: false,
      message: "请先恢复垃圾箱中的待办再操作",
    });
    const back = ok(await kit.run({ target: "item", action: "restore", kind: "todo", id: "t9" }));
    expect(back.undo).toEqual({ kind: "todo", id: "t9", op: "trash" });
    expect(useSchedule.getState().todos.map((t) => t.id)).toEqual(["t9"]);
  });
});

describe("goal and habit", () => {
  it("changes a habit's cadence unit with the default times and refuses what the goal tool does", async () => {
    const kit = await manageKit();
    const hid = useGoals.getState().addHabit({ title: "喝水", cadence: { per: "day", times: 5 } });
    const weekly = ok(await kit.run({ target: "habit", action: "update", id: hid, cadencePer: "week" }));
    expect(useGoals.getState().habits[0].cadence).toEqual({ per: "week", times: 3 });
    expect(weekly.changes).toEqual([{ field: "频率", from: "每天 5 次", to: "每周 3 次" }]);
    expect(weekly.undo).toEqual({ kind: "habit", id: hid, op: "patch", patch: { cadence: { per: "day", times: 5 } } });
    const cases: [Record<string, unknown>, string][] = [
      [{ action: "update", id: hid, cadenceTimes: 7 }, "每周次数须在 1–6 之间；每天都做请设为每天"],
      [{ action: "update", id: hid }, "没有指定要修改的习惯内容"],
      [{ action: "delete", id: hid }, "新建、删除、恢复和打卡请使用 goal 工具"],
      [{ action: "update", id: "h404", title: "x" }, "没找到那一条目标或习惯"],
      [{ action: "move", id: hid }, "习惯没有手动排序"],
    ];
    for (const [params, message] of cases) expect(await kit.run({ target: "habit", ...params })).toEqual({ ok: false, message });
    expect(kit.saved).toContain("goals");
  });

  it("keeps a goal's first emoji grapheme, refuses archiving, and orders the active goals", async () => {
    const kit = await manageKit();
    const a = useGoals.getState().addGoal({ title: "跑马拉松", targetNote: "跑完" })!;
    const b = useGoals.getState().addGoal({ title: "读十本书", targetNote: "读完" })!;
    const emoji = ok(await kit.run({ target: "goal", action: "update", id: a, emoji: " 👨‍👩‍👧好 " }));
    expect(useGoals.getState().goals.find((g) => g.id === a)!.emoji).toBe("👨‍👩‍👧");
    expect(emoji.changes?.[0]).toMatchObject({ field: "图标", to: "👨‍👩‍👧" });
    expect(await kit.run({ target: "goal", action: "update", id: a, emoji: "  " })).toEqual({
      ok: false,
      message: "没认出要换成哪个 emoji",
    });
    expect((await kit.run({ target: "goal", action: "update", id: a, archived: true })).ok).toBe(false);
    const order = useGoals.getState().goals.map((g) => g.id);
    const last = order.indexOf(a) > order.indexOf(b) ? a : b;
    const moved = ok(await kit.run({ target: "goal", action: "move", id: last, position: "top" }));
    expect(moved.changes?.[0]).toMatchObject({ field: "在「进行中」里", from: "第 2 个", to: expect.stringMatching(/^第 1 个/) });
    expect(moved.undo).toMatchObject({ kind: "order", op: "patch", patch: { list: "goal" } });
  });
});

describe("tag", () => {
  it("deletes a tag carried by four items, noting them, with an undo that gives it back to them", async () => {
    const tagged = ["t1", "t2", "t3"].map((id) => todoOf(id, { tags: ["旅行"] }));
    const kit = await manageKit({ todos: tagged, events: [eventOf("e1", { tags: ["旅行"] })], listTags: ["旅行", "家"] });
    const gone = ok(await kit.run({ target: "tag", action: "delete", name: "旅行" }));
    expect(gone.notes).toEqual([{ tone: "info", text: "4 条都还在,只是不再带这个标签" }]);
    expect((gone.undo!.patch as { owners: unknown[] }).owners).toHaveLength(4);
    expect(useSchedule.getState().todos.every((t) => !(t.tags ?? []).includes("旅行"))).toBe(true);
    expect(kit.saved).toEqual(["planner"]);
  });

  it("creates, renames and refuses bad or taken names", async () => {
    const kit = await manageKit({ listTags: ["家"] });
    const cases: [Record<string, unknown>, string][] = [
      [{ action: "create", name: "家" }, "已经有「家」这个标签了"],
      [{ action: "create", name: "长".repeat(81) }, "标签名应为 1 到 80 个字"],
      [{ action: "update", name: "家", newName: "   " }, "标签名应为 1 到 80 个字"],
      [{ action: "move", name: "家" }, "标签支持查询、新建、改名和删除"],
    ];
    for (const [params, message] of cases) expect(await kit.run({ target: "tag", ...params })).toEqual({ ok: false, message });
    expect(ok(await kit.run({ target: "tag", action: "create", name: "读书" })).undo).toEqual({ kind: "tag", id: "读书", op: "remove" });
    const renamed = ok(await kit.run({ target: "tag", action: "update", name: "读书", newName: "阅读" }));
    expect(renamed.undo).toEqual({ kind: "tag", id: "阅读", op: "patch", patch: { name: "读书" } });
    expect(ok(await kit.run({ target: "tag", action: "query" })).items.map((i) => i.title)).toEqual(["家", "阅读"]);
  });
});
