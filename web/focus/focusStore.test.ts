import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshFocusPorts } from "./testing";
import { MemoryRepo, recordedToasts, setFocusPorts } from "./ports";
import {
  autoNextDecision,
  focusChainCount,
  FOCUS_SHORT_TEXT,
  startFocusTicker,
  stopRunningFocus,
  createFocusStore,
  type FocusStore,
  type FocusRecord,
  type FocusSession,
} from "./focusStore";
import { createFocusMiniRunner } from "./focusMiniBridge";

const MIN = 60_000;
const T0 = Date.UTC(2026, 11, 21, 1, 0, 0); // 09:00 in Asia/Shanghai
let clock = T0;
let visible = true;
let repo: MemoryRepo;
let toastCalls: (string | number)[][];
const openTodos = new Map<string, string>();

let store: FocusStore;
const s = () => store.getState();
const settle = () => new Promise((r) => setTimeout(r, 0));

/** Ticks once a second from the current clock up to `to` (inclusive); stops when a tick ends the session. */
function tickTo(to: number, step = 1000) {
  while (clock < to) {
    clock = Math.min(to, clock + step);
    const r = s().tick(clock, visible);
    if (r) return r;
  }
  return null;
}

async function boot(stored: Record<string, unknown> = {}) {
  await settle(); // writes still queued by the previous case
  freshFocusPorts();
  store = createFocusStore();
  repo = new MemoryRepo();
  for (const [k, v] of Object.entries(stored)) repo.rows.set(k, JSON.stringify(v));
  setFocusPorts({
    getRepo: async () => repo,
    now: () => clock,
    pageVisible: () => visible,
    openTodoTitle: (id) => openTodos.get(id) ?? null,
  });
  toastCalls = [];
  s().setToastPort({
    scheduleFocusDoneToast: (at) => toastCalls.push(["schedule", at - T0]),
    cancelFocusDoneToast: () => toastCalls.push(["cancel"]),
  });
  await s().hydrate();
}

const texts = () => recordedToasts.map((t) => t.text);
const stored = async (key: string) => repo.get(key);

beforeEach(async () => {
  clock = T0;
  visible = true;
  openTodos.clear();
  await boot();
});

afterEach(() => vi.useRealTimers());

describe("ending a session", () => {
  const cases: {
    name: string;
    run: () => unknown;
    recorded: boolean;
    endedBy?: string;
    end?: number;
    pausedMs?: number;
    breakAt?: number | null;
  }[] = [
    {
      name: "a stop after 59 s records nothing",
      run: () => {
        s().start({ mode: "pomodoro" }, T0);
        s().stop(T0 + 59_000);
      },
      recorded: false,
    },
    {
      name: "a stop while paused ends at the pause",
      run: () => {
        s().start({ mode: "stopwatch" }, T0);
        s().pause(T0 + 10 * MIN);
        s().stop(T0 + 15 * MIN);
      },
      recorded: true,
      endedBy: "stopped",
      end: 10 * MIN,
      pausedMs: 0,
    },
    {
      name: "a 25-minute pomodoro with a 3-minute pause is done at 28 minutes",
      run: () => {
        s().start({ mode: "pomodoro", plannedMin: 25 }, T0);
        tickTo(T0 + 10 * MIN);
        s().pause(clock);
        tickTo(T0 + 13 * MIN);
        s().resume(clock);
        tickTo(T0 + 40 * MIN);
      },
      recorded: true,
      endedBy: "done",
      end: 28 * MIN,
      pausedMs: 3 * MIN,
      breakAt: 28 * MIN,
    },
    {
      name: "visible: a tick 11 s late is sleep at the previous tick",
      run: () => {
        s().start({ mode: "stopwatch" }, T0);
        tickTo(T0 + 2 * MIN);
        clock += 11_000;
        s().tick(clock, true);
      },
      recorded: true,
      endedBy: "sleep",
      end: 2 * MIN,
    },
    {
      name: "hidden: 11 s is fine, 151 s is sleep",
      run: () => {
        visible = false;
        s().start({ mode: "stopwatch" }, T0);
        tickTo(T0 + 2 * MIN);
        clock += 11_000;
        expect(s().tick(clock, false)).toBeNull();
        const last = clock;
        clock += 151_000;
        s().tick(clock, false);
        expect(s().records[0]?.endAt).toBe(new Date(last).toISOString());
      },
      recorded: true,
      endedBy: "sleep",
      end: 2 * MIN + 11_000,
    },
    {
      name: "a planned end passed during sleep is sleep, not done",
      run: () => {
        s().start({ mode: "pomodoro", plannedMin: 25 }, T0);
        tickTo(T0 + 24 * MIN);
        clock = T0 + 30 * MIN;
        s().tick(clock, true);
      },
      recorded: true,
      endedBy: "sleep",
      end: 24 * MIN,
      breakAt: null,
    },
  ];

  it.each(cases)("$name", async (c) => {
    c.run();
    await settle();
    expect(s().active).toBeNull();
    expect(await stored("focusActive")).toBeNull();
    if (!c.recorded) {
      expect(s().records).toEqual([]);
      expect(texts()).toContain(FOCUS_SHORT_TEXT);
      return;
    }
    const r = s().records[0];
    expect(r.endedBy).toBe(c.endedBy);
    expect(Date.parse(r.endAt) - T0).toBe(c.end);
    if (c.pausedMs !== undefined) expect(r.pausedMs).toBe(c.pausedMs);
    expect(await stored("focusRecords")).toEqual(s().records);
    if (c.breakAt !== undefined) expect(s().breakAt === null ? null : s().breakAt! - T0).toBe(c.breakAt);
  });

  it("schedules the toast at start and on resume, and cancels on pause and at the end", () => {
    s().start({ mode: "pomodoro", plannedMin: 25 }, T0);
    tickTo(T0 + 10 * MIN);
    s().pause(clock);
    tickTo(T0 + 13 * MIN);
    s().resume(clock);
    tickTo(T0 + 30 * MIN);
    expect(toastCalls).toEqual([["schedule", 25 * MIN], ["cancel"], ["schedule", 28 * MIN], ["cancel"]]);
  });

  it("calls the end hook after cancelling, with the record and the session", () => {
    const order: string[] = [];
    s().setToastPort({ scheduleFocusDoneToast: () => {}, cancelFocusDoneToast: () => order.push("cancel") });
    s().setEndHook((record, session) => order.push("hook " + record.endedBy + " " + session.mode));
    s().start({ mode: "stopwatch" }, T0);
    s().stop(T0 + 5 * MIN);
    expect(order).toEqual(["cancel", "hook stopped stopwatch"]);
  });

  it("a stopwatch or a stopped pomodoro starts no break", () => {
    s().start({ mode: "pomodoro" }, T0);
    s().stop(T0 + 5 * MIN);
    s().start({ mode: "stopwatch" }, T0 + 6 * MIN);
    s().stop(T0 + 10 * MIN);
    expect(s().breakAt).toBeNull();
  });

  it("the quit request stops a running session", () => {
    s().start({ mode: "stopwatch" }, T0);
    clock = T0 + 3 * MIN;
    expect(stopRunningFocus(store)).toMatchObject({ recorded: true });
    expect(stopRunningFocus(store)).toBeNull();
  });
});

describe("breaks and auto-next", () => {
  it("the fourth pomodoro of a chain earns a long break, the others short", () => {
    const long: boolean[] = [];
    for (let i = 0; i < 5; i++) {
      s().start({ mode: "pomodoro", plannedMin: 1 }, clock);
      tickTo(clock + MIN);
      long.push(s().breakLong);
      clock += 2 * MIN;
      s().skipBreak({ silent: true });
    }
    expect(long).toEqual([false, false, false, true, false]);
    expect(focusChainCount(s().records, clock)).toBe(5);
    // A gap of 15 minutes ends the chain.
    expect(focusChainCount(s().records, clock + 16 * MIN)).toBe(0);
  });

  const plan = { plannedMin: 20, todoId: "t1" };
  const cases = [
    { name: "off", on: false, plan, chain: 0, late: 0, long: false, text: "休息好了" },
    { name: "no plan", on: true, plan: null, chain: 0, late: 0, long: false, text: "休息好了 —— 这一个等你亲手开" },
    { name: "too late", on: true, plan, chain: 0, late: 150_001, long: false, text: "休息好了 —— 休息早就结束了,这一个等你亲手开" },
    { name: "long break", on: true, plan, chain: 0, late: 0, long: true, text: "休息好了 —— 新的一轮,这一个等你亲手开" },
    { name: "three in a row", on: true, plan, chain: 3, late: 0, long: false, text: "休息好了 —— 已经连着自动开了 3 个,这一个等你亲手开" },
    { name: "go", on: true, plan, chain: 2, late: 150_000, long: false, text: "自动开始了下一个番茄" },
  ];

  it.each(cases)("break end: $name", async (c) => {
    openTodos.set("t1", "写周报");
    s().setAutoNextCheck(() => c.on);
    const length = (c.long ? 15 : 5) * MIN;
    store.setState({ breakAt: T0, breakLong: c.long, breakPlan: c.plan, autoChain: c.chain });
    clock = T0 + length + c.late;
    s().tick(clock, true);
    expect(s().breakAt).toBeNull();
    expect(texts().at(-1)).toBe(c.text);
    if (c.text === "自动开始了下一个番茄") {
      expect(s().active).toMatchObject({ plannedMs: 20 * MIN, todoId: "t1", byUser: false, startAt: clock });
      expect(s().autoChain).toBe(c.chain + 1);
    } else {
      expect(s().active).toBeNull();
      expect(recordedToasts.at(-1)?.holdMs).toBe(25 * MIN);
    }
    expect(autoNextDecision(c.on, c.plan, c.chain, c.late, c.long).go).toBe(c.text === "自动开始了下一个番茄");
  });

  it("auto-next drops a to-do that is done or gone, and a start by the user resets the chain", () => {
    s().setAutoNextCheck(() => true);
    store.setState({ breakAt: T0, breakLong: false, breakPlan: { plannedMin: 25, todoId: "gone" }, autoChain: 1 });
    clock = T0 + 5 * MIN;
    s().tick(clock, true);
    expect(s().active?.todoId).toBeUndefined();
    expect(s().autoChain).toBe(2);
    s().abandon(clock, { silent: true });
    s().start({ mode: "pomodoro" }, clock);
    expect(s().autoChain).toBe(0);
  });

  it("starting during a break ends the break; a skipped break comes back unless something newer runs", async () => {
    store.setState({ breakAt: T0, breakLong: false, breakPlan: { plannedMin: 25 } });
    const br = s().skipBreak()!;
    expect(s().breakAt).toBeNull();
    expect(s().restoreBreak(br)).toBe("restored");
    expect(s().restoreBreak(br)).toBe("restored");
    expect(s().breakAt).toBe(T0);
    s().start({ mode: "pomodoro" }, T0 + MIN);
    expect(s().breakAt).toBeNull();
    expect(s().restoreBreak(br)).toBe("busy");
    await settle();
    expect(await stored("focusBreakAt")).toBeNull();
  });
});

describe("hydration", () => {
  const session = (over: Partial<FocusSession>) => ({
    startAt: T0 - 20 * MIN,
    lastTick: T0 - 5 * MIN,
    mode: "pomodoro",
    plannedMs: 25 * MIN,
    byUser: true,
    ...over,
  });

  it.each([
    { name: "with lastTick: lost at it", active: session({}), end: -5 * MIN },
    { name: "paused earlier: lost at the pause", active: session({ pausedAt: T0 - 10 * MIN, pausedMs: 0 }), end: -10 * MIN },
  ])("a stored running session $name", async (c) => {
    await boot({ focusActive: c.active });
    await settle();
    expect(s().records[0]).toMatchObject({ endedBy: "lost" });
    expect(Date.parse(s().records[0].endAt) - T0).toBe(c.end);
    expect(await stored("focusActive")).toBeNull();
  });

  it("a stored session without lastTick is dropped with a warning", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await boot({ focusActive: { startAt: T0 - 20 * MIN, mode: "pomodoro" } });
    expect(s().records).toEqual([]);
    expect(warn).toHaveBeenCalledWith("[focus] 上次那段没有 lastTick,不写 lost 记录(不编结束时刻)");
    expect(await stored("focusActive")).toBeNull();
    warn.mockRestore();
  });

  it("keeps a break with time left and clears one that ran out", async () => {
    await boot({ focusBreakAt: T0 - 2 * MIN, focusBreakLong: true });
    expect(s()).toMatchObject({ breakAt: T0 - 2 * MIN, breakLong: true });
    await boot({ focusBreakAt: T0 - 6 * MIN, focusBreakLong: "yes" });
    await settle();
    expect(s()).toMatchObject({ breakAt: null, breakLong: false });
    expect(await stored("focusBreakAt")).toBeNull();
  });

  it("a failed read leaves the store read-only", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    store = createFocusStore();
    repo.failReads = true;
    await s().hydrate();
    expect(s().hydrated).toBe(false);
    repo.failReads = false;
    s().start({ mode: "stopwatch" }, T0);
    await settle();
    expect(repo.log).toEqual([]);
    expect(warn).toHaveBeenCalledWith("[focus] 还没读完就想写,已拦下");
    warn.mockRestore();
  });

  it("record ids skip ids already stored", async () => {
    const seed = T0 % 100_000;
    const taken: FocusRecord = { id: "f" + (seed + 1), startAt: "2026-12-20T01:00:00.000Z", endAt: "2026-12-20T01:30:00.000Z", endedBy: "done", mode: "pomodoro", pausedMs: 0 };
    await boot({ focusRecords: [taken] });
    s().start({ mode: "stopwatch" }, T0);
    s().stop(T0 + 2 * MIN);
    expect(s().records.map((r) => r.id)).toEqual(["f" + (seed + 2), taken.id]);
  });

  it("writes the four keys in their order and a flush writes all of them", async () => {
    repo.log.length = 0;
    await s().flush();
    expect(repo.log.map(([k]) => k)).toEqual(["focusRecords", "focusActive", "focusBreakLong", "focusBreakAt"]);
  });
});

describe("abandon, remove and their undos", () => {
  it("an abandon's undo records the session as stopped at the abandon, or says busy", () => {
    s().start({ mode: "pomodoro" }, T0);
    s().abandon(T0 + 5 * MIN);
    expect(s().records).toEqual([]);
    const undo = recordedToasts.at(-1)!.actions![0];
    expect(undo.label).toBe("撤销");
    expect(undo.onAction()).toBe("recorded");
    expect(s().records[0]).toMatchObject({ endedBy: "stopped", endAt: new Date(T0 + 5 * MIN).toISOString() });

    s().start({ mode: "pomodoro" }, T0 + 6 * MIN);
    s().abandon(T0 + 8 * MIN);
    const undo2 = recordedToasts.at(-1)!.actions![0];
    s().start({ mode: "pomodoro" }, T0 + 9 * MIN);
    expect(undo2.onAction()).toBe("busy");
    expect(texts().at(-1)).toBe("已经开始了新的一段专注 —— 那一段记不回去了(两段不能并存)");
  });

  it("restoring a removed record whose id exists does nothing", () => {
    s().start({ mode: "stopwatch" }, T0);
    s().stop(T0 + 2 * MIN);
    const r = s().remove(s().records[0].id)!;
    expect(s().restoreRecord(r)).toBe(true);
    expect(s().restoreRecord(r)).toBe(false);
    expect(s().records).toHaveLength(1);
  });
});

describe("the focus window's stop and undo-stop", () => {
  const cases = [
    { name: "pomodoro recorded as stopped", mode: "pomodoro" as const, ran: 5 * MIN, busy: false, text: "已撤销,那一段按提前结束记回去了" },
    { name: "stopwatch recorded", mode: "stopwatch" as const, ran: 5 * MIN, busy: false, text: "已撤销,那一段记回去了" },
    { name: "too short", mode: "pomodoro" as const, ran: 30_000, busy: false, text: FOCUS_SHORT_TEXT },
    { name: "a newer session runs", mode: "pomodoro" as const, ran: 5 * MIN, busy: true, text: "已经开始了新的一段专注 —— 那一段记不回去了(两段不能并存)" },
  ];

  it.each(cases)("$name", (c) => {
    const run = createFocusMiniRunner(store);
    s().start({ mode: c.mode }, T0);
    clock = T0 + c.ran;
    expect(run("stop")).toEqual({ text: "这一段没记 —— 刚才的时间不算进统计", undo: true });
    expect(s().active).toBeNull();
    clock += 3000;
    if (c.busy) run("start");
    expect(run("undo-stop")).toEqual({ text: c.text, undo: false });
    if (c.text.startsWith("已撤销")) {
      expect(s().records[0]).toMatchObject({ endedBy: "stopped", endAt: new Date(T0 + c.ran).toISOString() });
    }
    expect(run("undo-stop")).toBeNull();
  });

  it("a stop in a break skips it and undo brings it back", () => {
    const run = createFocusMiniRunner(store);
    store.setState({ breakAt: T0, breakLong: false, breakPlan: { plannedMin: 30, todoId: "t9" } });
    expect(run("stop")).toEqual({ text: "已放弃休息", undo: true });
    expect(run("undo-stop")).toBeNull();
    expect(s().breakAt).toBe(T0);
    // "start" in a break takes the plan's length; the to-do only when still open.
    run("start");
    expect(s().active).toMatchObject({ plannedMs: 30 * MIN, byUser: true });
    expect(s().active?.todoId).toBeUndefined();
    expect(run("stop")?.undo).toBe(true);
    expect(run("stop")).toBeUndefined();
  });
});

it("the ticker ticks every second and a new one replaces the old", () => {
  vi.useFakeTimers();
  const tick = vi.spyOn(s(), "tick");
  store.setState({ tick });
  const stopA = startFocusTicker(1000, store);
  const stopB = startFocusTicker(1000, store);
  vi.advanceTimersByTime(3000);
  expect(tick).toHaveBeenCalledTimes(3);
  stopA();
  vi.advanceTimersByTime(1000);
  expect(tick).toHaveBeenCalledTimes(4);
  stopB();
  vi.advanceTimersByTime(1000);
  expect(tick).toHaveBeenCalledTimes(4);
});
