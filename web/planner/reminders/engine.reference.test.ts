// The engine's day rebuild against a plain reference rebuild over a generated plan: the same
// items in the same order after every change, and the lists it hands out match its own state.
process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { atDayTime, dayKey, dayjs } from "../dates";
import type { ScheduleEvent, Todo } from "../records";
import { occurrencesOn } from "../recurrence";
import { todayEventOf, todayTodoOf } from "./dayPlan";
import { ReminderEngine } from "./engine";
import { createDayReader } from "./dayPlan";
import { CARE_DEFAULTS, type CareRules, type EngineOps, type ReminderItem } from "./types";

const MIN = 60_000;
const DAY = new Date(2026, 2, 4).getTime();

/** A small deterministic generator, so a failure can be replayed. */
function rng(seed: number) {
  let s = seed >>> 0;
  const next = () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
  return { next, int: (n: number) => Math.floor(next() * n), pick: <T,>(xs: readonly T[]) => xs[Math.floor(next() * xs.length)] };
}

const created = (t: number) => [{ at: new Date(t).toISOString(), text: "创建" }];

function genEvent(r: ReturnType<typeof rng>, i: number, version = 0): ScheduleEvent {
  const kind = r.int(6);
  const start = DAY + (r.int(2) ? 0 : -1) * 86_400_000 * (kind === 4 ? 1 : 0) + r.int(96) * 15 * MIN;
  const ev: ScheduleEvent = {
    id: "e" + i,
    title: "事" + i + "v" + version,
    startAt: new Date(kind === 2 ? dayjs(start).startOf("day").valueOf() : start).toISOString(),
    remindBeforeMin: r.pick([0, 5, 15, 60]),
    repeat: kind === 1 ? "daily" : kind === 3 ? "weekly" : "none",
    activity: created(DAY + r.int(24 * 60) * MIN - 12 * 3600_000),
  };
  if (kind === 2) ev.allDay = true;
  if (kind === 4) ev.endAt = new Date(start + r.int(30) * 60 * MIN).toISOString();
  if (kind === 0 && r.int(2)) ev.endAt = new Date(start + r.int(8) * 15 * MIN).toISOString();
  if (r.int(5) === 0) ev.location = "楼" + r.int(9);
  if (kind === 1 && r.int(6) === 0) ev.skippedOn = [dayKey(DAY)];
  return ev;
}

function genTodo(r: ReturnType<typeof rng>, i: number, version = 0): Todo {
  const td: Todo = { id: "t" + i, title: "待办" + i + "v" + version, priority: "mid", done: r.int(8) === 0, activity: created(DAY + r.int(20 * 60) * MIN) };
  const k = r.int(5);
  if (k > 0) td.dueAt = new Date(DAY + (k === 4 ? 86_400_000 : 0) + r.int(96) * 15 * MIN).toISOString();
  if (k === 3) td.allDay = true;
  return td;
}

const CREATION_NOTES = ["创建时已过提醒时间", "放回时已过提醒时间"];

/** The rebuild rules applied plainly to the previous list (same day, no day change). */
function referenceRebuild(prev: ReminderItem[], events: ScheduleEvent[], todos: Todo[], care: CareRules, t: number, forgotten: Set<string>): ReminderItem[] {
  const day = dayKey(t);
  const d0 = dayjs(t).startOf("day").valueOf();
  const d1 = d0 + 86_400_000;
  const wanted: { item: ReminderItem; createdAt?: number }[] = [];
  for (const o of occurrencesOn(events, t)) {
    const ev = todayEventOf(o, d0, care.todoRemindTime);
    if (!(ev.startAt >= d0 && ev.startAt < d1)) continue;
    const item: ReminderItem = { id: "ev:" + ev.id + ":" + day, kind: "event", refId: ev.id, title: ev.title, fireAt: ev.fireAt ?? ev.startAt - ev.remindBeforeMin * MIN, at: ev.startAt, state: "pending" };
    if (ev.location) item.location = ev.location;
    wanted.push({ item, createdAt: ev.createdAt });
  }
  for (const td of todos) {
    const x = todayTodoOf(td, d0, d1, care.todoRemindTime);
    if (x) wanted.push({ item: { id: "td:" + x.id + ":" + day, kind: "todo", refId: x.id, title: x.title, fireAt: x.dueAt, at: x.dueAt, state: "pending" }, createdAt: x.createdAt });
  }
  if (care.careEnabled && care.water)
    for (let h = 9; h <= 18; h += Math.max(1, Math.round(care.waterEveryH)))
      wanted.push({ item: { id: "water:" + day + ":" + h, kind: "care_water", title: "喝水,顺便起来走两步", fireAt: dayjs(d0).hour(h).valueOf(), state: "pending" } });
  const byId = new Map(prev.map((it) => [it.id, it]));
  const made = new Set<string>();
  const next: ReminderItem[] = [];
  for (const { item: w, createdAt } of wanted) {
    const e = byId.get(w.id);
    if (!e && w.kind === "care_water" && care.waterScheduleFrom !== undefined && w.fireAt < care.waterScheduleFrom) continue;
    if (made.has(w.id)) continue;
    made.add(w.id);
    if (!e) {
      const item = { ...w };
      if (createdAt !== undefined && w.fireAt < createdAt) Object.assign(item, { state: "skipped", note: CREATION_NOTES[0] });
      next.push(item);
      continue;
    }
    const upd = () => {
      const u: ReminderItem = { ...e, fireAt: w.fireAt, title: w.title };
      if (w.at === undefined) delete u.at;
      else u.at = w.at;
      return u;
    };
    if ((e.at ?? e.fireAt) === (w.at ?? w.fireAt)) next.push(upd());
    else if (e.state === "skipped" && CREATION_NOTES.includes(e.note ?? "") && w.fireAt > t) next.push({ ...w });
    else if (e.state === "done" || e.state === "skipped") next.push(upd());
    else if (e.state === "snoozed" && !(e.snoozeUntil !== undefined && e.snoozeUntil <= w.fireAt)) next.push(upd());
    else if (w.fireAt > t) next.push(e.snoozeCount === undefined ? { ...w } : { ...w, snoozeCount: e.snoozeCount });
    else next.push(upd());
  }
  const liveRefs = new Set(wanted.map((w) => w.item.refId).filter(Boolean));
  const waterOn = care.careEnabled && care.water;
  for (const old of prev) {
    if (made.has(old.id) || (old.refId && forgotten.has(old.refId))) continue;
    const it = { ...old };
    if (it.carried && it.state !== "done" && it.state !== "skipped") next.push(it);
    else if (it.state === "pending") {
      if (it.kind === "care_water" && it.fireAt <= t) {
        if (!waterOn) Object.assign(it, { state: "skipped", note: "提醒规则已关闭" }), delete it.heldBy;
        next.push(it);
      }
    } else {
      if ((it.state === "snoozed" || it.state === "quiet_held") && it.refId && !liveRefs.has(it.refId)) {
        Object.assign(it, { state: "skipped", note: "已经不用提醒了" });
        delete it.heldBy;
        delete it.snoozeUntil;
      }
      next.push(it);
    }
  }
  return next.sort((a, b) => a.fireAt - b.fireAt);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("day rebuild against the plain reference", () => {
  it.each([1, 2, 3, 4, 5, 6])("generated plan, seed %i", (seed) => {
    const r = rng(seed);
    let t = DAY + 6 * 3600_000 + r.int(120) * MIN;
    vi.setSystemTime(t);
    let events = Array.from({ length: 120 }, (_, i) => genEvent(r, i));
    let todos = Array.from({ length: 120 }, (_, i) => genTodo(r, i));
    let care: CareRules = { ...CARE_DEFAULTS, brief: false, review: false, quietStart: "23:30", quietEnd: "06:00", waterEveryH: 2 };
    const forgotten = new Set<string>();
    const reader = createDayReader();
    const saved = new Map<string, ReminderItem[]>();
    const ops: EngineOps = {
      now: () => t,
      notify: () => {},
      inApp: () => {},
      quiet: () => ({ start: care.quietStart, end: care.quietEnd, meeting: care.meeting }),
      eventsToday: () => reader.eventsOn(events, t, care.todoRemindTime),
      todosToday: () => reader.todosOn(todos, t, care.todoRemindTime),
      care: () => care,
      briefContent: () => ({ title: "", body: "" }),
      sittingMin: () => 0,
      resetSitting: () => {},
      onBrief: () => {},
      load: (d) => saved.get(d),
      save: (d, items) => void saved.set(d, items),
      adopt: (it) => it,
      forgotten: (id) => forgotten.has(id),
      occurrenceBackAt: () => undefined,
    };
    const engine = new ReminderEngine(ops);
    engine.start(30_000, false);
    // The handed-out list is the live state, and the stored list is that same list.
    const coherent = () => {
      expect(engine.list()).toEqual(structuredClone(engine["items"]));
      expect(saved.get(dayKey(t))).toEqual(engine.list());
    };
    coherent();
    let version = 0;
    for (let step = 0; step < 60; step++) {
      const what = r.int(6);
      if (what <= 1) {
        version++;
        // Sometimes one record, sometimes many: a small change is put into the last order.
        const rate = r.int(2) ? 10 : 400;
        events = events.map((ev, i) => (r.int(rate) === 0 ? genEvent(r, i, version) : ev));
        todos = todos.map((td, i) => (r.int(rate) === 0 ? genTodo(r, i, version) : td));
        if (r.int(3) === 0) events = [...events, genEvent(r, events.length + 1000, version)];
        if (r.int(3) === 0) {
          const gone = r.int(todos.length);
          forgotten.add(todos[gone].id);
          todos = todos.filter((_, i) => i !== gone);
        }
        if (r.int(4) === 0) care = { ...care, water: !care.water, waterScheduleFrom: t };
        const before = engine.list();
        engine.rebuild();
        expect(engine.list()).toEqual(referenceRebuild(before, events, todos, care, t, forgotten));
      } else if (what <= 3) {
        t = Math.min(t + r.int(40) * MIN, DAY + 86_400_000 - MIN);
        vi.setSystemTime(t);
        engine.tick();
      } else {
        const items = engine.list();
        if (!items.length) continue;
        const id = r.pick(items).id;
        const act = r.int(5);
        if (act === 0) engine.snooze(id);
        else if (act === 1) engine.skipOnce(id);
        else if (act === 2) engine.done(id);
        else if (act === 3) engine.restore(id);
        else engine.applySynced([{ id, kind: "event", refId: "x", state: r.pick(["done", "skipped", "pending", "snoozed"] as const), snoozeUntil: t + 5 * MIN }]);
      }
      coherent();
    }
  });

  it.each([11, 12, 13])("the day reader gives what a plain read of each day gives, seed %i", (seed) => {
    const r = rng(seed);
    const t = DAY + 10 * 3600_000;
    const tomorrow = t + 86_400_000;
    const reader = createDayReader();
    let events = Array.from({ length: 200 }, (_, i) => genEvent(r, i));
    let todos = Array.from({ length: 100 }, (_, i) => genTodo(r, i));
    for (let step = 0; step < 40; step++) {
      const i = r.int(events.length);
      const what = r.int(4);
      if (what === 0) events = events.map((ev, k) => (k === i ? genEvent(r, k, step + 1) : ev));
      else if (what === 1) events = events.filter((_, k) => k !== i);
      else if (what === 2) events = [...events.slice(0, i), genEvent(r, 5000 + step, step), ...events.slice(i)];
      else todos = todos.map((td, k) => (k === i % todos.length ? genTodo(r, k, step + 1) : td));
      expect(reader.eventsOn(events, t, "09:00")).toEqual(occurrencesOn(events, t).map((o) => todayEventOf(o, DAY, "09:00")));
      expect(reader.eventsTomorrow(events, t, "09:00")).toEqual(occurrencesOn(events, tomorrow));
      const d1 = DAY + 86_400_000;
      expect(reader.todosOn(todos, t, "09:00")).toEqual(todos.map((td) => todayTodoOf(td, DAY, d1, "09:00")).filter((x) => x));
    }
  });

  it("an unchanged plan rebuilds to the same list without saving it again", () => {
    vi.setSystemTime(DAY + 8 * 3600_000);
    const r = rng(9);
    const events = Array.from({ length: 50 }, (_, i) => genEvent(r, i));
    const reader = createDayReader();
    const saves: string[] = [];
    const care = { ...CARE_DEFAULTS };
    const engine = new ReminderEngine({
      now: () => Date.now(),
      notify: () => {},
      inApp: () => {},
      quiet: () => ({ start: care.quietStart, end: care.quietEnd, meeting: care.meeting }),
      eventsToday: () => reader.eventsOn(events, Date.now(), care.todoRemindTime),
      todosToday: () => [],
      care: () => care,
      briefContent: () => ({ title: "", body: "" }),
      sittingMin: () => 0,
      resetSitting: () => {},
      onBrief: () => {},
      load: () => undefined,
      save: (d) => void saves.push(d),
      adopt: (it) => it,
      forgotten: () => false,
      occurrenceBackAt: () => undefined,
    });
    engine.rebuild();
    const first = engine.list();
    engine.rebuild();
    expect(engine.list()).toEqual(first);
    expect(saves).toEqual([dayKey(DAY)]);
    expect(first.some((it) => it.kind === "care_water" && it.fireAt === atDayTime(DAY, "09:00"))).toBe(true);
  });
});
