// What the reminders view shows: the rows of today and tomorrow with their lead texts, the quiet
// and pause texts, and the rule rows.
import { atDayTime, dayjs, dayKey } from "../dates";
import type { Todo } from "../records";
import type { Occurrence } from "../recurrence";
import { BRIEF_CUTOFF_MIN, hhmm, inQuietHours, minuteOfDay, TITLE_BRIEF, TITLE_REVIEW } from "./engine";
import type { CareRules, ReminderItem, ReminderKind } from "./types";

const MIN = 60_000;
const HOUR = 60 * MIN;

export interface UpcomingRow {
  key: string;
  at: number;
  title: string;
  kind: ReminderKind;
  item?: ReminderItem;
  /** The schedule item; for an event also the day of its occurrence. */
  src?: { kind: "event" | "todo"; id: string; day?: string };
  blocked: boolean;
  lead: string;
}

export interface RowGroup {
  key: "soon" | "later" | "tomorrow" | "missed" | "silent" | "rang";
  title: string;
  rows: UpcomingRow[];
  collapsible: boolean;
}

export const KIND_TAG: Record<ReminderKind, { tag: string; tone: "accent" | "cyan" | "warn" | "slot" }> = {
  event: { tag: "日程", tone: "accent" },
  todo: { tag: "待办", tone: "accent" },
  care_water: { tag: "关怀", tone: "cyan" },
  care_sit: { tag: "关怀", tone: "cyan" },
  daily_brief: { tag: "系统", tone: "warn" },
  daily_review: { tag: "系统", tone: "slot" },
};

export const HOLD_TEXT = { meeting: "会议期间先压住", paused: "暂停期间先压住", carried: "昨天没送到,等补发", quiet: "勿扰期间先压住" } as const;

type Quiet = Pick<CareRules, "quietStart" | "quietEnd">;

const heldAt = (t: number, q: Quiet, pausedUntil: number) => inQuietHours(t, q.quietStart, q.quietEnd) || t < pausedUntil;

/** The next time the clock reads `clock` after t. */
function nextClock(t: number, clock: string): number {
  const today = atDayTime(t, clock);
  return today > t ? today : atDayTime(dayjs(t).add(1, "day").valueOf(), clock);
}

/** When something held at `at` comes out: at most 4 steps over the pause end and quiet ends. */
export function releaseTime(at: number, q: Quiet, pausedUntil: number): number {
  let t = at;
  for (let step = 0; step < 4 && heldAt(t, q, pausedUntil); step++) t = t < pausedUntil ? pausedUntil : nextClock(t, q.quietEnd);
  return t;
}

/** What a hold at `at` will do to a reminder of this kind, or "" when it is not held then. */
export function heldPreview(kind: ReminderKind, at: number, q: Quiet, pausedUntil: number): string {
  if (!heldAt(at, q, pausedUntil)) return "";
  const prefix = at < pausedUntil ? "暂停中" : "勿扰时段";
  if (kind === "care_water" || kind === "care_sit" || kind === "daily_review") return prefix + " · 不响";
  const release = releaseTime(at, q, pausedUntil);
  if (kind === "daily_brief") return minuteOfDay(release) < BRIEF_CUTOFF_MIN ? prefix + " · " + hhmm(release) + " 补发" : prefix + " · 过午不补";
  return prefix + " · " + hhmm(release) + " 合并补发";
}

/** The lead of a reminder before its event or due. */
export function leadText(item: Pick<ReminderItem, "kind" | "fireAt" | "at">, care: Pick<CareRules, "waterEveryH">): string {
  if (item.kind === "care_water") return "距上次 " + care.waterEveryH + " 小时";
  if ((item.kind !== "event" && item.kind !== "todo") || item.at === undefined) return "";
  const m = Math.round((item.at - item.fireAt) / MIN);
  if (m <= 0) return "";
  if (m < 60) return "提前 " + m + " 分钟";
  return (item.kind === "todo" ? "截止前 " : "提前 ") + Math.round(m / 60) + " 小时";
}

const effectiveAt = (it: ReminderItem) => it.snoozeUntil ?? it.fireAt;

export function rowLead(it: ReminderItem, now: number, care: CareRules, pausedUntil: number): string {
  const at = effectiveAt(it);
  if ((it.state === "pending" || it.state === "snoozed") && at >= now) {
    const held = heldPreview(it.kind, at, care, pausedUntil);
    if (held) return held;
    if (it.state === "snoozed") return "已推后 · 原定 " + hhmm(it.fireAt);
  }
  if (it.state === "quiet_held") return HOLD_TEXT[it.heldBy ?? "quiet"];
  if (it.state === "pending" && at < now) return "还没响,等补发";
  return leadText(it, care);
}

function rowOf(it: ReminderItem, now: number, care: CareRules, pausedUntil: number): UpcomingRow {
  const at = effectiveAt(it);
  const row: UpcomingRow = { key: it.id, at, title: it.title, kind: it.kind, item: it, blocked: heldAt(at, care, pausedUntil), lead: rowLead(it, now, care, pausedUntil) };
  if (it.kind === "todo" && it.refId) row.src = { kind: "todo", id: it.refId };
  if (it.kind === "event" && it.refId) row.src = { kind: "event", id: it.refId, day: dayKey(it.at ?? it.fireAt) };
  return row;
}

/** Tomorrow's reminders as they stand now: events, open to-dos with a due, the brief and the review. */
export function tomorrowRows(occurrences: readonly Occurrence[], todos: readonly Todo[], care: CareRules, now: number, pausedUntil: number): UpcomingRow[] {
  const d0 = dayjs(now).startOf("day").add(1, "day");
  const from = d0.valueOf();
  const to = d0.add(1, "day").valueOf();
  const rows: Omit<UpcomingRow, "lead" | "blocked">[] = [];
  const leads = new Map<string, string>();
  for (const o of occurrences) {
    const start = Date.parse(o.startAt);
    if (!(start >= from && start < to)) continue;
    const ev = o.event;
    const lead = ev.remindBeforeMin ?? care.defaultRemindMin;
    const at = ev.allDay ? atDayTime(from, care.todoRemindTime) : start - lead * MIN;
    const key = "tm-ev:" + ev.id;
    leads.set(key, ev.allDay ? "按待办提醒时刻" : lead > 0 ? "提前 " + lead + " 分钟" : "");
    rows.push({ key, at, title: ev.title, kind: "event", src: { kind: "event", id: ev.id, day: dayKey(start) } });
  }
  for (const td of todos) {
    if (td.done || td.deletedAt || !td.dueAt) continue;
    const due = Date.parse(td.dueAt);
    if (!(due >= from && due < to)) continue;
    const at = td.allDay ? atDayTime(from, care.todoRemindTime) : due;
    rows.push({ key: "tm-td:" + td.id, at, title: td.title, kind: "todo", src: { kind: "todo", id: td.id } });
  }
  if (care.brief) rows.push({ key: "tm-brief", at: atDayTime(from, care.briefTime), title: TITLE_BRIEF, kind: "daily_brief" });
  if (care.review) rows.push({ key: "tm-review", at: atDayTime(from, care.reviewTime), title: TITLE_REVIEW, kind: "daily_review" });
  return rows
    .sort((a, b) => a.at - b.at)
    .map((r) => {
      const x = heldPreview(r.kind, r.at, care, pausedUntil) || leads.get(r.key) || "";
      return { ...r, blocked: heldAt(r.at, care, pausedUntil), lead: x ? "明天 · " + x : "明天" };
    });
}

const isCare = (k: ReminderKind) => k === "care_water" || k === "care_sit";

/** The groups of the "next" tab, in order; empty groups are left out. */
export function upcomingGroups(items: readonly ReminderItem[], now: number, care: CareRules, pausedUntil: number, tomorrow: UpcomingRow[]): RowGroup[] {
  const end = dayjs(now).startOf("day").add(1, "day").valueOf();
  const soon: UpcomingRow[] = [];
  const later: UpcomingRow[] = [];
  const missed: UpcomingRow[] = [];
  const silent: UpcomingRow[] = [];
  const rang: UpcomingRow[] = [];
  const careSeen = new Set<string>();
  const sorted = items.slice().sort((a, b) => effectiveAt(a) - effectiveAt(b));
  for (const it of sorted) {
    const at = effectiveAt(it);
    const waiting = it.state === "pending" || it.state === "snoozed" || it.state === "quiet_held";
    if (waiting && at >= now && at < end) {
      const group = at < now + 2 * HOUR ? soon : later;
      if (isCare(it.kind)) {
        // One row per care kind in each group.
        const key = (group === soon ? "soon:" : "later:") + it.kind;
        if (careSeen.has(key)) continue;
        careSeen.add(key);
      }
      group.push(rowOf(it, now, care, pausedUntil));
    } else if ((it.state === "pending" && at < now) || it.state === "quiet_held") missed.push(rowOf(it, now, care, pausedUntil));
    else if (it.state === "skipped" || (it.state === "done" && it.firedAt === undefined)) silent.push(rowOf(it, now, care, pausedUntil));
    else if (!waiting || at < now) rang.push(rowOf(it, now, care, pausedUntil));
  }
  const latestFirst = (rows: UpcomingRow[]) => rows.reverse();
  const groups: RowGroup[] = [
    { key: "soon", title: "接下来 2 小时", rows: soon, collapsible: false },
    { key: "later", title: "今天晚些", rows: later, collapsible: false },
    { key: "tomorrow", title: "明天", rows: tomorrow, collapsible: false },
    { key: "missed", title: "该响没响", rows: latestFirst(missed), collapsible: false },
    { key: "silent", title: "今天没响的", rows: latestFirst(silent), collapsible: true },
    { key: "rang", title: "今天已经响过", rows: latestFirst(rang), collapsible: true },
  ];
  return groups.filter((g) => g.rows.length > 0);
}

export function quietChipText(now: number, care: Quiet): string {
  return inQuietHours(now, care.quietStart, care.quietEnd) ? "勿扰中 · 到 " + care.quietEnd : "勿扰 " + care.quietStart + " 起";
}

export function pauseButtonText(pausedUntil: number): string {
  return pausedUntil > 0 ? "已暂停至 " + hhmm(pausedUntil) : "暂停 1 小时";
}

export function quietNextText(now: number, care: Quiet): string {
  if (inQuietHours(now, care.quietStart, care.quietEnd)) return "勿扰中 · 到 " + care.quietEnd;
  const start = nextClock(now, care.quietStart);
  const today = dayjs(start).isSame(now, "day");
  const evening = dayjs(start).hour() >= 18;
  const day = today ? (evening ? "今晚" : "今天") : evening ? "明晚" : "明天";
  return day + " " + care.quietStart + " 起 · 到 " + care.quietEnd;
}

export type RuleKey = "brief" | "review" | "water" | "sit" | "quiet" | "meeting" | "eventLead" | "todoLead";

export interface RuleRow {
  key: RuleKey;
  group: "每天定时" | "生活关怀" | "安静" | "默认提前量";
  name: string;
  desc: string;
  next?: string;
  value?: string;
  toggle?: { on: boolean; text: string };
}

export const leadValue = (min: number) => (min > 0 ? "提前 " + min + " 分钟" : "准点");

function nextDaily(items: readonly ReminderItem[], kind: ReminderKind, time: string): string {
  const pending = items.find((it) => it.kind === kind && it.state === "pending");
  return pending ? "下次 今天 " + hhmm(pending.fireAt) : "下次 明天 " + time;
}

export function reminderRuleRows(care: CareRules, items: readonly ReminderItem[], now: number, sittingMin: number): RuleRow[] {
  const water = care.careEnabled && care.water;
  const sit = care.careEnabled && care.sit;
  const waters = items.filter((it) => it.kind === "care_water");
  const nextWater = waters.find((it) => it.state === "pending" && it.fireAt >= now);
  const onOff = (on: boolean) => ({ on, text: on ? "开" : "关" });
  return [
    { key: "brief", group: "每天定时", name: "早安简报", desc: "今日日程 + 待办摘要 + 一句天气", next: care.brief ? nextDaily(items, "daily_brief", care.briefTime) : undefined, toggle: { on: care.brief, text: care.briefTime } },
    { key: "review", group: "每天定时", name: "晚间回顾", desc: "完成情况 + 未完成一键顺延", next: care.review ? nextDaily(items, "daily_review", care.reviewTime) : undefined, toggle: { on: care.review, text: care.reviewTime } },
    {
      key: "water",
      group: "生活关怀",
      name: "喝水",
      desc: "每 " + care.waterEveryH + " 小时 · 只在 09:00 – 18:00 之间",
      next: water ? (nextWater ? "下次 " + hhmm(nextWater.fireAt) : "今天不再响") + " · 今天已 " + waters.filter((it) => it.state !== "pending").length + " 次" : undefined,
      toggle: onOff(water),
    },
    { key: "sit", group: "生活关怀", name: "久坐", desc: "栖禾 在前台累计满 " + care.sitEveryMin + " 分钟", next: sit ? "已坐 " + sittingMin + " 分钟" : undefined, toggle: onOff(sit) },
    { key: "quiet", group: "安静", name: "勿扰时段", desc: "只记不响;日程和待办出来后合并补发一条摘要", next: quietNextText(now, care), value: care.quietStart + " – " + care.quietEnd },
    { key: "meeting", group: "安静", name: "会议中静默", desc: "日程进行中压掉关怀和待办,不压下一个日程", toggle: onOff(care.meeting) },
    { key: "eventLead", group: "默认提前量", name: "日程提醒", desc: "新建日程时默认带上,单条可改", value: leadValue(care.defaultRemindMin) },
    { key: "todoLead", group: "默认提前量", name: "待办提醒", desc: "只定了日期、没定时刻的待办,当天几点响", value: "截止当天 " + care.todoRemindTime },
  ];
}

/** The rules patch of flipping a rule's switch; water or sitting on with the master switch off turns both on. */
export function rulePatch(key: RuleKey, care: CareRules): Partial<CareRules> | null {
  switch (key) {
    case "brief":
      return { brief: !care.brief };
    case "review":
      return { review: !care.review };
    case "meeting":
      return { meeting: !care.meeting };
    case "water":
      return care.careEnabled && care.water ? { water: false } : { water: true, careEnabled: true };
    case "sit":
      return care.careEnabled && care.sit ? { sit: false } : { sit: true, careEnabled: true };
    default:
      return null;
  }
}
