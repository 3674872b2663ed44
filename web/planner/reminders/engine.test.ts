process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { heldSummaryText, inQuietHours, lateLabel, ReminderEngine } from "./engine";
import { CARE_DEFAULTS, type CareRules, type EngineOps, type ReminderItem, type TodayEvent, type TodayTodo } from "./types";

const L = (s: string) => new Date(s.replace(" ", "T")).getTime();
const at = (s: string) => vi.setSystemTime(new Date(L(s)));

interface Setup {
  events?: TodayEvent[];
  todos?: TodayTodo[];
  care?: Partial<CareRules>;
  stored?: Record<string, ReminderItem[]>;
  sittingMin?: number;
  forgotten?: string[];
  backAt?: Record<string, number>;
}

function harness(setup: Setup = {}) {
  const state = {
    events: setup.events ?? [],
    todos: setup.todos ?? [],
    care: { ...CARE_DEFAULTS, water: false, brief: false, review: false, ...setup.care } as CareRules,
    sittingMin: setup.sittingMin ?? 0,
  };
  const store = new Map<string, ReminderItem[]>(Object.entries(setup.stored ?? {}));
  const notified: { title: string; body: string; ref?: { id: string; kind: string } }[] = [];
  const inApp: ReminderItem[] = [];
  const briefs: string[] = [];
  const ops: EngineOps = {
    now: () => Date.now(),
    notify: (title, body, ref) => notified.push(ref ? { title, body, ref } : { title, body }),
    inApp: (item) => inApp.push(item),
    quiet: () => ({ start: state.care.quietStart, end: state.care.quietEnd, meeting: state.care.meeting }),
    eventsToday: () => state.events,
    todosToday: () => state.todos,
    care: () => state.care,
    briefContent: () => ({ title: "早,小禾。今天没有安排。", body: "2 条待办" }),
    sittingMin: () => state.sittingMin,
    resetSitting: () => {
      state.sittingMin = 0;
    },
    onBrief: (kind) => briefs.push(kind),
    load: (day) => store.get(day)?.map((it) => ({ ...it })),
    save: (day, items) => store.set(day, items.map((it) => ({ ...it }))),
    adopt: (item) => item,
    forgotten: (id) => (setup.forgotten ?? []).includes(id),
    occurrenceBackAt: (key) => setup.backAt?.[key],
  };
  const engine = new ReminderEngine(ops);
  const item = (id: string) => engine.list().find((it) => it.id === id);
  return { engine, state, store, notified, inApp, briefs, item };
}

const event = (id: string, start: string, over: Partial<TodayEvent> = {}): TodayEvent => ({
  id,
  title: id,
  startAt: L(start),
  remindBeforeMin: 0,
  ...over,
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("quiet hours", () => {
  it.each([
    ["23:00", "07:00", "06:59", true],
    ["23:00", "07:00", "07:00", false],
    ["23:00", "07:00", "23:00", true],
    ["23:00", "07:00", "22:59", false],
    ["23:00", "07:00", "00:00", true],
    ["08:00", "08:00", "08:00", false],
    ["08:00", "08:00", "20:00", false],
    ["13:00", "14:00", "13:59", true],
    ["13:00", "14:00", "14:00", false],
    ["13:00", "14:00", "12:59", false],
  ])("%s–%s at %s: %s", (a, b, t, quiet) => {
    expect(inQuietHours(L("2026-03-04 " + t), a, b)).toBe(quiet);
  });
});

describe("building the day list", () => {
  it("makes items with their ids, times and titles, sorted by due", () => {
    at("2026-03-04 06:00");
    const h = harness({
      events: [
        event("e1", "2026-03-04 10:00", { remindBeforeMin: 15, location: "3 楼" }),
        event("e0", "2026-03-03 22:00", { endAt: L("2026-03-04 02:00") }),
        event("a1", "2026-03-04 00:00", { fireAt: L("2026-03-04 09:00") }),
      ],
      todos: [{ id: "t1", title: "交周报", dueAt: L("2026-03-04 17:00") }],
      care: { brief: true, review: true, water: true, waterEveryH: 2 },
    });
    h.engine.rebuild();
    expect(h.engine.list().map((it) => [it.id, it.kind, it.title, new Date(it.fireAt).getHours()])).toEqual([
      ["brief:2026-03-04", "daily_brief", "早安简报", 7],
      ["ev:a1:2026-03-04", "event", "a1", 9],
      ["water:2026-03-04:9", "care_water", "喝水,顺便起来走两步", 9],
      ["ev:e1:2026-03-04", "event", "e1", 9],
      ["water:2026-03-04:11", "care_water", "喝水,顺便起来走两步", 11],
      ["water:2026-03-04:13", "care_water", "喝水,顺便起来走两步", 13],
      ["water:2026-03-04:15", "care_water", "喝水,顺便起来走两步", 15],
      ["td:t1:2026-03-04", "todo", "交周报", 17],
      ["water:2026-03-04:17", "care_water", "喝水,顺便起来走两步", 17],
      ["review:2026-03-04", "daily_review", "晚间回顾", 22],
    ]);
    expect(h.item("ev:e1:2026-03-04")).toMatchObject({ refId: "e1", location: "3 楼", at: L("2026-03-04 10:00"), fireAt: L("2026-03-04 09:45") });
    expect(h.store.get("2026-03-04")).toHaveLength(10);
  });

  it.each([
    [1, [9, 10, 11, 12, 13, 14, 15, 16, 17, 18]],
    [2, [9, 11, 13, 15, 17]],
    [3, [9, 12, 15, 18]],
    [4, [9, 13, 17]],
    [0.3, [9, 10, 11, 12, 13, 14, 15, 16, 17, 18]],
  ])("water every %s hours", (every, hours) => {
    at("2026-03-04 06:00");
    const h = harness({ care: { water: true, waterEveryH: every } });
    h.engine.rebuild();
    expect(h.engine.list().map((it) => Number(it.id.split(":").pop()))).toEqual(hours);
  });

  it("makes no water hours before the schedule changed", () => {
    at("2026-03-04 11:30");
    const h = harness({ care: { water: true, waterScheduleFrom: L("2026-03-04 11:30") } });
    h.engine.rebuild();
    expect(h.engine.list().map((it) => it.id)).toEqual(["water:2026-03-04:13", "water:2026-03-04:15", "water:2026-03-04:17"]);
  });

  it("turning water off keeps shown items, skips a due pending one and drops the later ones", () => {
    at("2026-03-04 09:00");
    const h = harness({ care: { water: true } });
    h.engine.start(30_000, false);
    expect(h.item("water:2026-03-04:9")?.state).toBe("fired");
    at("2026-03-04 11:30");
    h.state.care = { ...h.state.care, water: false };
    h.engine.rebuild();
    expect(h.engine.list().map((it) => [it.id, it.state, it.note])).toEqual([
      ["water:2026-03-04:9", "fired", undefined],
      ["water:2026-03-04:11", "skipped", "提醒规则已关闭"],
    ]);
  });

  it("an item made after its due is skipped; moving it later re-arms it", () => {
    at("2026-03-04 14:05");
    const h = harness({ events: [event("e1", "2026-03-04 14:10", { remindBeforeMin: 15, createdAt: L("2026-03-04 14:05") })] });
    h.engine.rebuild();
    expect(h.item("ev:e1:2026-03-04")).toMatchObject({ state: "skipped", note: "创建时已过提醒时间" });
    h.state.events = [event("e1", "2026-03-04 16:00", { remindBeforeMin: 15, createdAt: L("2026-03-04 14:05") })];
    h.engine.rebuild();
    expect(h.item("ev:e1:2026-03-04")).toMatchObject({ state: "pending", fireAt: L("2026-03-04 15:45") });
    expect(h.item("ev:e1:2026-03-04")?.note).toBeUndefined();
  });

  it("an occurrence put back into its series after its due gets the put-back note", () => {
    at("2026-03-04 14:05");
    const h = harness({
      events: [event("s1", "2026-03-04 14:00", { createdAt: L("2026-03-01 09:00") })],
      backAt: { "ev:s1:2026-03-04": L("2026-03-04 14:05") },
    });
    h.engine.rebuild();
    expect(h.item("ev:s1:2026-03-04")).toMatchObject({ state: "skipped", note: "放回时已过提醒时间" });
  });

  it("forgotten and removed items leave; held ones of a removed item are skipped", () => {
    at("2026-03-04 10:00");
    const h = harness({ events: [event("e1", "2026-03-04 12:00"), event("e2", "2026-03-04 13:00"), event("e3", "2026-03-04 09:00")] });
    h.engine.start(30_000, false);
    h.engine.snooze("ev:e3:2026-03-04", 60);
    h.state.events = [];
    h.engine.rebuild();
    expect(h.engine.list().map((it) => [it.id, it.state, it.note, it.snoozeUntil])).toEqual([
      ["ev:e3:2026-03-04", "skipped", "已经不用提醒了", undefined],
    ]);
  });
});

describe("forgotten items", () => {
  it("drops the items of an item whose creation was undone", () => {
    at("2026-03-04 10:00");
    const forgotten: string[] = [];
    const h = harness({ events: [event("e1", "2026-03-04 09:00")], forgotten });
    h.engine.start(30_000, false);
    expect(h.item("ev:e1:2026-03-04")?.state).toBe("fired");
    h.state.events = [];
    forgotten.push("e1");
    h.engine.rebuild();
    expect(h.engine.list()).toEqual([]);
  });
});

describe("the tick", () => {
  it("shows a due event with its location and leaves future ones", () => {
    at("2026-03-04 09:45");
    const h = harness({ events: [event("e1", "2026-03-04 10:00", { remindBeforeMin: 15, location: "3 楼" }), event("e2", "2026-03-04 11:00")] });
    h.engine.start(30_000, false);
    expect(h.notified).toEqual([{ title: "日程提醒", body: "e1\n3 楼", ref: { id: "ev:e1:2026-03-04", kind: "event" } }]);
    expect(h.item("ev:e2:2026-03-04")?.state).toBe("pending");
    expect(h.inApp.map((it) => it.id)).toEqual(["ev:e1:2026-03-04"]);
  });

  it("the engine's own timer ticks every 30 s", () => {
    at("2026-03-04 09:59");
    const h = harness({ events: [event("e1", "2026-03-04 10:00")] });
    h.engine.start();
    expect(h.notified).toHaveLength(0);
    vi.advanceTimersByTime(60_000);
    expect(h.item("ev:e1:2026-03-04")?.state).toBe("fired");
    h.engine.stop();
  });

  it("a to-do due while an event runs is held by the meeting and follows it", () => {
    at("2026-03-04 14:00");
    const h = harness({
      events: [event("m1", "2026-03-04 13:30", { endAt: L("2026-03-04 15:00") })],
      todos: [{ id: "t1", title: "回邮件", dueAt: L("2026-03-04 14:10") }],
      care: { water: true, waterEveryH: 1 },
    });
    h.engine.start(30_000, false);
    expect(h.item("water:2026-03-04:14")).toMatchObject({ state: "skipped", note: "会议中已静默" });
    at("2026-03-04 14:10");
    h.engine.tick();
    expect(h.item("td:t1:2026-03-04")).toMatchObject({ state: "quiet_held", heldBy: "meeting" });
    at("2026-03-04 15:00");
    h.notified.length = 0;
    h.engine.tick();
    expect(h.item("td:t1:2026-03-04")).toMatchObject({ state: "fired", note: "会议后补发", lateReason: "meeting", lateMin: 50 });
    expect(h.notified[0]).toEqual({ title: "栖禾", body: "会议期间有 1 条提醒:14:10 回邮件,已过 50 分钟 · 会议结束后补的" });
  });

  it("an event without an end counts as a 30-minute meeting; the meeting rule can be off", () => {
    at("2026-03-04 14:29");
    const h = harness({ events: [event("m1", "2026-03-04 14:00")] });
    h.engine.rebuild();
    expect(h.engine.inMeeting(L("2026-03-04 14:29"))).toBe(true);
    expect(h.engine.inMeeting(L("2026-03-04 14:30"))).toBe(false);
    h.state.care = { ...h.state.care, meeting: false };
    expect(h.engine.inMeeting(L("2026-03-04 14:15"))).toBe(false);
  });

  it("an all-day event of today is a meeting the whole day: to-dos wait, care is muted", () => {
    at("2026-03-04 14:00");
    const h = harness({
      events: [event("a1", "2026-03-04 00:00", { fireAt: L("2026-03-04 09:00") })],
      todos: [{ id: "t1", title: "回邮件", dueAt: L("2026-03-04 14:10") }],
      care: { water: true, waterEveryH: 1 },
    });
    h.engine.start(30_000, false);
    for (const t of ["2026-03-04 00:00", "2026-03-04 09:00", "2026-03-04 14:10", "2026-03-04 23:59"])
      expect(h.engine.inMeeting(L(t))).toBe(true);
    expect(h.item("water:2026-03-04:14")).toMatchObject({ state: "skipped", note: "会议中已静默" });
    at("2026-03-04 14:10");
    h.engine.tick();
    expect(h.item("td:t1:2026-03-04")).toMatchObject({ state: "quiet_held", heldBy: "meeting" });
    h.state.care = { ...h.state.care, meeting: false };
    at("2026-03-04 14:11");
    h.engine.tick();
    expect(h.item("td:t1:2026-03-04")).toMatchObject({ state: "fired", note: "会议后补发" });
  });

  it("care reminders come only when due and not stale, quiet or paused", () => {
    at("2026-03-04 13:31");
    const h = harness({ care: { water: true } });
    h.engine.start(30_000, false);
    expect(h.item("water:2026-03-04:13")).toMatchObject({ state: "skipped", note: "过了就不补了" });
    expect(h.notified).toHaveLength(0);
    at("2026-03-04 14:50");
    h.engine.pause(30);
    at("2026-03-04 15:00");
    h.engine.tick();
    expect(h.item("water:2026-03-04:15")).toMatchObject({ state: "skipped", note: "暂停期间,过了不补" });
    h.engine.resume();
    at("2026-03-04 17:00");
    h.engine.tick();
    expect(h.item("water:2026-03-04:17")?.state).toBe("fired");
    expect(h.notified).toHaveLength(0);
    expect(h.inApp.map((it) => it.id)).toEqual(["water:2026-03-04:17"]);
  });

  it("an event due on a quiet night is held, carried at midnight and summed up at 07:00", () => {
    at("2026-03-04 23:10");
    const h = harness({ events: [event("n1", "2026-03-04 23:10", { title: "夜会" } as Partial<TodayEvent>)] });
    h.engine.start(30_000, false);
    expect(h.item("ev:n1:2026-03-04")).toMatchObject({ state: "quiet_held", heldBy: "quiet" });
    h.state.events = [];
    at("2026-03-05 00:00");
    h.engine.tick();
    expect(h.engine.day()).toBe("2026-03-05");
    expect(h.item("ev:n1:2026-03-04")).toMatchObject({ state: "quiet_held", heldBy: "quiet", carried: true });
    expect(h.store.get("2026-03-04")?.[0]).toMatchObject({ state: "skipped", note: "已结转到次日" });
    at("2026-03-05 06:59");
    h.engine.tick();
    expect(h.notified).toHaveLength(0);
    at("2026-03-05 07:00");
    h.engine.tick();
    expect(h.item("ev:n1:2026-03-04")).toMatchObject({ state: "fired", note: "勿扰补发", lateReason: "quiet", lateMin: 470 });
    expect(h.notified).toEqual([{ title: "栖禾", body: "勿扰时段里有 1 条提醒:23:10 夜会,已过 7 小时 · 勿扰结束后补的" }]);
  });

  it("a pause holds events and the summary lists three and an ellipsis", () => {
    at("2026-03-04 14:00");
    const names = ["周会", "评审", "面试", "一对一"];
    const h = harness({
      events: names.map((n, i) => event("e" + i, "2026-03-04 14:" + (i + 1) + "0", { title: n } as Partial<TodayEvent>)),
      care: { review: true, reviewTime: "14:30" },
    });
    h.engine.pause(60);
    h.engine.start(30_000, false);
    for (const m of ["14:10", "14:20", "14:30", "14:40"]) {
      at("2026-03-04 " + m);
      h.engine.tick();
    }
    expect(h.engine.list().filter((it) => it.state === "quiet_held").map((it) => it.heldBy)).toEqual(["paused", "paused", "paused", "paused"]);
    expect(h.item("review:2026-03-04")).toMatchObject({ state: "skipped", note: "暂停期间,过了不补" });
    at("2026-03-04 15:00");
    h.engine.tick();
    expect(h.notified).toEqual([
      {
        title: "栖禾",
        body:
          "暂停期间有 4 条提醒:14:10 周会,已过 50 分钟 · 暂停结束后补的 · 14:20 评审,已过 40 分钟 · 暂停结束后补的 · 14:30 面试,已过 30 分钟 · 暂停结束后补的 …",
      },
    ]);
    expect(h.inApp).toHaveLength(4);
    expect(h.item("ev:e3:2026-03-04")).toMatchObject({ state: "fired", note: "暂停后补发" });
  });

  it("held summaries: care and review are dropped, a morning brief is shown alone", () => {
    at("2026-03-04 07:00");
    const h = harness();
    const items: ReminderItem[] = [
      { id: "brief:2026-03-04", kind: "daily_brief", title: "早安简报", fireAt: L("2026-03-04 06:30"), state: "quiet_held", heldBy: "quiet" },
      { id: "water:2026-03-04:9", kind: "care_water", title: "喝水", fireAt: L("2026-03-04 06:30"), state: "quiet_held", heldBy: "quiet" },
      { id: "td:t:2026-03-04", kind: "todo", refId: "t", title: "带伞", fireAt: L("2026-03-04 06:59"), state: "quiet_held", heldBy: "quiet", carried: true },
    ];
    h.store.set("2026-03-04", items);
    h.engine.rebuild();
    h.engine.tick();
    expect(h.item("water:2026-03-04:9")).toMatchObject({ state: "skipped", note: "过了就不补了" });
    expect(h.item("water:2026-03-04:9")?.heldBy).toBeUndefined();
    expect(h.notified).toEqual([
      { title: "早,小禾。今天没有安排。", body: "已过 30 分钟 · 勿扰结束后补的\n2 条待办", ref: { id: "brief:2026-03-04", kind: "daily_brief" } },
      { title: "栖禾", body: "勿扰时段里有 1 条提醒:06:59 带伞,已过 1 分钟 · 勿扰结束后补的" },
    ]);
    expect(h.briefs).toEqual(["daily_brief"]);
  });

  it("the brief at or after noon is not shown", () => {
    at("2026-03-04 12:00");
    const h = harness({ care: { brief: true, briefTime: "12:00" } });
    h.engine.start(30_000, false);
    expect(h.item("brief:2026-03-04")).toMatchObject({ state: "skipped", note: "今天的简报已经过了时候" });
    expect(h.notified).toHaveLength(0);
  });
});

describe("start-up compensation", () => {
  it.each([
    ["12:30", { state: "skipped", note: "今天的简报已经过了时候" }, ""],
    ["09:00", { state: "fired", lateReason: "wake", lateMin: 90 }, "已过 1 小时 · 电脑刚唤醒"],
  ])("an unsent 07:30 brief at %s", (time, want, label) => {
    at("2026-03-04 " + time);
    const h = harness({ care: { brief: true } });
    h.engine.start(30_000, false);
    const brief = h.item("brief:2026-03-04")!;
    expect(brief).toMatchObject(want);
    expect(lateLabel(brief)).toBe(label);
    if (label) expect(h.notified[0]!.body).toBe(label + "\n2 条待办");
  });

  it("after a long sleep events come late with the wake label; held times keep them", () => {
    at("2026-03-04 16:00");
    const h = harness({
      events: [event("e1", "2026-03-04 14:00", { createdAt: L("2026-03-01 09:00") })],
      care: { water: true },
    });
    h.engine.start(30_000, false);
    expect(h.item("ev:e1:2026-03-04")).toMatchObject({ state: "fired", lateReason: "wake", note: "已过 120 分钟", lateMin: 120 });
    expect(h.notified[0]).toMatchObject({ title: "日程提醒", body: "e1(已过 2 小时 · 电脑刚唤醒)" });
    expect(h.item("water:2026-03-04:15")).toMatchObject({ state: "skipped", note: "过了就不补了" });

    at("2026-03-04 23:40");
    const night = harness({ events: [event("e2", "2026-03-04 23:20")] });
    night.engine.start(30_000, false);
    expect(night.item("ev:e2:2026-03-04")).toMatchObject({ state: "quiet_held", heldBy: "quiet" });
  });

  it("unsent items of the last three days are carried into today", () => {
    at("2026-03-05 10:00");
    const old: ReminderItem[] = [
      { id: "td:t1:2026-03-03", kind: "todo", refId: "t1", title: "旧", fireAt: L("2026-03-03 09:00"), state: "pending" },
      { id: "water:2026-03-03:9", kind: "care_water", title: "喝水", fireAt: L("2026-03-03 09:00"), state: "pending" },
      { id: "ev:e9:2026-03-03", kind: "event", refId: "e9", title: "完了", fireAt: L("2026-03-03 09:00"), state: "fired" },
    ];
    const h = harness({ stored: { "2026-03-03": old, "2026-03-01": [{ ...old[0]!, id: "td:t0:2026-03-01" }] } });
    h.engine.start(30_000, false);
    expect(h.item("td:t1:2026-03-03")).toMatchObject({ carried: true, state: "fired", lateReason: "wake" });
    expect(h.item("water:2026-03-03:9")).toBeUndefined();
    expect(h.item("td:t0:2026-03-01")).toBeUndefined(); // four days back
    expect(h.store.get("2026-03-03")!.map((it) => [it.id, it.state, it.note])).toEqual([
      ["td:t1:2026-03-03", "skipped", "已结转到次日"],
      ["water:2026-03-03:9", "pending", undefined],
      ["ev:e9:2026-03-03", "fired", undefined],
    ]);
  });
});

describe("actions", () => {
  it("snoozes 10, 10, then 30 minutes from the later of now and the last time", () => {
    at("2026-03-04 14:00");
    const h = harness({ events: [event("e1", "2026-03-04 14:00")] });
    h.engine.start(30_000, false);
    const id = "ev:e1:2026-03-04";
    expect([h.engine.snooze(id), h.engine.snooze(id), h.engine.snooze(id)]).toEqual([10, 10, 30]);
    expect(h.item(id)).toMatchObject({ state: "snoozed", snoozeCount: 3, snoozeUntil: L("2026-03-04 14:50") });
    expect(h.engine.nextSnoozeMinutes(id)).toBe(30);
    at("2026-03-04 14:50");
    h.engine.tick();
    expect(h.item(id)?.state).toBe("fired");
    h.engine.done(id);
    expect(h.engine.snooze(id)).toBeNull();
  });

  it("a care item snoozed past midnight is skipped; an event snoozed past midnight is carried", () => {
    at("2026-03-04 17:00");
    const h = harness({ care: { water: true }, events: [event("e1", "2026-03-04 16:00")] });
    h.engine.start(30_000, false);
    at("2026-03-04 23:55");
    expect(h.engine.snooze("water:2026-03-04:17")).toBeNull();
    expect(h.item("water:2026-03-04:17")).toMatchObject({ state: "skipped", note: "今天不再提醒" });
    expect(h.engine.snooze("ev:e1:2026-03-04")).toBe(10);
    at("2026-03-05 00:05");
    h.state.events = [];
    h.engine.tick();
    expect(h.item("ev:e1:2026-03-04")).toMatchObject({ state: "quiet_held", heldBy: "quiet", carried: true, snoozeUntil: L("2026-03-05 00:05") });
  });

  it("done, dismiss, skip once and restore", () => {
    at("2026-03-04 10:00");
    const h = harness({ events: [event("e1", "2026-03-04 10:00"), event("e2", "2026-03-04 12:00")], care: { water: true } });
    h.engine.start(30_000, false);
    h.engine.skipOnce("ev:e1:2026-03-04");
    expect(h.item("ev:e1:2026-03-04")?.state).toBe("fired");
    h.engine.skipOnce("ev:e2:2026-03-04");
    expect(h.item("ev:e2:2026-03-04")).toMatchObject({ state: "skipped", note: "这次跳过" });
    expect(h.engine.restore("ev:e2:2026-03-04")).toBe(true);
    expect(h.item("ev:e2:2026-03-04")?.state).toBe("pending");
    h.engine.dismiss("ev:e1:2026-03-04");
    expect(h.item("ev:e1:2026-03-04")).toMatchObject({ state: "skipped", note: "已收起" });
    expect(h.engine.restore("ev:e1:2026-03-04")).toBe(true);
    expect(h.item("ev:e1:2026-03-04")?.state).toBe("fired");
    h.engine.done("ev:e1:2026-03-04");
    h.engine.dismiss("ev:e1:2026-03-04");
    expect(h.item("ev:e1:2026-03-04")?.state).toBe("done");
    // A care item skipped and never shown cannot come back once stale.
    h.engine.skipOnce("water:2026-03-04:11");
    at("2026-03-04 11:31");
    expect(h.engine.restore("water:2026-03-04:11")).toBe(false);
  });

  it("reverts a step only while nothing changed it since", () => {
    at("2026-03-04 10:00");
    const h = harness({ events: [event("e1", "2026-03-04 10:00")] });
    h.engine.start(30_000, false);
    const id = "ev:e1:2026-03-04";
    const before = h.engine.stepSnapshot(id)!;
    h.engine.snooze(id);
    const after = h.engine.stepSnapshot(id)!;
    expect(h.engine.revertStep(id, before, after)).toBe(true);
    expect(h.item(id)).toMatchObject({ state: "fired" });
    expect(h.item(id)?.snoozeUntil).toBeUndefined();
    h.engine.snooze(id);
    h.engine.snooze(id);
    expect(h.engine.revertStep(id, before, after)).toBe(false);
  });

  it("applies synchronised states and reports the records to send", () => {
    at("2026-03-04 10:00");
    const h = harness({ events: [event("e1", "2026-03-04 10:00"), event("e2", "2026-03-04 12:00"), event("e3", "2026-03-04 13:00")] });
    h.engine.start(30_000, false);
    const n = h.engine.applySynced([
      { id: "ev:e1:2026-03-04", kind: "event", refId: "e1", state: "done" },
      { id: "ev:e2:2026-03-04", kind: "event", refId: "e2", state: "snoozed", snoozeUntil: L("2026-03-04 12:30"), note: "x" },
      { id: "ev:e3:2026-03-04", kind: "event", refId: "e3" },
      { id: "ev:nope:2026-03-04", kind: "event", refId: "nope", state: "done" },
    ]);
    expect(n).toBe(2);
    expect(h.engine.syncRecords()).toEqual([
      { id: "ev:e1:2026-03-04", kind: "event", refId: "e1", state: "done" },
      { id: "ev:e2:2026-03-04", kind: "event", refId: "e2", state: "snoozed", snoozeUntil: L("2026-03-04 12:30") },
      { id: "ev:e3:2026-03-04", kind: "event", refId: "e3" },
    ]);
    expect(h.engine.applySynced([{ id: "ev:e2:2026-03-04", kind: "event", refId: "e2", state: "pending" }])).toBe(1);
    expect(h.item("ev:e2:2026-03-04")?.state).toBe("pending");
  });
});

describe("sitting", () => {
  it("after the threshold of use, between 09:00 and 18:00, once per threshold", () => {
    at("2026-03-04 10:00");
    const h = harness({ care: { sit: true, sitEveryMin: 45 }, sittingMin: 45 });
    h.engine.start(30_000, false);
    expect(h.engine.list().filter((it) => it.kind === "care_sit").map((it) => [it.id, it.state])).toEqual([
      ["sit:2026-03-04:" + Math.floor(L("2026-03-04 10:00") / 60_000), "fired"],
    ]);
    expect(h.state.sittingMin).toBe(0);
    expect(h.notified).toHaveLength(0);
    h.state.sittingMin = 50;
    at("2026-03-04 10:30");
    h.engine.tick();
    expect(h.engine.list().filter((it) => it.kind === "care_sit")).toHaveLength(1);
    at("2026-03-04 10:45");
    h.engine.tick();
    expect(h.engine.list().filter((it) => it.kind === "care_sit")).toHaveLength(2);
    h.state.sittingMin = 100;
    at("2026-03-04 18:01");
    h.engine.tick();
    expect(h.engine.list().filter((it) => it.kind === "care_sit")).toHaveLength(2);
  });
});

describe("late labels", () => {
  const base: ReminderItem = { id: "x", kind: "event", title: "t", fireAt: L("2026-03-04 10:00"), state: "fired" };
  it.each([
    [{}, ""],
    [{ firedAt: L("2026-03-04 10:02") }, ""],
    [{ firedAt: L("2026-03-04 10:03") }, "已过 3 分钟"],
    [{ lateMin: 59 }, "已过 59 分钟"],
    [{ lateMin: 125, lateReason: "carried" }, "已过 2 小时 · 昨天没送到"],
    [{ lateMin: 0, lateReason: "paused" }, "补发 · 暂停结束后补的"],
    [{ lateReason: "meeting", firedAt: L("2026-03-04 10:00") }, "补发 · 会议结束后补的"],
  ] as [Partial<ReminderItem>, string][])("%o -> %s", (over, want) => {
    expect(lateLabel({ ...base, ...over }, L("2026-03-04 10:00"))).toBe(want);
  });

  it("a carried group heading", () => {
    const items = [{ ...base, title: "旧事", firedAt: base.fireAt }, { ...base, title: "补的", lateMin: 0 }];
    expect(heldSummaryText("carried", items, L("2026-03-04 10:00"))).toBe("昨天没送到的 2 条提醒:10:00 旧事 · 10:00 补的,补发");
  });
});
