// Every store that writes through a queue is flushed before an export and at quit: a write still
// waiting in any queue holds the flush (and so the quit answer) back until it has landed.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { fakeFile } from "./attachments/testing";
import { setBlobStore } from "./attachments/getBlobStore";
import { MemoryBlobStore } from "./attachments/memoryBlobStore";
import { useAttachments } from "./attachments/store";
import { useChat, useMemory } from "./assistant/stores";
import { LocalStorageRepo } from "./data/localStorageRepo";
import { logToolFailure, telemetry } from "./data/telemetry";
import { useApp } from "./data/prefs";
import { useFocus } from "./focus/focusStore";
import { useGoals } from "./planner/goalsStore";
import { useReminders } from "./planner/reminders";
import { useSchedule } from "./planner/scheduleStore";
import { createDesktopPlatform } from "./shell/desktopPlatform";
import { fakeShell } from "./shell/fakeShell";
import { INTERNALS_NAME } from "./shell/internals";
import { useNav } from "./shell/navigation";
import { connectAll, loadAll, storeFlushes, wireAll } from "./shell/subsystem";
import { flushAllStores, subsystemsFor } from "./subsystems";

/**
 * Holds the page repository's writes of chosen keys until they are let through. The page runs
 * without the shell, so its repository is the local-storage one.
 */
const repo = {
  held: null as ((key: string) => boolean) | null,
  release: () => {},
  opened: Promise.resolve(),
  waiting: new Set<string>(),
  /** Every key written, in order. */
  log: [] as [string][],
  hold(match: (key: string) => boolean): void {
    this.held = match;
    this.opened = new Promise((r) => (this.release = r));
  },
  letThrough(): void {
    this.held = null;
    this.waiting.clear();
    this.release();
  },
  async pass(keys: string[]): Promise<void> {
    const match = this.held;
    if (match && keys.some(match)) {
      for (const k of keys) this.waiting.add(k);
      await this.opened;
    }
    for (const k of keys) this.log.push([k]);
  },
};

function gatePageRepo(): void {
  const { set, setMany } = LocalStorageRepo.prototype;
  vi.spyOn(LocalStorageRepo.prototype, "set").mockImplementation(async function (this: LocalStorageRepo, k, v) {
    await repo.pass([k]);
    return set.call(this, k, v);
  });
  vi.spyOn(LocalStorageRepo.prototype, "setMany").mockImplementation(async function (this: LocalStorageRepo, entries) {
    await repo.pass(entries.map(([k]) => k));
    return setMany.call(this, entries);
  });
}

const settle = () => new Promise((r) => setTimeout(r, 0));

async function until(cond: () => boolean): Promise<void> {
  while (!cond()) await settle();
}

beforeAll(async () => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  gatePageRepo();
  setBlobStore(new MemoryBlobStore());
  const main = await subsystemsFor("main");
  connectAll(main, "main");
  await loadAll(main, "main");
  useSchedule.getState().addDraft({ kind: "todo", title: "有附件的" });
  await settle();
});

afterAll(() => {
  vi.restoreAllMocks();
});

const owner = () => ({ kind: "todo" as const, id: useSchedule.getState().todos[0].id });

// Each store, a key it writes and a change that queues a write of it.
const CASES: [string, string, () => unknown][] = [
  ["preferences", "prefs", () => useApp.getState().setPrefs({ nickname: "小禾" })],
  ["schedule", "todos", () => useSchedule.getState().addDraft({ kind: "todo", title: "买牛奶" })],
  ["goals and habits", "goals", () => useGoals.getState().addGoal({ title: "读完一本书", targetNote: "年底前" })],
  ["focus", "focusActive", () => useFocus.getState().start({ mode: "stopwatch" })],
  ["reminder rules", "care", () => useReminders.getState().setCare({ water: false })],
  ["attachments", "attachments", () => useAttachments.getState().add(owner(), fakeFile("a.txt", 3))],
  ["chat sessions", "sessions", () => useChat.getState().newSession({ title: "周报" })],
  ["memory facts", "memories", () => useMemory.getState().add("喜欢喝乌龙茶")],
  ["tool failures", "toolFailures", () => logToolFailure("item", "TypeError", "bad args")],
];

describe("flushing every store", () => {
  it.each(CASES)("a queued %s write holds the flush back until it lands", async (_name, key, change) => {
    await settle();
    repo.hold((k) => k === key);
    void change();
    await until(() => repo.waiting.has(key));
    let flushed = false;
    const flush = flushAllStores().then((failed) => {
      flushed = true;
      return failed;
    });
    for (let i = 0; i < 5; i++) await settle();
    expect(flushed).toBe(false);
    const before = repo.log.length;
    repo.letThrough();
    expect(await flush).toEqual([]);
    expect(repo.log.slice(before).some(([k]) => k === key)).toBe(true);
  });

  it("the quit answer waits for the flush of every store", async () => {
    const shell = fakeShell("main");
    (globalThis as Record<string, unknown>)[INTERNALS_NAME] = shell;
    const off = wireAll(await subsystemsFor("main"), { platform: createDesktopPlatform(shell), gateVisible: () => false });
    repo.hold((k) => k === "care");
    useReminders.getState().setCare({ water: true });
    await until(() => repo.waiting.has("care"));
    shell.deliver("nysk://quit-requested");
    for (let i = 0; i < 5; i++) await settle();
    expect(shell.emitted.some((e) => e.event === "nysk://quit-ready")).toBe(false);
    repo.letThrough();
    await until(() => shell.emitted.some((e) => e.event === "nysk://quit-ready"));
    off();
    delete (globalThis as Record<string, unknown>)[INTERNALS_NAME];
  });

  it("each store's flush is listed once", async () => {
    const keys = storeFlushes(await subsystemsFor("main")).map((f) => f.key);
    expect(new Set(keys).size).toBe(keys.length);
    expect([...keys].sort()).toEqual([
      "app",
      "attachments",
      "chat",
      "focus",
      "goals",
      "memory",
      "reminders",
      "schedule",
      "toolFailures",
    ]);
  });
});

describe("telemetry joined by the application root", () => {
  const events = () => tracked.mock.calls.map(([name, props]) => [name, props] as const);
  const tracked = vi.fn();

  it("the planner, the reminders and view switches report through the page's telemetry", async () => {
    const spy = vi.spyOn(telemetry, "track").mockImplementation(tracked);
    useSchedule.getState().addDraft({ kind: "todo", title: "交周报" }, { kind: "mini", at: new Date().toISOString() });
    useSchedule.getState().addDraft({ kind: "event", title: "开会" });
    useReminders.getState().opened("r1");
    useNav.getState().setView("focus");
    useSchedule.getState().toggleTodo(useSchedule.getState().todos[0].id);
    await until(() => events().filter(([n]) => n === "perf_ui").length === 2);
    expect(events()).toEqual(
      expect.arrayContaining([
        ["schedule_created", { kind: "todo", from: "mini" }],
        ["schedule_created", { kind: "event", from: "ui" }],
        ["reminder_interacted", expect.objectContaining({ action: "open" })],
        ["perf_ui", { kind: "view", ms: expect.any(Number) }],
        ["perf_ui", { kind: "todo_toggle", ms: expect.any(Number) }],
      ]),
    );
    spy.mockRestore();
  });
});
