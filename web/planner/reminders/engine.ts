// The reminder engine: one list of reminder items per local day, decided on a 30 s tick.
// Everything outside (clock, storage, schedule, notifications) comes through `EngineOps`.
import { atDayTime, dayKey, dayjs } from "../dates";
import type {
  EngineOps,
  HoldReason,
  ReminderItem,
  ReminderKind,
  ReminderSyncRecord,
  StepSnapshot,
  TodayEvent,
  TodayTodo,
} from "./types";

export const TICK_MS = 30_000;
export const LATE_MS = 120_000;
export const CARE_STALE_MS = 30 * 60_000;
export const BRIEF_CUTOFF_MIN = 720;
export const CARE_FROM_MIN = 9 * 60;
export const CARE_TO_MIN = 18 * 60;
export const CARRY_DAYS = 3;
export const SIT_MIN_THRESHOLD = 15;
export const MEETING_DEFAULT_MS = 30 * 60_000;
const MIN = 60_000;

export const TITLE_BRIEF = "早安简报";
export const TITLE_REVIEW = "晚间回顾";
export const TITLE_WATER = "喝水,顺便起来走两步";
export const TITLE_SIT = "坐了挺久了,起身活动一下";
export const APP_NAME = "栖禾";

export const NOTE = {
  carried: "已结转到次日",
  createdLate: "创建时已过提醒时间",
  backLate: "放回时已过提醒时间",
  ruleOff: "提醒规则已关闭",
  notNeeded: "已经不用提醒了",
  briefPast: "今天的简报已经过了时候",
  noMakeUp: "过了就不补了",
  pausedSkip: "暂停期间,过了不补",
  quietSkip: "勿扰时段,过了不补",
  meetingMuted: "会议中已静默",
  dismissed: "已收起",
  skipOnce: "这次跳过",
  noMoreToday: "今天不再提醒",
} as const;

const RELEASE_NOTE: Record<HoldReason, string> = {
  meeting: "会议后补发",
  quiet: "勿扰补发",
  paused: "暂停后补发",
  carried: "昨天没送到",
};

const LATE_SUFFIX: Record<string, string> = {
  wake: " · 电脑刚唤醒",
  quiet: " · 勿扰结束后补的",
  meeting: " · 会议结束后补的",
  paused: " · 暂停结束后补的",
  carried: " · 昨天没送到",
};

const SUMMARY_ORDER: HoldReason[] = ["meeting", "quiet", "paused", "carried"];

const isCare = (k: ReminderKind) => k === "care_water" || k === "care_sit";
const isSystem = (k: ReminderKind) => isCare(k) || k === "daily_brief" || k === "daily_review";
const CREATION_NOTES: readonly string[] = [NOTE.createdLate, NOTE.backLate];

export function minuteOfDay(t: number): number {
  const d = new Date(t);
  return d.getHours() * 60 + d.getMinutes();
}

function clockMinutes(clock: string): number {
  const m = /^(\d{1,2}):(\d{2})$/.exec((clock ?? "").trim());
  return m ? Number(m[1]) * 60 + Number(m[2]) : NaN;
}

/** Quiet at t for quiet hours a–b ("HH:mm"); over midnight when a > b; equal times mean none. */
export function inQuietHours(t: number, start: string, end: string): boolean {
  const s = minuteOfDay(t);
  const a = clockMinutes(start);
  const b = clockMinutes(end);
  if (!Number.isFinite(a) || !Number.isFinite(b)) return false;
  return a > b ? s >= a || s < b : a <= s && s < b;
}

export function hhmm(t: number): string {
  return dayjs(t).format("HH:mm");
}

/** The lateness label of a shown item, or "" when it came on time. */
export function lateLabel(item: ReminderItem, now = Date.now()): string {
  const due = item.snoozeUntil ?? item.fireAt;
  const lateness = (item.firedAt ?? now) - due;
  if (item.lateMin === undefined && item.lateReason === undefined && !(item.firedAt !== undefined && lateness > LATE_MS))
    return "";
  const m = item.lateMin ?? Math.round(lateness / MIN);
  const time = m >= 60 ? Math.floor(m / 60) + " 小时" : m + " 分钟";
  const suffix = item.lateReason ? LATE_SUFFIX[item.lateReason] : "";
  return m > 0 ? "已过 " + time + suffix : "补发" + suffix;
}

function snapshotOf(it: ReminderItem): StepSnapshot {
  return {
    state: it.state,
    snoozeUntil: it.snoozeUntil,
    note: it.note,
    snoozeCount: it.snoozeCount,
    lateMin: it.lateMin,
    heldBy: it.heldBy,
    fireAt: it.fireAt,
    at: it.at,
    firedAt: it.firedAt,
    lateReason: it.lateReason,
  };
}

const SNAPSHOT_KEYS = Object.keys(snapshotOf({ id: "", kind: "event", title: "", fireAt: 0, state: "pending" })) as (keyof StepSnapshot)[];

function set<K extends keyof ReminderItem>(it: ReminderItem, key: K, value: ReminderItem[K] | undefined): void {
  if (value === undefined) delete it[key];
  else it[key] = value;
}

function skipItem(it: ReminderItem, note: string): void {
  it.state = "skipped";
  it.note = note;
  delete it.heldBy;
}

/** Meeting spans of one reading of today's events. */
interface Meetings {
  from: readonly TodayEvent[];
  allDay: boolean;
  starts: number[];
  ends: number[];
}

/** One live item with the engine's bookkeeping: its handed-out copy and the last rebuild that made it. */
interface Entry {
  item: ReminderItem;
  copy?: ReminderItem;
  gen: number;
  // The wanted item it was last merged with: merging the same one again leaves it as it is.
  from?: ReminderItem;
  pos: number;
}

/** The entries a tick looks at: pending and snoozed by due time, held ones in list order. */
interface Active {
  due: Entry[];
  next: number;
  held: Entry[];
}

const dueOf = (it: ReminderItem) => (it.state === "pending" ? it.fireAt : it.state === "snoozed" ? it.snoozeUntil : undefined);
const byPos = (a: Entry, b: Entry) => a.pos - b.pos;

const entryOf = (item: ReminderItem): Entry => ({ item, gen: 0, pos: 0 });

/** The wanted items of one reading of the day's events or to-dos. */
interface Templates<S> {
  day: string;
  from: readonly S[];
  // Aligned with `from`; null for a source that wants no item.
  items: (ReminderItem | null)[];
}

export class ReminderEngine {
  private items: ReminderItem[] = [];
  private date = "";
  private timer: ReturnType<typeof setInterval> | undefined;
  private pausedUntil = 0;
  // One meeting answer per tick: the events are read once, not once per item.
  private meetingCache: { t: number; value: boolean } | null = null;
  private meetings: Meetings | null = null;
  // The live items by id and in list order; `list` and `persist` hand out copies, which a change drops.
  private index = new Map<string, Entry>();
  private entries: Entry[] = [];
  private listed: ReminderItem[] | null = null;
  private saved: { day: string; list: ReminderItem[] } | null = null;
  private gen = 0;
  // The wanted item made from each source record of the day, and the last rebuild's order.
  private templates = new WeakMap<object, { day: string; item: ReminderItem | null }>();
  private eventTemplates: Templates<TodayEvent> | null = null;
  private todoTemplates: Templates<TodayTodo> | null = null;
  private lastOrder: { input: Entry[]; sorted: Entry[] } | null = null;
  private active: Active | null = null;
  private touches = 0;

  constructor(private readonly ops: EngineOps) {}

  // ---- lifecycle ----

  start(period = TICK_MS, withTimer = true): void {
    this.rebuild();
    this.carryForward(this.ops.now());
    this.compensate();
    this.tick();
    if (withTimer) {
      this.stop();
      this.timer = setInterval(() => this.tick(), period);
    }
  }

  stop(): void {
    if (this.timer !== undefined) clearInterval(this.timer);
    this.timer = undefined;
  }

  /** A copy of the items; the copies are shared between calls and must not be changed. */
  list(): ReminderItem[] {
    return this.copied().slice();
  }

  private copied(): ReminderItem[] {
    if (this.listed) return this.listed;
    const out = new Array<ReminderItem>(this.entries.length);
    for (let i = 0; i < this.entries.length; i++) {
      const en = this.entries[i];
      out[i] = en.copy ??= { ...en.item };
    }
    return (this.listed = out);
  }

  /** Marks an item as changed. */
  private touch(it: ReminderItem): void {
    const en = this.index.get(it.id);
    if (en && en.item === it) en.copy = undefined;
    this.listed = null;
    this.touches++;
  }

  /** What the tick watches, made again after anything but the tick itself changed states. */
  private watched(): Active {
    if (this.active) return this.active;
    const due: Entry[] = [];
    const held: Entry[] = [];
    for (const en of this.entries) {
      if (en.item.state === "quiet_held") held.push(en);
      else if (dueOf(en.item) !== undefined) due.push(en);
    }
    due.sort((a, b) => dueOf(a.item)! - dueOf(b.item)! || a.pos - b.pos);
    return (this.active = { due, next: 0, held });
  }

  /** Replaces the list with new items (a loaded day, an added item). */
  private setItems(next: ReminderItem[]): void {
    this.setEntries(next.map(entryOf));
    this.index = new Map();
    for (const en of this.entries) this.index.set(en.item.id, en);
  }

  /** Replaces the list by entries that the index already holds (a rebuild's outcome). */
  private setEntries(next: Entry[]): void {
    if (next === this.entries) return;
    this.entries = next;
    this.items = next.map((en, i) => ((en.pos = i), en.item));
    this.listed = null;
    this.active = null;
  }

  // A new array: the last rebuild's sorted list may be the current one.
  private add(it: ReminderItem): void {
    const en = entryOf(it);
    this.setEntries([...this.entries, en]);
    this.index.set(it.id, en);
  }

  private skip(it: ReminderItem, note: string): void {
    skipItem(it, note);
    this.touch(it);
  }

  day(): string {
    return this.date;
  }

  /** Saves the current day list; an unchanged list is not saved again. */
  persist(): void {
    if (!this.date) return;
    const list = this.copied();
    if (this.saved && this.saved.day === this.date && this.saved.list === list) return;
    this.saved = { day: this.date, list };
    this.ops.save(this.date, list);
  }

  // ---- holding ----

  inQuiet(t: number): boolean {
    const q = this.ops.quiet();
    return inQuietHours(t, q.start, q.end);
  }

  held(t: number): boolean {
    return this.inQuiet(t) || t < this.pausedUntil;
  }

  isHeld(t: number): boolean {
    return this.held(t);
  }

  holdReason(t: number): HoldReason {
    return this.inQuiet(t) ? "quiet" : "paused";
  }

  inMeeting(t: number): boolean {
    if (this.meetingCache && this.meetingCache.t === t) return this.meetingCache.value;
    let value = false;
    if (this.ops.quiet().meeting) {
      const m = this.meetingSpans();
      value = m.allDay;
      for (let i = 0; i < m.starts.length && !value; i++) value = m.starts[i] <= t && t < m.ends[i];
    }
    this.meetingCache = { t, value };
    return value;
  }

  // Every occurrence of today counts; one without an end lasts 30 minutes, an all-day one the whole day.
  private meetingSpans(): Meetings {
    const from = this.ops.eventsToday();
    if (this.meetings?.from === from) return this.meetings;
    const m: Meetings = { from, allDay: false, starts: [], ends: [] };
    for (const o of from) {
      if (o.fireAt !== undefined) m.allDay = true;
      else {
        m.starts.push(o.startAt);
        m.ends.push(o.endAt ?? o.startAt + MEETING_DEFAULT_MS);
      }
    }
    return (this.meetings = m);
  }

  pause(minutes: number): void {
    this.pausedUntil = this.ops.now() + minutes * MIN;
  }

  resume(): void {
    this.pausedUntil = 0;
    this.tick();
  }

  pausedUntilAt(): number {
    return this.pausedUntil > this.ops.now() ? this.pausedUntil : 0;
  }

  // ---- day lists ----

  private rollDay(t: number): void {
    const key = dayKey(t);
    if (key === this.date) return;
    const old = this.items;
    const oldDate = this.date;
    const carry = oldDate
      ? old.filter(
          (it) =>
            !isSystem(it.kind) &&
            (it.state === "quiet_held" || it.state === "snoozed" || (it.state === "pending" && it.fireAt <= t)),
        )
      : [];
    this.date = key;
    const loaded = (this.ops.load(key) ?? []).map((it) => ({ ...it }));
    const present = new Set(loaded.map((it) => it.id));
    for (const it of carry) {
      if (!present.has(it.id)) {
        const copy: ReminderItem = { ...it, carried: true };
        if (it.state === "pending") {
          copy.state = "quiet_held";
          copy.heldBy = "carried";
        }
        loaded.push(copy);
      }
      skipItem(it, NOTE.carried);
    }
    this.setItems(loaded);
    if (oldDate && carry.length) this.ops.save(oldDate, old.map((it) => ({ ...it })));
  }

  /** The wanted items of a reading of events or to-dos, made once per source record and day. */
  private templatesOf<S extends object>(last: Templates<S> | null, from: readonly S[], make: (src: S) => ReminderItem | null): Templates<S> {
    const day = this.date;
    if (last && last.from === from && last.day === day) return last;
    const of = (src: S): ReminderItem | null => {
      const hit = this.templates.get(src);
      if (hit && hit.day === day) return hit.item;
      const item = make(src);
      this.templates.set(src, { day, item });
      return item;
    };
    // A new reading that shares its start and end with the last one reads only the stretch between.
    let head = 0;
    let tail = 0;
    if (last && last.day === day) {
      const max = Math.min(last.from.length, from.length);
      while (head < max && last.from[head] === from[head]) head++;
      while (tail < max - head && last.from[last.from.length - 1 - tail] === from[from.length - 1 - tail]) tail++;
    }
    const items = last && last.day === day ? last.items.slice(0, head) : [];
    for (let i = head; i < from.length - tail; i++) items.push(of(from[i]));
    if (tail) for (let i = last!.items.length - tail; i < last!.items.length; i++) items.push(last!.items[i]);
    return { day, from, items };
  }

  /** Calls `visit` with each wanted item in order, with its creation time and late note. */
  private eachWanted(t: number, visit: (item: ReminderItem, createdAt?: number, lateNote?: string) => void): void {
    const day = this.date;
    const care = this.ops.care();
    const d0 = dayjs(t).startOf("day").valueOf();
    const d1 = dayjs(t).startOf("day").add(1, "day").valueOf();
    const events = this.ops.eventsToday();
    this.eventTemplates = this.templatesOf(this.eventTemplates, events, (ev) => {
      if (!(ev.startAt >= d0 && ev.startAt < d1)) return null;
      const it: ReminderItem = {
        id: "ev:" + ev.id + ":" + day,
        kind: "event",
        refId: ev.id,
        title: ev.title,
        fireAt: ev.fireAt ?? ev.startAt - ev.remindBeforeMin * MIN,
        at: ev.startAt,
        state: "pending",
      };
      if (ev.location) it.location = ev.location;
      return it;
    });
    const evs = this.eventTemplates.items;
    for (let i = 0; i < evs.length; i++) {
      const item = evs[i];
      if (!item) continue;
      const back = this.ops.occurrenceBackAt(item.id);
      if (back !== undefined) visit(item, back, NOTE.backLate);
      else visit(item, events[i].createdAt);
    }
    const todos = this.ops.todosToday();
    this.todoTemplates = this.templatesOf(this.todoTemplates, todos, (td) => ({
      id: "td:" + td.id + ":" + day,
      kind: "todo",
      refId: td.id,
      title: td.title,
      fireAt: td.dueAt,
      at: td.dueAt,
      state: "pending",
    }));
    const tds = this.todoTemplates.items;
    for (let i = 0; i < tds.length; i++) visit(tds[i]!, todos[i].createdAt);
    if (care.brief) visit({ id: "brief:" + day, kind: "daily_brief", title: TITLE_BRIEF, fireAt: atDayTime(t, care.briefTime), state: "pending" });
    if (care.review) visit({ id: "review:" + day, kind: "daily_review", title: TITLE_REVIEW, fireAt: atDayTime(t, care.reviewTime), state: "pending" });
    if (care.careEnabled && care.water) {
      const step = Math.max(1, Math.round(care.waterEveryH));
      for (let h = 9; h <= 18; h += step)
        visit({ id: "water:" + day + ":" + h, kind: "care_water", title: TITLE_WATER, fireAt: dayjs(d0).hour(h).valueOf(), state: "pending" });
    }
  }

  rebuild(): void {
    const t = this.ops.now();
    this.meetingCache = null;
    this.rollDay(t);
    const care = this.ops.care();
    const gen = ++this.gen;
    const touches = this.touches;
    const next: Entry[] = [];
    let matched = 0;
    this.eachWanted(t, (w, createdAt, lateNote) => {
      let en = this.index.get(w.id);
      if (!en && w.kind === "care_water" && care.waterScheduleFrom !== undefined && w.fireAt < care.waterScheduleFrom) return;
      if (en) {
        if (en.gen === gen) return;
        en.gen = gen;
        matched++;
        if (en.from === w) return void next.push(en);
      }
      const r = this.merge(w, en?.item, t, createdAt, lateNote);
      if (r !== en?.item) {
        en = { item: r, gen, pos: 0 };
        this.index.set(w.id, en);
      }
      en.from = w;
      next.push(en);
    });
    const waterOn = care.careEnabled && care.water;
    const made = next.length;
    let liveRefs: Set<string | undefined> | undefined;
    if (matched < this.entries.length) {
      for (const en of this.entries) {
        if (en.gen === gen) continue;
        const it = en.item;
        const keep = () => void next.push(en);
        if (it.refId && this.ops.forgotten(it.refId)) {
          this.index.delete(it.id);
          continue;
        }
        if (it.carried && it.state !== "done" && it.state !== "skipped") {
          keep();
          continue;
        }
        if (it.state === "pending") {
          if (it.kind === "care_water" && it.fireAt <= t) {
            if (!waterOn) this.skip(it, NOTE.ruleOff);
            keep();
          } else this.index.delete(it.id);
          continue;
        }
        liveRefs ??= new Set(next.slice(0, made).map((w) => w.item.refId));
        if ((it.state === "snoozed" || it.state === "quiet_held") && it.refId && !liveRefs.has(it.refId)) {
          this.skip(it, NOTE.notNeeded);
          delete it.snoozeUntil;
        }
        keep();
      }
    }
    this.setEntries(this.sortedByFire(next));
    if (this.touches !== touches) this.active = null;
    this.persist();
  }

  // A stable sort by fire time, reusing the last one: the same entries in the same order sort the same
  // way (fire times never change in place), and a few changed in one stretch are put into it.
  private sortedByFire(next: Entry[]): Entry[] {
    const last = this.lastOrder;
    const sorted = last ? patchSorted(last.input, last.sorted, next) : null;
    this.lastOrder = { input: next, sorted: sorted ?? next.slice().sort((a, b) => a.item.fireAt - b.item.fireAt) };
    return this.lastOrder.sorted;
  }

  private merge(fresh: ReminderItem, e: ReminderItem | undefined, t: number, createdAt?: number, lateNote?: string): ReminderItem {
    if (!e) {
      const item = this.ops.adopt({ ...fresh });
      if (item.state === "pending" && createdAt !== undefined && fresh.fireAt < createdAt)
        skipItem(item, lateNote ?? NOTE.createdLate);
      return item;
    }
    const updated = (): ReminderItem => {
      if (e.fireAt === fresh.fireAt && e.title === fresh.title && e.at === fresh.at) return e;
      const u = { ...e, fireAt: fresh.fireAt, title: fresh.title };
      set(u, "at", fresh.at);
      return u;
    };
    if ((e.at ?? e.fireAt) === (fresh.at ?? fresh.fireAt)) return updated();
    if (e.state === "skipped" && e.note !== undefined && CREATION_NOTES.includes(e.note) && fresh.fireAt > t)
      return { ...fresh };
    if (e.state === "done" || e.state === "skipped") return updated();
    if (e.state === "snoozed" && !(e.snoozeUntil !== undefined && e.snoozeUntil <= fresh.fireAt)) return updated();
    if (fresh.fireAt > t) {
      const f = { ...fresh };
      set(f, "snoozeCount", e.snoozeCount);
      return f;
    }
    return updated();
  }

  private carryForward(t: number): void {
    const present = new Set(this.items.map((it) => it.id));
    for (let back = 1; back <= CARRY_DAYS; back++) {
      const key = dayKey(dayjs(t).subtract(back, "day").valueOf());
      const list = this.ops.load(key);
      if (!list) continue;
      let changed = false;
      const old = list.map((it) => ({ ...it }));
      for (const it of old) {
        const open = (it.state === "pending" && it.fireAt <= t) || it.state === "snoozed" || it.state === "quiet_held";
        if (!open || isSystem(it.kind) || present.has(it.id)) continue;
        this.add({ ...it, carried: true });
        present.add(it.id);
        skipItem(it, NOTE.carried);
        changed = true;
      }
      if (changed) this.ops.save(key, old);
    }
  }

  private compensate(): void {
    const t = this.ops.now();
    for (const it of this.items) {
      if (it.state !== "pending" || t - it.fireAt < LATE_MS) continue;
      this.touch(it);
      const late = t - it.fireAt;
      const timed = it.kind === "event" || it.kind === "todo";
      if ((timed || it.kind === "daily_brief") && this.held(t)) {
        it.state = "quiet_held";
        it.heldBy = this.holdReason(t);
      } else if (timed) {
        it.lateReason = "wake";
        this.fire(it, "已过 " + Math.round(late / MIN) + " 分钟", late);
      } else if (it.kind === "daily_brief" && minuteOfDay(t) < BRIEF_CUTOFF_MIN) {
        it.lateReason = "wake";
        this.fire(it, undefined, late);
      } else {
        skipItem(it, it.kind === "daily_brief" ? NOTE.briefPast : NOTE.noMakeUp);
      }
    }
    this.active = null;
    this.persist();
  }

  // ---- the tick ----

  tick(): void {
    const t = this.ops.now();
    this.meetingCache = null;
    if (dayKey(t) !== this.date) this.rebuild();
    const w = this.watched();
    const heldNow = this.held(t);
    const over = w.held.filter((en) => (en.item.heldBy === "meeting" ? !this.inMeeting(t) : !heldNow));
    if (over.length) {
      this.fireHeldSummary(
        over.map((en) => en.item),
        t,
      );
      w.held = w.held.filter((en) => en.item.state === "quiet_held");
    }
    // Due ones in list order, as a walk over the whole list would meet them.
    const dueNow: Entry[] = [];
    while (w.next < w.due.length && dueOf(w.due[w.next].item)! <= t) dueNow.push(w.due[w.next++]);
    dueNow.sort(byPos);
    const nowHeld: Entry[] = [];
    for (const en of dueNow) {
      const it = en.item;
      const due = dueOf(it)!;
      this.touch(it);
      const care = isCare(it.kind);
      const held = heldNow;
      if ((care || it.kind === "daily_review") && held) {
        skipItem(it, this.holdReason(t) === "paused" ? NOTE.pausedSkip : NOTE.quietSkip);
      } else if (it.kind === "daily_brief" && minuteOfDay(t) >= BRIEF_CUTOFF_MIN) {
        skipItem(it, NOTE.briefPast);
      } else if (care && t - due > CARE_STALE_MS) {
        skipItem(it, NOTE.noMakeUp);
      } else if (held) {
        it.state = "quiet_held";
        it.heldBy = this.holdReason(t);
      } else if (care && this.inMeeting(t)) {
        skipItem(it, NOTE.meetingMuted);
      } else if (it.kind === "todo" && this.inMeeting(t)) {
        it.state = "quiet_held";
        it.heldBy = "meeting";
      } else {
        this.fire(it, undefined, t - due);
      }
      if (it.state === "quiet_held") nowHeld.push(en);
    }
    if (nowHeld.length) w.held = w.held.concat(nowHeld).sort(byPos);
    this.maybeSit(t);
    this.persist();
  }

  private fireHeldSummary(list: ReminderItem[], t: number): void {
    const groups = new Map<HoldReason, ReminderItem[]>();
    for (const it of list) {
      this.touch(it);
      const pastBrief = it.kind === "daily_brief" && minuteOfDay(t) >= BRIEF_CUTOFF_MIN;
      if (isCare(it.kind) || it.kind === "daily_review" || pastBrief) {
        skipItem(it, pastBrief ? NOTE.briefPast : NOTE.noMakeUp);
        continue;
      }
      const reason = it.heldBy ?? "quiet";
      if (it.kind === "daily_brief") {
        it.lateReason = reason;
        this.fire(it, undefined, t - (it.snoozeUntil ?? it.fireAt));
        continue;
      }
      const g = groups.get(reason) ?? [];
      g.push(it);
      groups.set(reason, g);
    }
    for (const reason of SUMMARY_ORDER) {
      const g = groups.get(reason);
      if (!g) continue;
      for (const it of g) {
        const late = t - (it.snoozeUntil ?? it.fireAt);
        it.state = "fired";
        it.firedAt = t;
        it.note = RELEASE_NOTE[reason];
        it.lateReason = reason;
        set(it, "lateMin", late > LATE_MS ? Math.round(late / MIN) : undefined);
      }
      this.ops.notify(APP_NAME, heldSummaryText(reason, g, t));
      for (const it of g) this.ops.inApp({ ...it });
    }
  }

  private fire(it: ReminderItem, note?: string, late = 0): void {
    const t = this.ops.now();
    this.touch(it);
    it.state = "fired";
    it.firedAt = t;
    if (note !== undefined) it.note = note;
    set(it, "lateMin", late > LATE_MS ? Math.round(late / MIN) : it.lateMin);
    const label = lateLabel(it, t) || note || "";
    let text = it.title + (label ? "(" + label + ")" : "");
    if (it.kind === "event" && it.location) text += "\n" + it.location;
    const ref = { id: it.id, kind: it.kind };
    if (it.kind === "daily_brief") {
      const brief = this.ops.briefContent();
      this.ops.notify(brief.title, (label ? label + "\n" : "") + brief.body, ref);
    } else if (!isCare(it.kind)) {
      this.ops.notify(it.kind === "event" ? "日程提醒" : it.title, text, ref);
    }
    this.ops.inApp({ ...it });
    if (it.kind === "daily_brief" || it.kind === "daily_review") this.ops.onBrief(it.kind);
  }

  private maybeSit(t: number): void {
    const care = this.ops.care();
    if (!care.careEnabled || !care.sit) return;
    const threshold = Math.max(SIT_MIN_THRESHOLD, care.sitEveryMin);
    const m = minuteOfDay(t);
    if (this.ops.sittingMin() < threshold || m < CARE_FROM_MIN || m > CARE_TO_MIN) return;
    if (this.held(t) || this.inMeeting(t)) return;
    const last = Math.max(-Infinity, ...this.items.filter((it) => it.kind === "care_sit" && it.firedAt !== undefined).map((it) => it.firedAt!));
    if (t - last < threshold * MIN) return;
    const it: ReminderItem = { id: "sit:" + this.date + ":" + Math.floor(t / MIN), kind: "care_sit", title: TITLE_SIT, fireAt: t, state: "pending" };
    this.add(it);
    this.fire(it);
    this.ops.resetSitting();
  }

  // ---- actions ----

  private find(id: string): ReminderItem | undefined {
    return this.index.get(id)?.item;
  }

  /** The live item an action is about to change. */
  private change(id: string): ReminderItem | undefined {
    const it = this.find(id);
    if (it) this.touch(it);
    this.active = null;
    return it;
  }

  item(id: string): ReminderItem | undefined {
    const it = this.find(id);
    return it ? { ...it } : undefined;
  }

  done(id: string): void {
    const it = this.change(id);
    if (!it) return;
    it.state = "done";
    this.persist();
  }

  dismiss(id: string, note: string = NOTE.dismissed): void {
    const it = this.change(id);
    if (!it || it.state === "done") return;
    skipItem(it, note);
    this.persist();
  }

  skipOnce(id: string): void {
    const it = this.change(id);
    if (!it || it.state === "fired" || it.state === "done") return;
    skipItem(it, NOTE.skipOnce);
    this.persist();
  }

  nextSnoozeMinutes(id: string): number {
    const count = (this.find(id)?.snoozeCount ?? 0) + 1;
    return count <= 2 ? 10 : 30;
  }

  snooze(id: string, minutes?: number): number | null {
    const it = this.change(id);
    if (!it || it.state === "done" || it.state === "skipped") return null;
    const m = minutes ?? this.nextSnoozeMinutes(id);
    const now = this.ops.now();
    const until = Math.max(now, it.snoozeUntil ?? it.fireAt) + m * MIN;
    it.snoozeCount = (it.snoozeCount ?? 0) + 1;
    if (isCare(it.kind) && dayKey(until) !== dayKey(now)) {
      skipItem(it, NOTE.noMoreToday);
      this.persist();
      return null;
    }
    it.state = "snoozed";
    it.snoozeUntil = until;
    delete it.lateMin;
    this.persist();
    return m;
  }

  restore(id: string): boolean {
    const it = this.change(id);
    if (!it || (it.state !== "snoozed" && it.state !== "skipped")) return false;
    const t = this.ops.now();
    const shown = it.firedAt !== undefined && it.fireAt <= t;
    if (!restoreAllowed(it, t, this.held(t))) return false;
    it.state = shown ? "fired" : "pending";
    delete it.heldBy;
    delete it.snoozeUntil;
    delete it.note;
    delete it.lateMin;
    if (it.snoozeCount !== undefined) it.snoozeCount = Math.max(0, it.snoozeCount - 1);
    this.persist();
    return true;
  }

  stepSnapshot(id: string): StepSnapshot | null {
    const it = this.find(id);
    return it ? snapshotOf(it) : null;
  }

  revertStep(id: string, before: StepSnapshot, after: StepSnapshot): boolean {
    const it = this.change(id);
    if (!it) return false;
    const now = snapshotOf(it);
    if (!SNAPSHOT_KEYS.every((k) => now[k] === after[k])) return false;
    it.state = before.state;
    set(it, "snoozeUntil", before.snoozeUntil);
    set(it, "note", before.note);
    set(it, "snoozeCount", before.snoozeCount);
    set(it, "lateMin", before.lateMin);
    set(it, "heldBy", before.heldBy);
    this.persist();
    return true;
  }

  // ---- synchronisation ----

  syncRecords(): ReminderSyncRecord[] {
    const out: ReminderSyncRecord[] = [];
    for (const it of this.items) {
      if ((it.kind !== "event" && it.kind !== "todo") || !it.refId) continue;
      const r: ReminderSyncRecord = { id: it.id, kind: it.kind, refId: it.refId };
      if (it.state === "done" || it.state === "skipped" || it.state === "snoozed") {
        r.state = it.state;
        if (it.state === "snoozed" && it.snoozeUntil !== undefined) r.snoozeUntil = it.snoozeUntil;
        if (it.note !== undefined) r.note = it.note;
      }
      out.push(r);
    }
    return out;
  }

  applySynced(records: readonly ReminderSyncRecord[]): number {
    const t = this.ops.now();
    let changed = 0;
    for (const r of records) {
      const it = this.change(r.id);
      if (!it) continue;
      const before = JSON.stringify(it);
      if (r.state === "done") {
        it.state = "done";
        delete it.snoozeUntil;
      } else if (r.state === "skipped") {
        if (it.state !== "done") {
          it.state = "skipped";
          set(it, "note", r.note ?? it.note);
        }
      } else if (r.state === "snoozed") {
        if (it.state !== "done" && it.state !== "skipped" && r.snoozeUntil !== undefined &&
            (it.state !== "snoozed" || it.snoozeUntil !== r.snoozeUntil)) {
          it.state = "snoozed";
          it.snoozeUntil = r.snoozeUntil;
        }
      } else if (it.state === "snoozed" || it.state === "skipped") {
        it.state = it.firedAt !== undefined && it.fireAt <= t ? "fired" : "pending";
        delete it.snoozeUntil;
        delete it.note;
      }
      if (JSON.stringify(it) !== before) changed++;
    }
    if (changed) this.persist();
    return changed;
  }
}

const PATCH_MAX = 64;

/**
 * The stable sort of `input` by fire time from the stable sort `sorted` of `before`, when the two
 * inputs differ only in one stretch of at most a few entries; otherwise null.
 */
function patchSorted(before: Entry[], sorted: Entry[], input: Entry[]): Entry[] | null {
  let head = 0;
  const max = Math.min(before.length, input.length);
  while (head < max && before[head] === input[head]) head++;
  if (head === before.length && head === input.length) return sorted;
  let tail = 0;
  while (tail < max - head && before[before.length - 1 - tail] === input[input.length - 1 - tail]) tail++;
  const gone = before.slice(head, before.length - tail);
  const added = input.slice(head, input.length - tail);
  if (gone.length > PATCH_MAX || added.length > PATCH_MAX) return null;
  // Everything outside the stretch keeps its order; the stretch's entries come out and go back in.
  const goneSet = new Set(gone);
  const out = gone.length ? sorted.filter((en) => !goneSet.has(en)) : sorted.slice();
  const fire = (en: Entry) => en.item.fireAt;
  for (let k = 0; k < added.length; k++) {
    const en = added[k];
    const f = fire(en);
    let lo = 0;
    let hi = out.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (fire(out[mid]) <= f) lo = mid + 1;
      else hi = mid;
    }
    // Among equal fire times the input order holds: step back over those that come later in it.
    const at = head + k;
    while (lo > 0 && fire(out[lo - 1]) === f && input.indexOf(out[lo - 1]) > at) lo--;
    out.splice(lo, 0, en);
  }
  return out;
}

/** Whether a snoozed or skipped item may be restored at t (held: reminders are held at t). */
export function restoreAllowed(it: ReminderItem, t: number, held: boolean): boolean {
  if (it.state !== "snoozed" && it.state !== "skipped") return false;
  if (it.firedAt !== undefined && it.fireAt <= t) return true;
  if (it.kind === "daily_brief" && minuteOfDay(t) >= BRIEF_CUTOFF_MIN) return false;
  if (isCare(it.kind) && t - it.fireAt > CARE_STALE_MS) return false;
  return !(held && (isCare(it.kind) || it.kind === "daily_review") && it.fireAt <= t);
}

/** The plain notification of one group of held items. */
export function heldSummaryText(reason: HoldReason, items: readonly ReminderItem[], t: number): string {
  const n = items.length;
  const heading =
    reason === "carried"
      ? "昨天没送到的 " + n + " 条提醒"
      : { meeting: "会议期间", quiet: "勿扰时段里", paused: "暂停期间" }[reason] + "有 " + n + " 条提醒";
  const lines = items.slice(0, 3).map((it) => {
    const label = lateLabel(it, t);
    return hhmm(it.at ?? it.fireAt) + " " + it.title + (label ? "," + label : "");
  });
  return heading + ":" + lines.join(" · ") + (n > 3 ? " …" : "");
}
