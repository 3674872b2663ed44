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

function skip(it: ReminderItem, note: string): void {
  it.state = "skipped";
  it.note = note;
  delete it.heldBy;
}

interface Wanted {
  item: ReminderItem;
  createdAt?: number;
  lateNote?: string;
}

export class ReminderEngine {
  private items: ReminderItem[] = [];
  private date = "";
  private timer: ReturnType<typeof setInterval> | undefined;
  private pausedUntil = 0;
  // One meeting answer per tick: the events are read once, not once per item.
  private meetingCache: { t: number; value: boolean } | null = null;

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

  list(): ReminderItem[] {
    return this.items.map((it) => ({ ...it }));
  }

  day(): string {
    return this.date;
  }

  persist(): void {
    if (this.date) this.ops.save(this.date, this.list());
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
    const value = this.ops.quiet().meeting && this.ops.eventsToday().some((o) => meetingCovers(o, t));
    this.meetingCache = { t, value };
    return value;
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
    this.items = (this.ops.load(key) ?? []).map((it) => ({ ...it }));
    const present = new Set(this.items.map((it) => it.id));
    for (const it of carry) {
      if (!present.has(it.id)) {
        const copy: ReminderItem = { ...it, carried: true };
        if (it.state === "pending") {
          copy.state = "quiet_held";
          copy.heldBy = "carried";
        }
        this.items.push(copy);
      }
      skip(it, NOTE.carried);
    }
    if (oldDate && carry.length) this.ops.save(oldDate, old.map((it) => ({ ...it })));
  }

  private wanted(t: number): Wanted[] {
    const day = this.date;
    const care = this.ops.care();
    const out: Wanted[] = [];
    const d0 = dayjs(t).startOf("day").valueOf();
    const d1 = dayjs(t).startOf("day").add(1, "day").valueOf();
    for (const ev of this.ops.eventsToday()) {
      if (!(ev.startAt >= d0 && ev.startAt < d1)) continue;
      const id = "ev:" + ev.id + ":" + day;
      const back = this.ops.occurrenceBackAt(id);
      const item: ReminderItem = {
        id,
        kind: "event",
        refId: ev.id,
        title: ev.title,
        fireAt: ev.fireAt ?? ev.startAt - ev.remindBeforeMin * MIN,
        at: ev.startAt,
        state: "pending",
      };
      if (ev.location) item.location = ev.location;
      out.push(
        back !== undefined ? { item, createdAt: back, lateNote: NOTE.backLate } : { item, createdAt: ev.createdAt },
      );
    }
    for (const td of this.ops.todosToday()) {
      out.push({
        item: { id: "td:" + td.id + ":" + day, kind: "todo", refId: td.id, title: td.title, fireAt: td.dueAt, at: td.dueAt, state: "pending" },
        createdAt: td.createdAt,
      });
    }
    if (care.brief)
      out.push({ item: { id: "brief:" + day, kind: "daily_brief", title: TITLE_BRIEF, fireAt: atDayTime(t, care.briefTime), state: "pending" } });
    if (care.review)
      out.push({ item: { id: "review:" + day, kind: "daily_review", title: TITLE_REVIEW, fireAt: atDayTime(t, care.reviewTime), state: "pending" } });
    if (care.careEnabled && care.water) {
      const step = Math.max(1, Math.round(care.waterEveryH));
      for (let h = 9; h <= 18; h += step) {
        const fireAt = dayjs(d0).hour(h).valueOf();
        out.push({ item: { id: "water:" + day + ":" + h, kind: "care_water", title: TITLE_WATER, fireAt, state: "pending" } });
      }
    }
    return out;
  }

  rebuild(): void {
    const t = this.ops.now();
    this.meetingCache = null;
    this.rollDay(t);
    const care = this.ops.care();
    const existing = new Map(this.items.map((it) => [it.id, it] as const));
    const next: ReminderItem[] = [];
    const made = new Set<string>();
    const liveRefs = new Set<string>();
    for (const w of this.wanted(t)) {
      const e = existing.get(w.item.id);
      if (!e && w.item.kind === "care_water" && care.waterScheduleFrom !== undefined && w.item.fireAt < care.waterScheduleFrom)
        continue;
      if (made.has(w.item.id)) continue;
      made.add(w.item.id);
      if (w.item.refId) liveRefs.add(w.item.refId);
      next.push(this.merge(w, e, t));
    }
    const waterOn = care.careEnabled && care.water;
    for (const it of this.items) {
      if (made.has(it.id)) continue;
      if (it.refId && this.ops.forgotten(it.refId)) continue;
      if (it.carried && it.state !== "done" && it.state !== "skipped") {
        next.push(it);
        continue;
      }
      if (it.state === "pending") {
        if (it.kind === "care_water" && it.fireAt <= t) {
          if (!waterOn) skip(it, NOTE.ruleOff);
          next.push(it);
        }
        continue;
      }
      if ((it.state === "snoozed" || it.state === "quiet_held") && it.refId && !liveRefs.has(it.refId)) {
        skip(it, NOTE.notNeeded);
        delete it.snoozeUntil;
      }
      next.push(it);
    }
    next.sort((a, b) => a.fireAt - b.fireAt);
    this.items = next;
    this.persist();
  }

  private merge(w: Wanted, e: ReminderItem | undefined, t: number): ReminderItem {
    const fresh = w.item;
    if (!e) {
      const item = this.ops.adopt({ ...fresh });
      if (item.state === "pending" && w.createdAt !== undefined && fresh.fireAt < w.createdAt)
        skip(item, w.lateNote ?? NOTE.createdLate);
      return item;
    }
    const updated = (): ReminderItem => {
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
        this.items.push({ ...it, carried: true });
        present.add(it.id);
        skip(it, NOTE.carried);
        changed = true;
      }
      if (changed) this.ops.save(key, old);
    }
  }

  private compensate(): void {
    const t = this.ops.now();
    for (const it of this.items) {
      if (it.state !== "pending" || t - it.fireAt < LATE_MS) continue;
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
        skip(it, it.kind === "daily_brief" ? NOTE.briefPast : NOTE.noMakeUp);
      }
    }
    this.persist();
  }

  // ---- the tick ----

  tick(): void {
    const t = this.ops.now();
    this.meetingCache = null;
    if (dayKey(t) !== this.date) this.rebuild();
    const release = this.items.filter(
      (it) => it.state === "quiet_held" && (it.heldBy === "meeting" ? !this.inMeeting(t) : !this.held(t)),
    );
    if (release.length) this.fireHeldSummary(release, t);
    for (const it of this.items) {
      const due = it.state === "pending" ? it.fireAt : it.state === "snoozed" ? it.snoozeUntil : undefined;
      if (due === undefined || due > t) continue;
      const care = isCare(it.kind);
      const held = this.held(t);
      if ((care || it.kind === "daily_review") && held) {
        skip(it, this.holdReason(t) === "paused" ? NOTE.pausedSkip : NOTE.quietSkip);
      } else if (it.kind === "daily_brief" && minuteOfDay(t) >= BRIEF_CUTOFF_MIN) {
        skip(it, NOTE.briefPast);
      } else if (care && t - due > CARE_STALE_MS) {
        skip(it, NOTE.noMakeUp);
      } else if (held) {
        it.state = "quiet_held";
        it.heldBy = this.holdReason(t);
      } else if (care && this.inMeeting(t)) {
        skip(it, NOTE.meetingMuted);
      } else if (it.kind === "todo" && this.inMeeting(t)) {
        it.state = "quiet_held";
        it.heldBy = "meeting";
      } else {
        this.fire(it, undefined, t - due);
      }
    }
    this.maybeSit(t);
    this.persist();
  }

  private fireHeldSummary(list: ReminderItem[], t: number): void {
    const groups = new Map<HoldReason, ReminderItem[]>();
    for (const it of list) {
      const pastBrief = it.kind === "daily_brief" && minuteOfDay(t) >= BRIEF_CUTOFF_MIN;
      if (isCare(it.kind) || it.kind === "daily_review" || pastBrief) {
        skip(it, pastBrief ? NOTE.briefPast : NOTE.noMakeUp);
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
    this.items.push(it);
    this.fire(it);
    this.ops.resetSitting();
  }

  // ---- actions ----

  private find(id: string): ReminderItem | undefined {
    return this.items.find((it) => it.id === id);
  }

  item(id: string): ReminderItem | undefined {
    const it = this.find(id);
    return it ? { ...it } : undefined;
  }

  done(id: string): void {
    const it = this.find(id);
    if (!it) return;
    it.state = "done";
    this.persist();
  }

  dismiss(id: string, note: string = NOTE.dismissed): void {
    const it = this.find(id);
    if (!it || it.state === "done") return;
    skip(it, note);
    this.persist();
  }

  skipOnce(id: string): void {
    const it = this.find(id);
    if (!it || it.state === "fired" || it.state === "done") return;
    skip(it, NOTE.skipOnce);
    this.persist();
  }

  nextSnoozeMinutes(id: string): number {
    const count = (this.find(id)?.snoozeCount ?? 0) + 1;
    return count <= 2 ? 10 : 30;
  }

  snooze(id: string, minutes?: number): number | null {
    const it = this.find(id);
    if (!it || it.state === "done" || it.state === "skipped") return null;
    const m = minutes ?? this.nextSnoozeMinutes(id);
    const now = this.ops.now();
    const until = Math.max(now, it.snoozeUntil ?? it.fireAt) + m * MIN;
    it.snoozeCount = (it.snoozeCount ?? 0) + 1;
    if (isCare(it.kind) && dayKey(until) !== dayKey(now)) {
      skip(it, NOTE.noMoreToday);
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
    const it = this.find(id);
    if (!it || (it.state !== "snoozed" && it.state !== "skipped")) return false;
    const t = this.ops.now();
    const shown = it.firedAt !== undefined && it.fireAt <= t;
    if (!shown) {
      if (it.kind === "daily_brief" && minuteOfDay(t) >= BRIEF_CUTOFF_MIN) return false;
      if (isCare(it.kind) && t - it.fireAt > CARE_STALE_MS) return false;
      if (this.held(t) && (isCare(it.kind) || it.kind === "daily_review") && it.fireAt <= t) return false;
    }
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
    const it = this.find(id);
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
      const it = this.find(r.id);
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

function meetingCovers(o: TodayEvent, t: number): boolean {
  // All-day occurrences are not meetings: they would hold every to-do until midnight.
  if (o.fireAt !== undefined) return false;
  const end = o.endAt ?? o.startAt + MEETING_DEFAULT_MS;
  return o.startAt <= t && t < end;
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
