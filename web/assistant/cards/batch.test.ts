process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import type { ToolCard } from "../chat/types";
import { batchHeadline, batchUndo, splitBatch, type BatchEntry } from "./batch";
import { timeZoneHint } from "./timeZone";
import { finalDraft, formOf, summaryRows } from "./draftForm";
import { headline, isDerivedNote, undoLabel } from "./labels";

const entry = (id: string, tool: Partial<ToolCard>): BatchEntry => ({ id, tool: { status: "done", name: "item", turnId: "t", ...tool } });
const createdTodo = (id: string, over: Partial<ToolCard> = {}) =>
  entry(id, { display: { kind: "todo", action: "create", title: id, undo: { kind: "todo", id, op: "remove" } }, ...over });

describe("batch card", () => {
  it.each([
    { name: "five live creates", undone: [] as string[], button: "全部撤销", closing: undefined },
    { name: "two of five already undone", undone: ["a", "b"], button: "撤销其余 3 条", closing: undefined },
    { name: "all undone", undone: ["a", "b", "c", "d", "e"], button: undefined, closing: "已全部撤销" },
  ])("$name", ({ undone, button, closing }) => {
    const items = ["a", "b", "c", "d", "e"].map((id) => createdTodo(id, undone.includes(id) ? { undone: true } : {}));
    expect(batchUndo(items)).toEqual({ ...(button ? { button } : {}), ...(closing ? { closing } : {}) });
    expect(batchHeadline(items).text).toBe("已创建 5 条待办");
  });

  it("closes with partial results and the items that never had an undo", () => {
    const items = [
      createdTodo("a", { undone: true }),
      createdTodo("b", { undone: true, undoneAs: { reverted: "some" } }),
      entry("c", { display: { kind: "todo", action: "update", title: "c", undoable: false } }),
    ];
    expect(batchUndo(items).closing).toBe("已撤销 1 条 · 1 条只撤销了一部分 · 另 1 条撤不回来,要改只能自己来");
    expect(batchHeadline(items).text).toBe("已处理 3 条待办");
  });

  it("counts failures, rejections and running calls in its headline", () => {
    const rejected = entry("p", { status: "protocol", args: { action: "create" } });
    expect(batchHeadline([createdTodo("a"), rejected, { ...rejected, id: "p2" }]).text).toBe(
      "同一次调用试了 2 次,都没被接受 · 已创建 1 条待办",
    );
    expect(batchHeadline([createdTodo("a"), entry("r", { status: "running", batchTotal: 3 })])).toEqual({
      text: "正在处理 3 条…",
      counter: "1 / 3",
    });
  });

  it("draws finished queries alone and hides the ones nobody asked to see", () => {
    const query = (id: string, asked?: boolean) => entry(id, { display: { kind: "todo", action: "query", ...(asked === undefined ? {} : { asked }) } });
    const split = splitBatch([query("q1", false), query("q2", true), query("q3"), createdTodo("a")]);
    expect(split.alone.map((e) => e.id)).toEqual(["q2"]);
    expect(split.items.map((e) => e.id)).toEqual(["a"]);
    expect(splitBatch([query("q3")]).alone.map((e) => e.id)).toEqual(["q3"]);
  });
});

describe("time-zone hint", () => {
  it.each([
    [{ dueAt: "2026-09-05T15:00:00+09:00" }, "原文按 UTC+9:9月5日 15:00"],
    [{ startAt: "2026-09-05T07:30:00-05:30" }, "原文按 UTC−5:30:9月5日 07:30"],
    [{ dueAt: "2026-09-05T15:00:00+08:00" }, null],
    [{ startAt: "2026-09-05T15:00:00+09:00", allDay: true }, null],
    [{ startAt: "2026-09-05T15:00:00" }, null],
  ])("%j → %s", (args, hint) => expect(timeZoneHint(args)).toBe(hint));
});

describe("card texts", () => {
  it.each([
    [{ kind: "todo", action: "create" }, undefined, "已创建待办"],
    [{ kind: "todo", action: "create" }, "slot", "已排时间"],
    [{ kind: "event", action: "create", unchanged: true }, undefined, "日程已存在"],
    [{ kind: "goal", action: "update", unchanged: true }, undefined, "目标没有改动"],
    [{ kind: "event", action: "delete", declined: true }, undefined, "未采纳"],
  ] as const)("headline %j (%s)", (card, tool, text) => expect(headline(card as never, tool)).toBe(text));

  it.each([
    [undefined, false, "撤销"],
    [undefined, true, "已撤销"],
    [{ reverted: "some" as const }, true, "撤销了一部分"],
    [{ reverted: "none" as const, because: "gone" as const }, true, "没有撤销 · 已经不在了"],
    [{ reverted: "none" as const, because: "edited" as const }, true, "没有撤销 · 你后来改过"],
  ])("undo label %j", (as, undone, text) => expect(undoLabel(undone, as)).toBe(text));

  it.each([
    ["共 3 条", 3, true],
    ["共 3 条", 2, false],
    ["共 2 段", 2, true],
    ["找到 1 条", 1, true],
    ["暂无", 0, true],
    ["暂无", 1, false],
  ] as const)("derived note %s with %i items", (note, n, derived) => expect(isDerivedNote(note, n)).toBe(derived));
});

describe("confirmation card drafts", () => {
  it("confirms an event with the form's date, default time and trimmed place, the ambiguity cleared", () => {
    const draft = { kind: "event" as const, title: "吃饭", ambiguous: ["startAt"] };
    const form = { ...formOf(draft), title: "  和小林吃饭 ", date: "2026-03-06", location: "  " };
    expect(finalDraft(draft, form)).toEqual({
      kind: "event",
      title: "和小林吃饭",
      startAt: "2026-03-06T12:00:00.000Z",
      remindBeforeMin: 15,
      repeat: "none",
    });
  });

  it("confirms a to-do at 21:00 when only a date is given, and keeps the old title for a blank one", () => {
    const draft = { kind: "todo" as const, title: "交房租" };
    expect(finalDraft(draft, { ...formOf(draft), title: " ", date: "2026-03-06", priority: "high" })).toEqual({
      kind: "todo",
      title: "交房租",
      dueAt: "2026-03-06T13:00:00.000Z",
      priority: "high",
    });
  });

  it("reads a pending to-do and an event in its summary rows", () => {
    expect(summaryRows({ kind: "todo", title: "交房租", dueAt: "2026-03-06T13:00:00.000Z" })).toEqual([
      ["标题", "交房租"],
      ["截止", "3月6日(周五)21:00 前"],
      ["优先级", "中"],
    ]);
    expect(summaryRows({ kind: "event", title: "复诊", startAt: "2026-03-06T01:00:00.000Z", endAt: "2026-03-06T02:00:00.000Z", remindBeforeMin: 0 })).toEqual([
      ["标题", "复诊"],
      ["时间", "3月6日(周五)09:00–10:00"],
      ["提醒", "准时"],
      ["重复", "不重复"],
    ]);
  });
});
