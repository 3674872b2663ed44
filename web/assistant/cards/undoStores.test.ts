process.env.TZ = "Asia/Shanghai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRepo } from "../../data/memoryRepo";
import { writeQueue } from "../../data/repo";
import { useApp } from "../../data/prefs";
import { useFocus } from "../../focus/focusStore";
import type { FocusRecord } from "../../focus/focusRules";
import { useReminders } from "../../planner/reminders/store";
import { useSchedule } from "../../planner/scheduleStore";
import { useGoals } from "../../planner/goalsStore";
import type { ToastInput } from "../../ui/toasts";
import type { ChatMessage, ChatSession } from "../chat/types";
import { createMemoryStore } from "../memory/memoryStore";
import { createSnapshotCache } from "../memory/snapshots";
import { withUndoExpectation } from "./expect";
import { createUndoExecutor, originOf } from "./undo";

const NOW = Date.parse("2026-03-04T10:00:00+08:00");
let toasts: ToastInput[];
const memory = createMemoryStore({ getRepo: async () => new MemoryRepo(), writeQueue });
const stores = {
  schedule: () => useSchedule.getState(),
  goals: () => useGoals.getState(),
  memory: () => memory.getState(),
  prefs: () => useApp.getState() as unknown as Record<string, unknown> & { setPrefs(p: Record<string, unknown>): void },
  care: () => useReminders.getState() as never,
  focus: () => useFocus.getState(),
};
const executor = () => createUndoExecutor({ ...stores, snapshots: createSnapshotCache(), toast: (t) => toasts.push(t), now: () => NOW });
const lastToast = () => toasts[toasts.length - 1]?.text;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  toasts = [];
});

describe("settings, care and focus undo", () => {
  it("puts a setting back, or leaves it when the user set it again since", () => {
    useApp.setState({ replyLang: "en" } as never);
    const receipt = () => withUndoExpectation({ kind: "settings", action: "update", undo: { kind: "settings", id: "replyLang", op: "patch", patch: { replyLang: "zh" } } }, stores).undo!;
    expect(executor().runUndoDetailed(receipt())).toEqual({ reverted: "all" });
    expect((useApp.getState() as unknown as { replyLang: string }).replyLang).toBe("zh");
    useApp.setState({ replyLang: "en" } as never);
    const d = receipt();
    useApp.setState({ replyLang: "auto" } as never);
    expect(executor().runUndoDetailed(d)).toMatchObject({ reverted: "none", because: "edited" });
    expect((useApp.getState() as unknown as { replyLang: string }).replyLang).toBe("auto");
  });

  it.each([
    { name: "a pause end in the past resumes", until: NOW - 60_000, paused: 0 },
    { name: "a future one pauses for what is left", until: NOW + 30 * 60_000, paused: NOW + 30 * 60_000 },
  ])("care: $name", ({ until, paused }) => {
    useReminders.setState({ pausedUntil: NOW + 90 * 60_000 } as never);
    expect(executor().runUndoDetailed({ kind: "care", id: "pause", op: "patch", patch: { pausedUntil: until } })).toEqual({ reverted: "all" });
    expect(useReminders.getState().pausedUntil).toBe(paused);
  });

  it("a deleted focus record comes back once", () => {
    const record = { id: "f1", startAt: NOW - 25 * 60_000, endAt: NOW, minutes: 25 } as unknown as FocusRecord;
    useFocus.setState({ records: [] } as never);
    const run = executor();
    expect(run.runUndoDetailed({ kind: "focus", id: "f1", op: "recreate", patch: { record } })).toEqual({ reverted: "all" });
    expect(useFocus.getState().records.map((r) => r.id)).toEqual(["f1"]);
    expect(lastToast()).toBe("已撤销,那一段专注记录放回来了");
    expect(executor().runUndoDetailed({ kind: "focus", id: "f1", op: "recreate", patch: { record } })).toBe(false);
    expect(lastToast()).toBe("那一条已经回来了,没有重复放回");
  });

  it("an abandoned session is not recorded again while a newer one runs", () => {
    useFocus.setState({ active: { mode: "stopwatch", startAt: NOW - 60_000 } } as never);
    const d = { kind: "focus", id: "abandon:1", op: "recreate", patch: { active: { mode: "pomodoro", startAt: NOW - 20 * 60_000 }, at: NOW - 60_000 } };
    expect(executor().runUndoDetailed(d)).toBe(false);
    expect(lastToast()).toBe("已经开始了新的一段专注 —— 那一段记不回去了(两段不能并存)");
  });
});

describe("originOf", () => {
  const msg = (id: string, role: "user" | "assistant", over: Partial<ChatMessage> = {}): ChatMessage => ({ id, role, text: "", ...over });
  const tool = (id: string) => msg(id, "assistant", { private: true, tool: { status: "done", name: "item", turnId: "t" } });
  it.each([
    { name: "a private turn", user: { private: true }, origin: { private: true, sessionId: "s1", sessionTitle: "对话" } },
    { name: "a normal turn whose tool cards are kept local", user: {}, origin: {} },
  ])("$name", ({ user, origin }) => {
    const session: ChatSession = { id: "s1", title: "对话", messages: [msg("u1", "user", user), tool("t1"), msg("u2", "user", { private: true })] };
    expect(originOf(session, session.messages[1])).toEqual(origin);
  });
});

describe("tag undo", () => {
  const tagPorts = (fail?: string) => ({
    remove: (name: string) => {
      if (fail) throw new Error(fail);
      removed.push(name);
    },
    rename: (from: string, to: string) => (renamed.push([from, to]), to),
    restore: (_name: string, owners: unknown[]) => owners.length,
  });
  let removed: string[] = [];
  let renamed: [string, string][] = [];
  beforeEach(() => {
    removed = [];
    renamed = [];
  });
  const run = (fail?: string) => createUndoExecutor({ ...stores, snapshots: createSnapshotCache(), toast: (t) => toasts.push(t), tags: tagPorts(fail) });

  it.each([
    { d: { kind: "tag", id: "出差", op: "remove" }, toast: "已撤销,标签「出差」去掉了" },
    { d: { kind: "tag", id: "远行", op: "patch", patch: { name: "出差" } }, toast: "已撤销,标签改回原来的名字" },
    { d: { kind: "tag", id: "出差", op: "restore", patch: { owners: [{ kind: "todo", id: "a" }, { kind: "event", id: "b" }] } }, toast: "已撤销,标签「出差」挂回 2 条了" },
    { d: { kind: "tag", id: "出差", op: "restore", patch: { owners: [] } }, toast: "已撤销,标签「出差」放回来了" },
  ])("$toast", ({ d, toast }) => {
    expect(run().runUndoDetailed(d)).toEqual({ reverted: "all" });
    expect(lastToast()).toBe(toast);
  });

  it("a tag operation that throws is refused with its message and may be tried again", () => {
    const d = { kind: "tag", id: "出差", op: "remove" };
    expect(run("没有这个标签。").runUndoDetailed(d)).toBe(false);
    expect(lastToast()).toBe("这条撤不了:没有这个标签。");
  });
});
