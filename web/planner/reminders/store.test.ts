process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRepo } from "../../data/memoryRepo";
import { ports, recordedToasts, setPlannerPorts, type ToastInput } from "../ports";
import type { ScheduleEvent, Todo } from "../records";
import { createPlannerRegistries } from "../registries";
import { createScheduleStore, type ScheduleStore } from "../scheduleStore";
import { freshPlannerPorts } from "../testing";
import { createWeather } from "../brief/weather";
import type { ReminderPorts } from "./ports";
import { createRemindersStore, PAUSE_KEY, useReminders, reminderStatusLabel, todoIdOf, type RemindersStore } from "./store";
import type { ReminderItem } from "./types";

const L = (s: string) => new Date(s.replace(" ", "T"));
const iso = (s: string) => L(s).toISOString();
const at = (s: string) => vi.setSystemTime(L(s));
let store: RemindersStore;
let schedule: ScheduleStore;
const R = () => store.getState();
const created = [{ at: iso("2026-03-01 09:00"), text: "创建" }];
const ev = (id: string, start: string, over: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id, title: id, startAt: iso(start), remindBeforeMin: 0, repeat: "none", activity: created, ...over,
});
const td = (id: string, due: string, over: Partial<Todo> = {}): Todo => ({
  id, title: id, dueAt: iso(due), priority: "mid", done: false, activity: created, ...over,
});

let repo: MemoryRepo;
let calls: { name: string; args: unknown[] }[];
let handlers: Record<string, (...a: never[]) => void>;
let view: string[];
let focusOnDue = false;
let active = true;

function fakePorts(sink = { calls, handlers }): ReminderPorts {
  const { calls, handlers } = sink;
  const rec = (name: string) => async (...args: unknown[]) => {
    calls.push({ name, args });
  };
  const hold = (name: string) => (cb: (...a: never[]) => void) => {
    handlers[name] = cb;
    return () => delete handlers[name];
  };
  return {
    platform: {
      capabilities: { tray: true, hotkey: true, autostart: true, updater: true, mini: true, localAi: true, nativeReminders: false },
      notify: rec("notify"),
      notifyReminder: rec("notifyReminder"),
      setTrayToday: rec("setTrayToday"),
      setTrayCare: rec("setTrayCare"),
      showMain: rec("showMain"),
      onReminderAction: hold("action"),
      onPauseReminders: hold("pause"),
    },
    onShellTick: hold("tick"),
    onWindowFocus: hold("focus"),
    pageActive: () => active,
    setView: (v) => void view.push(v),
    prefs: () => ({ focusOnDue, nickname: "小禾" }),
    pushBrief: (kind, time) => void calls.push({ name: "pushBrief", args: [kind, time] }),
  };
}

async function boot(seed: { events?: ScheduleEvent[]; todos?: Todo[]; care?: object; kv?: Record<string, unknown> } = {}) {
  await repo.set("events", seed.events ?? []);
  await repo.set("todos", seed.todos ?? []);
  await repo.set("care", { water: false, brief: false, review: false, ...seed.care });
  for (const [k, v] of Object.entries(seed.kv ?? {})) await repo.set(k, v);
  await schedule.getState().hydrate();
  await schedule.getState().settled();
  await store.start();
}

/** A reminder store over this file's fakes, the test's schedule and a forecast of its own. */
function fresh(): RemindersStore {
  const fakes = fakePorts();
  return createRemindersStore({ reminderPorts: () => fakes, schedule, weather: createWeather() });
}

const named = (name: string) => calls.filter((c) => c.name === name).map((c) => c.args);
const item = (id: string) => R().items.find((it) => it.id === id);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
  at("2026-03-04 10:00");
  freshPlannerPorts();
  repo = new MemoryRepo();
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  calls = [];
  handlers = {};
  view = [];
  focusOnDue = false;
  active = true;
  schedule = createScheduleStore(undefined, createPlannerRegistries());
  store = fresh();
});
afterEach(() => {
  store.stop();
  vi.useRealTimers();
});

describe("start", () => {
  it("shows due reminders through the platform and sends the tray's today list once", async () => {
    focusOnDue = true;
    await boot({
      events: [ev("晚会", "2026-03-04 19:00"), ev("站会", "2026-03-04 10:00", { location: "3 楼" }), ev("午饭", "2026-03-04 12:00"), ev("复盘", "2026-03-04 17:00")],
    });
    await store.start();
    expect(named("notifyReminder")).toEqual([[{ id: "ev:站会:2026-03-04", kind: "event", title: "日程提醒", body: "站会\n3 楼", intrusive: true }]]);
    expect(named("showMain")).toHaveLength(1);
    expect(named("setTrayToday")).toEqual([[["10:00 站会", "12:00 午饭", "17:00 复盘"]]]);
    expect(item("ev:站会:2026-03-04")?.state).toBe("fired");
    expect(recordedToasts.at(-1)).toMatchObject({ text: "站会", icon: "bell", ttl: 8000 });
    expect(recordedToasts.at(-1)?.actions?.map((a) => a.label)).toEqual(["完成", "稍后 10 分钟", "打开"]);
    await vi.waitFor(async () => expect(await repo.get("reminders:2026-03-04")).toHaveLength(4));
  });

  it("a schedule change rebuilds the list and the tray; the shell's tick fires what came due", async () => {
    await boot();
    schedule.setState({ events: [ev("新会", "2026-03-04 10:05")] });
    expect(item("ev:新会:2026-03-04")?.state).toBe("pending");
    expect(named("setTrayToday").at(-1)).toEqual([["10:05 新会"]]);
    at("2026-03-04 10:05");
    handlers.tick!();
    expect(item("ev:新会:2026-03-04")?.state).toBe("fired");
  });

  it("the page's own tick shows a to-do held by a meeting without any toast or shell tick", async () => {
    await boot({
      events: [ev("周会", "2026-03-04 09:30", { endAt: new Date(L("2026-03-04 11:00")).toISOString() })],
      todos: [{ id: "t1", title: "回邮件", priority: "mid", done: false, dueAt: new Date(L("2026-03-04 10:00").getTime() + 20_000).toISOString() }],
    });
    expect(item("td:t1:2026-03-04")?.state).toBe("pending");
    vi.advanceTimersByTime(30_000);
    expect(item("td:t1:2026-03-04")).toMatchObject({ state: "quiet_held", heldBy: "meeting" });
  });

  it("a pause toasts its end and survives a restart with the minutes left", async () => {
    at("2026-03-04 14:20");
    await boot();
    handlers.pause!();
    expect(recordedToasts.at(-1)?.text).toBe("提醒已暂停,15:20 恢复");
    expect(R().pausedUntil).toBe(L("2026-03-04 15:20").getTime());
    await vi.waitFor(async () => expect(await repo.get(PAUSE_KEY)).toBe(L("2026-03-04 15:20").getTime()));
    store.stop();
    store = fresh();
    at("2026-03-04 14:50");
    await store.start();
    expect(store.engine()?.pausedUntilAt()).toBe(L("2026-03-04 15:20").getTime());
    expect(R().heldAt(L("2026-03-04 15:19").getTime())).toBe(true);
    R().resume();
    expect(R().pausedUntil).toBe(0);
  });

  it("a water reminder right after a key press only raises the tray count; focus clears it", async () => {
    at("2026-03-04 09:00");
    await boot({ care: { water: true } });
    expect(named("setTrayCare")).toEqual([["喝水,顺便起来走两步", 1]]);
    expect(recordedToasts.at(-1)).toMatchObject({ text: "喝水,顺便起来走两步", ttl: 6000 });
    const toasts = recordedToasts.length;
    at("2026-03-04 11:00");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
    at("2026-03-04 11:00:01");
    handlers.tick!();
    expect(named("setTrayCare").at(-1)).toEqual(["喝水,顺便起来走两步", 2]);
    expect(recordedToasts.length).toBe(toasts);
    handlers.focus!();
    expect(named("setTrayCare").at(-1)).toEqual([null, 0]);
  });
});

describe("toast actions", () => {
  it("done on a to-do completes the live open to-do once and marks the reminder", async () => {
    await boot({ todos: [td("t1", "2026-03-04 10:00"), td("t2", "2026-03-04 10:00", { done: true, doneAt: iso("2026-03-04 09:00") })] });
    handlers.action!("td:t1:2026-03-04" as never, "done" as never);
    expect(schedule.getState().todos.find((t) => t.id === "t1")?.done).toBe(true);
    expect(item("td:t1:2026-03-04")?.state).toBe("done");
    store.handleAction("td:t2:2026-03-04", "done");
    expect(schedule.getState().todos.find((t) => t.id === "t2")?.done).toBe(true);
  });

  it("done on an event marks the occurrence done on its day", async () => {
    await boot({ events: [ev("e1", "2026-03-04 10:00")] });
    store.handleAction("ev:e1:2026-03-04", "done");
    expect(schedule.getState().events[0]?.doneOn).toEqual(["2026-03-04"]);
    store.handleAction("ev:e1:2026-03-04", "done");
    expect(schedule.getState().events[0]?.doneOn).toEqual(["2026-03-04"]);
  });

  it("the snooze button goes 10, 10, 30; a late native action keeps the action time's ten minutes", async () => {
    await boot({ events: [ev("e1", "2026-03-04 10:00"), ev("e2", "2026-03-04 10:00")] });
    const id = "ev:e1:2026-03-04";
    const until: number[] = [];
    for (let i = 0; i < 3; i++) {
      store.handleAction(id, "snooze");
      until.push(item(id)!.snoozeUntil!);
    }
    expect(until.map((t) => new Date(t).toTimeString().slice(0, 5))).toEqual(["10:10", "10:20", "10:50"]);
    const actionTime = Date.now();
    at("2026-03-04 10:04");
    store.handleAction("ev:e2:2026-03-04", "snooze", actionTime);
    expect(item("ev:e2:2026-03-04")?.snoozeUntil).toBe(L("2026-03-04 10:10").getTime());
    // Answered after the ten minutes had passed: at least one minute.
    at("2026-03-04 10:30");
    store.handleAction("ev:e2:2026-03-04", "snooze", actionTime);
    expect(item("ev:e2:2026-03-04")?.snoozeUntil).toBe(L("2026-03-04 10:31").getTime());
  });

  it("postpone on a recurring successor postpones that to-do and dismisses its reminder", async () => {
    const id = "repeat:s1:3";
    await boot({ todos: [td(id, "2026-03-04 10:00")] });
    expect(todoIdOf("td:" + id + ":2026-03-04")).toBe(id);
    store.handleAction("td:" + id + ":2026-03-04", "postpone");
    const moved = schedule.getState().todos.find((t) => t.id === id)!;
    expect(moved.dueAt).toBe(iso("2026-03-05 10:00"));
    expect(moved.postponed?.[0]?.via).toBe("toast");
    expect(item("td:" + id + ":2026-03-04")).toMatchObject({ state: "skipped", note: "已顺延到明天" });
  });

  it.each([
    ["ev:e1:2026-03-04", "today"],
    ["brief:2026-03-04", "reminders"],
    ["td:t1:2026-03-04", "reminders"],
    ["focus:r1", "focus"],
  ])("open %s shows main on %s", async (id, want) => {
    await boot();
    store.handleAction(id, "open");
    expect(named("showMain")).toHaveLength(1);
    expect(view).toEqual([want]);
  });
});

describe("store actions", () => {
  it("snooze toasts its time with an undo that refuses once something changed", async () => {
    await boot({ events: [ev("e1", "2026-03-04 10:00")] });
    const id = "ev:e1:2026-03-04";
    expect(R().snooze(id)).toBe(10);
    const toast = recordedToasts.at(-1)!;
    expect(toast.text).toBe("好,10 分钟后再提醒你");
    expect(toast.onAction!()).toBe(true);
    expect(item(id)?.state).toBe("fired");
    R().snooze(id, 5);
    const second = recordedToasts.at(-1)!;
    R().snooze(id, 5);
    expect(recordedToasts.at(-1)!.text).toBe("好,推到 10:10");
    expect(second.onAction!()).toBe(false);
    expect(recordedToasts.at(-1)!.text).toBe("这条已经不在可撤销的状态了");
  });

  it("skip once toasts that the rule is unchanged; setCare saves and rebuilds", async () => {
    await boot({ events: [ev("e1", "2026-03-04 11:00")] });
    R().skipOnce("ev:e1:2026-03-04");
    expect(recordedToasts.at(-1)?.text).toBe("这一次不提醒了 —— 规则没变");
    expect(item("ev:e1:2026-03-04")?.state).toBe("skipped");
    R().setCare({ water: true });
    expect(R().care.waterScheduleFrom).toBe(Date.now());
    expect(R().items.some((it) => it.kind === "care_water")).toBe(true);
    await vi.waitFor(async () => expect(await repo.get("care")).toMatchObject({ water: true }));
  });

  it("the review toasts its text and postpones everything on request", async () => {
    at("2026-03-04 22:30");
    await boot({ care: { review: true }, todos: [td("t1", "2026-03-04 08:00", { activity: [{ at: iso("2026-03-01 09:00"), text: "创建" }] })] });
    expect(named("pushBrief")).toEqual([["review", "22:30"]]);
    const toast = recordedToasts.find((t) => t.text.startsWith("今天完成"))!;
    expect(toast.text).toBe("今天完成 0/1 项待办。还有 1 条未完成,要顺延到明天吗?");
    expect(toast.actionLabel).toBe("全部顺延");
    toast.onAction!();
    expect(schedule.getState().todos[0]?.dueAt).toBe(iso("2026-03-05 08:00"));
  });
});

describe("sitting counter", () => {
  const sitTitle = "坐了挺久了,起身活动一下";
  const minutes = (n: number, from: string) => {
    const t0 = L(from).getTime();
    for (let i = 1; i <= n; i++) {
      vi.setSystemTime(t0 + i * 60_000);
      handlers.tick!();
    }
  };
  const sitCount = () => named("setTrayCare").filter(([text]) => text === sitTitle).length;

  it("counts minutes of use while the page is active and restarts after five minutes away", async () => {
    await boot({ care: { sit: true, sitEveryMin: 45 } });
    minutes(30, "2026-03-04 10:00");
    active = false;
    minutes(6, "2026-03-04 10:30");
    active = true;
    minutes(44, "2026-03-04 10:36");
    expect(sitCount()).toBe(0);
    minutes(2, "2026-03-04 11:20");
    expect(sitCount()).toBe(1);
  });

  it("a short absence or a sleep-sized gap adds nothing but does not restart", async () => {
    await boot({ care: { sit: true, sitEveryMin: 45 } });
    minutes(20, "2026-03-04 10:00");
    active = false;
    minutes(3, "2026-03-04 10:20");
    active = true;
    minutes(24, "2026-03-04 10:23");
    expect(sitCount()).toBe(0);
    minutes(1, "2026-03-04 10:47");
    expect(sitCount()).toBe(1);
    minutes(20, "2026-03-04 10:48");
    at("2026-03-04 13:00"); // the computer slept: no minutes for the gap
    handlers.tick!();
    minutes(24, "2026-03-04 13:00");
    expect(sitCount()).toBe(1);
    minutes(1, "2026-03-04 13:24");
    expect(sitCount()).toBe(2);
  });
});

describe("dismissing by item", () => {
  it("dismisses the open reminders of one item with the note", async () => {
    await boot({ events: [ev("e1", "2026-03-04 11:00"), ev("e2", "2026-03-04 11:00")] });
    store.dismissFor("e1", "已经完成了");
    expect(item("ev:e1:2026-03-04")).toMatchObject({ state: "skipped", note: "已经完成了" });
    expect(item("ev:e2:2026-03-04")?.state).toBe("pending");
  });
});

describe("stores built by the factory", () => {
  async function own(title: string, start: string) {
    const repo = new MemoryRepo();
    await repo.set("events", [ev(title, start)]);
    await repo.set("todos", []);
    await repo.set("care", { water: false, brief: false, review: false });
    const toasts: ToastInput[] = [];
    const planner = { ...ports(), getRepo: async () => repo, pushToast: (t: ToastInput) => toasts.push(t) };
    const schedule = createScheduleStore(() => planner, createPlannerRegistries());
    await schedule.getState().hydrate();
    const sink = { calls: [] as typeof calls, handlers: {} as typeof handlers };
    const fakes = fakePorts(sink);
    const reminders = createRemindersStore({ ports: () => planner, reminderPorts: () => fakes, schedule, weather: createWeather(() => planner) });
    await reminders.start();
    return { repo, toasts, schedule, sink, reminders, get: () => reminders.getState() };
  }

  it("keep their engines, lists, pause, listeners and writes apart from each other and from the page's store", async () => {
    const a = await own("甲会", "2026-03-04 10:00");
    const b = await own("乙会", "2026-03-04 10:05");
    expect(a.get().items.map((it) => it.id)).toEqual(["ev:甲会:2026-03-04"]);
    expect(b.get().items.map((it) => it.id)).toEqual(["ev:乙会:2026-03-04"]);
    expect(a.toasts.map((t) => t.text)).toEqual(["甲会"]);
    expect(b.toasts).toEqual([]);

    a.get().pause(30);
    expect(a.get().heldAt(L("2026-03-04 10:10").getTime())).toBe(true);
    expect(b.get().heldAt(L("2026-03-04 10:10").getTime())).toBe(false);
    expect(b.get().pausedUntil).toBe(0);
    a.reminders.handleAction("ev:甲会:2026-03-04", "done");
    expect(a.schedule.getState().events[0].doneOn).toEqual(["2026-03-04"]);
    await a.reminders.flush();
    await b.reminders.flush();
    expect(await a.repo.get(PAUSE_KEY)).toBe(L("2026-03-04 10:30").getTime());
    expect(await b.repo.get(PAUSE_KEY)).toBeNull();
    expect(await a.repo.get("reminders:2026-03-04")).toMatchObject([{ id: "ev:甲会:2026-03-04", state: "done" }]);
    expect(await b.repo.get("reminders:2026-03-04")).toMatchObject([{ id: "ev:乙会:2026-03-04", state: "pending" }]);

    // Stopping one leaves the other's tick and listeners running.
    a.reminders.stop();
    expect(Object.keys(a.sink.handlers)).toEqual([]);
    expect(Object.keys(b.sink.handlers).sort()).toEqual(["action", "focus", "pause", "tick"]);
    at("2026-03-04 10:05");
    vi.advanceTimersByTime(30_000);
    expect(b.get().items[0].state).toBe("fired");
    expect(b.toasts.map((t) => t.text)).toEqual(["乙会"]);

    expect(store.engine()).toBeNull();
    expect(store.getState().items).toEqual([]);
    expect(useReminders.engine()).toBeNull();
    expect(useReminders.getState()).toMatchObject({ items: [], pausedUntil: 0, hydrated: false });
    expect(recordedToasts).toEqual([]);
  });
});

describe("status labels", () => {
  const base: ReminderItem = { id: "x", kind: "event", title: "t", fireAt: L("2026-03-04 10:00").getTime(), state: "pending" };
  it.each([
    [{ state: "done" }, "已勾掉", "success"],
    [{ state: "snoozed", snoozeUntil: L("2026-03-04 10:40").getTime() }, "10:40 再响", "warning"],
    [{ state: "skipped" }, "已跳过", "faint"],
    [{ state: "skipped", note: "这次跳过" }, "这次跳过", "faint"],
    [{ state: "quiet_held", heldBy: "meeting" }, "会议期间先压住", "slot"],
    [{ state: "quiet_held", heldBy: "carried" }, "昨天没送到,等补发", "slot"],
    [{ state: "quiet_held", heldBy: "quiet", kind: "daily_brief" }, "勿扰期间先压住(午后就不补了)", "slot"],
    [{ state: "pending", fireAt: L("2026-03-04 11:00").getTime() }, "还没到", "secondary"],
    [{ state: "pending" }, "还没响,等补发", "warning"],
    [{ state: "fired", firedAt: L("2026-03-04 10:00").getTime() }, "没理", "line-strong"],
    [{ state: "fired", firedAt: L("2026-03-04 10:30").getTime() }, "已过 30 分钟", "warning"],
  ] as [Partial<ReminderItem>, string, string][])("%o", (over, text, colour) => {
    expect(reminderStatusLabel({ ...base, ...over }, L("2026-03-04 10:30").getTime())).toEqual({ text, colour });
  });
});
