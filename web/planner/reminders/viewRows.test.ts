process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import type { ScheduleEvent } from "../records";
import { CARE_DEFAULTS, type CareRules, type ReminderItem } from "./types";
import { heldPreview, leadText, quietChipText, quietNextText, reminderRuleRows, rulePatch, tomorrowRows, upcomingGroups } from "./viewRows";

const L = (s: string) => new Date(s.replace(" ", "T")).getTime();
const care = (over: Partial<CareRules> = {}): CareRules => ({ ...CARE_DEFAULTS, ...over });
const item = (id: string, over: Partial<ReminderItem>): ReminderItem => ({ id, kind: "event", title: id, fireAt: L("2026-03-04 10:00"), state: "pending", ...over });

describe("held preview", () => {
  it.each([
    ["event", "2026-03-04 23:30", {}, 0, "勿扰时段 · 07:00 合并补发"],
    ["daily_brief", "2026-03-05 06:30", {}, 0, "勿扰时段 · 07:00 补发"],
    ["daily_brief", "2026-03-05 06:30", { quietEnd: "13:00" }, 0, "勿扰时段 · 过午不补"],
    ["todo", "2026-03-04 15:00", {}, L("2026-03-04 15:20"), "暂停中 · 15:20 合并补发"],
    ["care_water", "2026-03-04 15:00", {}, L("2026-03-04 15:20"), "暂停中 · 不响"],
    ["daily_review", "2026-03-04 23:10", {}, 0, "勿扰时段 · 不响"],
    ["event", "2026-03-04 22:50", { quietStart: "23:00" }, L("2026-03-04 23:10"), "暂停中 · 07:00 合并补发"],
    ["event", "2026-03-04 12:00", {}, 0, ""],
  ] as const)("%s at %s", (kind, at, over, paused, text) => {
    expect(heldPreview(kind, L(at), care(over), paused)).toBe(text);
  });
});

describe("lead texts", () => {
  it.each([
    [{ kind: "event", at: L("2026-03-04 10:00"), fireAt: L("2026-03-04 08:30") }, "提前 2 小时"],
    [{ kind: "event", at: L("2026-03-04 10:00"), fireAt: L("2026-03-04 09:45") }, "提前 15 分钟"],
    [{ kind: "todo", at: L("2026-03-04 10:00"), fireAt: L("2026-03-04 10:00") }, ""],
    [{ kind: "todo", at: L("2026-03-04 10:00"), fireAt: L("2026-03-04 07:00") }, "截止前 3 小时"],
    [{ kind: "care_water", fireAt: L("2026-03-04 11:00") }, "距上次 2 小时"],
    [{ kind: "care_sit", fireAt: L("2026-03-04 11:00") }, ""],
  ] as const)("%j -> %s", (it, text) => {
    expect(leadText(it, care())).toBe(text);
  });
});

describe("rows from an engine state", () => {
  const now = L("2026-03-04 14:00");
  const items: ReminderItem[] = [
    item("held-quiet", { kind: "todo", refId: "t1", fireAt: L("2026-03-04 06:50"), state: "quiet_held", heldBy: "quiet" }),
    item("held-meeting", { kind: "todo", refId: "t2", fireAt: L("2026-03-04 13:40"), state: "quiet_held", heldBy: "meeting" }),
    item("snoozed", { refId: "e1", fireAt: L("2026-03-04 13:50"), at: L("2026-03-04 14:05"), state: "snoozed", snoozeUntil: L("2026-03-04 14:20") }),
    item("fired", { refId: "e2", fireAt: L("2026-03-04 11:00"), state: "fired", firedAt: L("2026-03-04 11:00") }),
    item("skipped", { fireAt: L("2026-03-04 12:00"), state: "skipped", note: "这次跳过" }),
    item("later", { refId: "e3", fireAt: L("2026-03-04 19:45"), at: L("2026-03-04 20:00") }),
    item("w15", { kind: "care_water", title: "喝水", fireAt: L("2026-03-04 15:00") }),
    item("w17", { kind: "care_water", title: "喝水", fireAt: L("2026-03-04 15:30") }),
    item("late", { fireAt: L("2026-03-04 13:30") }),
  ];
  it("groups them with their leads; two water reminders ahead show as one row", () => {
    const groups = upcomingGroups(items, now, care(), 0, []);
    expect(groups.map((g) => [g.title, g.rows.map((r) => [r.key, r.lead])])).toEqual([
      ["接下来 2 小时", [["snoozed", "已推后 · 原定 13:50"], ["w15", "距上次 2 小时"]]],
      ["今天晚些", [["later", "提前 15 分钟"]]],
      ["该响没响", [["held-meeting", "会议期间先压住"], ["late", "还没响,等补发"], ["held-quiet", "勿扰期间先压住"]]],
      ["今天没响的", [["skipped", ""]]],
      ["今天已经响过", [["fired", ""]]],
    ]);
    expect(groups[0].rows[0].src).toEqual({ kind: "event", id: "e1", day: "2026-03-04" });
  });

  it("says the empty day plainly through no groups", () => {
    expect(upcomingGroups([], now, care(), 0, [])).toEqual([]);
  });
});

describe("tomorrow's preview", () => {
  const ev = (id: string, start: string, over: Partial<ScheduleEvent> = {}): ScheduleEvent => ({ id, title: id, startAt: new Date(L(start)).toISOString(), remindBeforeMin: 10, repeat: "none", activity: [], ...over });
  it("events, all-day events, to-dos and the daily two, by time", () => {
    const evs = [ev("站会", "2026-03-05 10:00"), ev("生日", "2026-03-05 00:00", { allDay: true })].map((e) => ({ event: e, startAt: e.startAt }));
    const todos = [{ id: "t", title: "交表", priority: "mid" as const, done: false, dueAt: new Date(L("2026-03-05 17:00")).toISOString() }];
    const rows = tomorrowRows(evs, todos, care(), L("2026-03-04 14:00"), 0);
    expect(rows.map((r) => [r.key, new Date(r.at).getHours() + ":" + new Date(r.at).getMinutes(), r.lead])).toEqual([
      ["tm-brief", "7:30", "明天"],
      ["tm-ev:生日", "9:0", "明天 · 按待办提醒时刻"],
      ["tm-ev:站会", "9:50", "明天 · 提前 10 分钟"],
      ["tm-td:t", "17:0", "明天"],
      ["tm-review", "22:30", "明天"],
    ]);
  });
});

describe("quiet and rule texts", () => {
  it.each([
    ["2026-03-04 23:30", "勿扰中 · 到 07:00", "勿扰中 · 到 07:00"],
    ["2026-03-04 14:00", "勿扰 23:00 起", "今晚 23:00 起 · 到 07:00"],
    ["2026-03-04 06:00", "勿扰中 · 到 07:00", "勿扰中 · 到 07:00"],
  ])("at %s", (t, chip, next) => {
    expect(quietChipText(L(t), care())).toBe(chip);
    expect(quietNextText(L(t), care())).toBe(next);
  });

  it("rule rows show switches, values and next lines", () => {
    const items = [
      item("water:9", { kind: "care_water", fireAt: L("2026-03-04 09:00"), state: "fired" }),
      item("water:15", { kind: "care_water", fireAt: L("2026-03-04 15:00") }),
      item("brief", { kind: "daily_brief", fireAt: L("2026-03-04 07:30"), state: "fired" }),
    ];
    const rows = reminderRuleRows(care({ defaultRemindMin: 0, sit: true }), items, L("2026-03-04 14:00"), 37);
    expect(rows.map((r) => [r.name, r.next ?? null, r.value ?? r.toggle?.text])).toEqual([
      ["早安简报", "下次 明天 07:30", "07:30"],
      ["晚间回顾", "下次 明天 22:30", "22:30"],
      ["喝水", "下次 15:00 · 今天已 1 次", "开"],
      ["久坐", "已坐 37 分钟", "开"],
      ["勿扰时段", "今晚 23:00 起 · 到 07:00", "23:00 – 07:00"],
      ["会议中静默", null, "开"],
      ["日程提醒", null, "准点"],
      ["待办提醒", null, "截止当天 09:00"],
    ]);
  });

  it("turning water on while the master switch is off turns both on", () => {
    expect(rulePatch("water", care({ careEnabled: false, water: true }))).toEqual({ water: true, careEnabled: true });
    expect(rulePatch("water", care())).toEqual({ water: false });
  });
});
