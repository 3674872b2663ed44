process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanTitle, parseClock, parseDay, parseNum, parseQuickAdd, parseRepeat, quickAddDraft } from "./quickAdd";
import { DEFAULT_LEAD_MIN, setDefaultLead } from "./registries";

// Local wall time in the pinned zone -> ISO.
const L = (s: string) => new Date(s.replace(" ", "T")).toISOString();
const ev = (title: string, startAt: string, extra: Record<string, unknown> = {}) => ({
  kind: "event", title, startAt: L(startAt), ...("endAt" in extra ? { endAt: L(extra.endAt as string) } : {}),
  ...("allDay" in extra ? { allDay: true } : {}), repeat: extra.repeat ?? "none", remindBeforeMin: extra.lead ?? 15,
  ...(extra.amb ? { ambiguous: extra.amb } : {}),
});
const todo = (title: string, dueAt?: string, extra: Record<string, unknown> = {}) => ({
  kind: "todo", title, ...(dueAt ? { dueAt: L(dueAt) } : {}), ...("endAt" in extra ? { endAt: L(extra.endAt as string) } : {}),
  ...("allDay" in extra ? { allDay: true } : {}), ...(extra.amb ? { ambiguous: extra.amb } : {}),
});

// Wednesday 2026-03-04, 09:30 local.
const NOW = "2026-03-04T09:30:00";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(NOW));
});
afterEach(() => {
  vi.useRealTimers();
  setDefaultLead(() => DEFAULT_LEAD_MIN);
});

describe("parseQuickAdd", () => {
  it.each([
    // The examples of the parser's rules.
    ["明天下午3点开会", ev("开会", "2026-03-05 15:00")],
    ["3点开会", ev("开会", "2026-03-04 15:00", { amb: ["startAt"] })],
    ["周五前交报告", todo("交报告", "2026-03-06 21:00", { amb: ["dueAt"] })],
    ["记得买牛奶", todo("买牛奶")],
    ["每周三 9:30 例会", ev("例会", "2026-03-11 09:30", { repeat: "weekly" })],
    ["20分钟后提醒我喝水", ev("喝水", "2026-03-04 09:50", { lead: 0 })],
    ["买了 3.5 斤苹果", todo("买了 3.5 斤苹果")],
    ["3.15", ev("3.15", "2026-03-04 10:00", { amb: ["startAt"] })],
    ["周一到周三出差", ev("出差", "2026-03-09 00:00", { endAt: "2026-03-12 00:00", allDay: true })],
    ["晚上8点看电影", ev("看电影", "2026-03-04 20:00", { amb: ["startAt"] })],
    ["中午12点吃饭", ev("吃饭", "2026-03-04 12:00", { amb: ["startAt"] })],
    ["中午1点吃饭", ev("吃饭", "2026-03-04 13:00", { amb: ["startAt"] })],
    ["2月29日体检", ev("体检", "2028-02-29 10:00", { amb: ["startAt"] })],
    // Relative moments.
    ["半小时后出门", ev("出门", "2026-03-04 10:00", { lead: 0 })],
    ["一个半小时后开会", ev("开会", "2026-03-04 11:00", { lead: 0 })],
    ["一刻钟之后下楼", ev("下楼", "2026-03-04 09:45", { lead: 0 })],
    ["3天后复查", ev("复查", "2026-03-07 10:00", { lead: 0, amb: ["startAt"] })],
    ["1.5小时后", ev("1.5小时后", "2026-03-04 10:00", { amb: ["startAt"] })],
    ["in 2 hours call bob", ev("call bob", "2026-03-04 11:30", { lead: 0 })],
    ["in half an hour stretch", ev("stretch", "2026-03-04 10:00", { lead: 0 })],
    // Ranges.
    ["明天下午2点到4点开会", ev("开会", "2026-03-05 14:00", { endAt: "2026-03-05 16:00" })],
    ["3-5pm meeting tomorrow", ev("meeting", "2026-03-05 15:00", { endAt: "2026-03-05 17:00" })],
    ["明天 9:30-11:00 评审", ev("评审", "2026-03-05 09:30", { endAt: "2026-03-05 11:00" })],
    ["明天上午10点到下午3点 培训", ev("培训", "2026-03-05 10:00", { endAt: "2026-03-05 15:00" })],
    ["周一到周三每天跑步", ev("跑步(到周三)", "2026-03-09 10:00", { endAt: "2026-03-11 10:00", repeat: "daily", amb: ["startAt"] })],
    ["周一到周三交材料", todo("交材料", "2026-03-09 00:00", { endAt: "2026-03-12 00:00", allDay: true })],
    // Deadlines.
    ["明天下午3点前交报告", todo("交报告", "2026-03-05 15:00")],
    ["submit report by friday", todo("submit report", "2026-03-06 21:00", { amb: ["dueAt"] })],
    ["月底之前报销", todo("报销", "2026-03-31 21:00", { amb: ["dueAt"] })],
    // Periods and evening words.
    ["明早跑步", ev("跑步", "2026-03-05 08:00", { amb: ["startAt"] })],
    ["今晚写日记", ev("写日记", "2026-03-04 21:00", { amb: ["startAt"] })],
    ["睡前记得吃药", todo("睡前记得吃药", "2026-03-04 21:00", { amb: ["dueAt"] })],
    ["下午交周报", todo("交周报", "2026-03-04 15:00", { amb: ["dueAt"] })],
    // Numbers with words after them that make them no date.
    ["3号楼开会", ev("3号楼开会", "2026-03-04 10:00", { amb: ["startAt"] })],
    ["5/3 斤", ev("5/3 斤", "2026-03-04 10:00", { amb: ["startAt"] })],
    ["15号交房租", todo("交房租", "2026-03-15 21:00", { amb: ["dueAt"] })],
    ["3号交房租", todo("交房租", "2026-04-03 21:00", { amb: ["dueAt"] })],
    // Dates.
    ["下个月5号续费", ev("续费", "2026-04-05 10:00", { amb: ["startAt"] })],
    ["3月1日体检", ev("体检", "2027-03-01 10:00", { amb: ["startAt"] })],
    ["十二月二十五号聚会", ev("聚会", "2026-12-25 10:00", { amb: ["startAt"] })],
    ["5/20 晚上7点 约饭", ev("约饭", "2026-05-20 19:00")],
    ["3.15 下午3点交房租", ev("交房租", "2026-03-15 15:00")],
    ["周末去爬山", ev("去爬山", "2026-03-07 10:00", { amb: ["startAt"] })],
    ["下下周末露营", ev("露营", "2026-03-21 10:00", { amb: ["startAt"] })],
    ["这周一复盘", ev("复盘", "2026-03-02 10:00", { amb: ["startAt"] })],
    ["下周三 10点 面试", ev("面试", "2026-03-11 10:00")],
    // Repeats.
    ["每个工作日 8点 站会", ev("站会", "2026-03-05 08:00", { repeat: "weekdays" })],
    ["每天早上7点半跑步", ev("跑步", "2026-03-05 07:30", { repeat: "daily" })],
    ["每月15号还信用卡", ev("还信用卡", "2026-03-15 10:00", { repeat: "monthly", amb: ["startAt"] })],
    // Request words.
    ["帮我记一下 明天 10:00 面试", ev("面试", "2026-03-05 10:00")],
    ["提醒我一下周四交电费", todo("交电费", "2026-03-05 21:00", { amb: ["dueAt"] })],
    ["待办：整理照片", todo("整理照片")],
    // English forms.
    ["dec 25th party", ev("party", "2026-12-25 10:00", { amb: ["startAt"] })],
    ["meeting tomorrow at 3pm", ev("meeting", "2026-03-05 15:00")],
    ["call mom next monday at 10am", ev("call mom", "2026-03-09 10:00")],
    ["buy milk tomorrow", todo("buy milk", "2026-03-05 21:00", { amb: ["dueAt"] })],
    ["remind me to stretch at 9", ev("stretch", "2026-03-05 09:00", { amb: ["startAt"] })],
    ["12am backup", ev("backup", "2026-03-05 00:00", { amb: ["startAt"] })],
    ["noon lunch tomorrow", ev("lunch", "2026-03-05 12:00")],
    ["gym every monday 7pm", ev("gym", "2026-03-09 19:00", { repeat: "weekly" })],
    // Nothing recognised.
    ["", ev("新日程", "2026-03-04 10:00", { amb: ["startAt"] })],
  ])("%s", (text, draft) => {
    expect(quickAddDraft(text)).toEqual(draft);
  });

  it("moves a past start to tomorrow when no day was given", () => {
    vi.setSystemTime(new Date("2026-03-04T16:00:00"));
    expect(quickAddDraft("3点开会")).toEqual(ev("开会", "2026-03-05 15:00", { amb: ["startAt"] }));
  });

  it("counts a Friday deadline from next week on a Friday", () => {
    vi.setSystemTime(new Date("2026-03-06T08:00:00"));
    expect(quickAddDraft("周五前交报告")).toEqual(todo("交报告", "2026-03-13 21:00", { amb: ["dueAt"] }));
  });

  it("takes the weekend as today on a weekend day", () => {
    vi.setSystemTime(new Date("2026-03-08T08:00:00"));
    expect(quickAddDraft("周末去爬山").startAt).toBe(L("2026-03-08 10:00"));
    expect(quickAddDraft("下周末去爬山").startAt).toBe(L("2026-03-14 10:00"));
  });

  it("moves a weekdays series off the weekend", () => {
    vi.setSystemTime(new Date("2026-03-07T20:00:00"));
    expect(quickAddDraft("工作日 8点 站会").startAt).toBe(L("2026-03-09 08:00"));
  });

  it("uses the installed default lead", () => {
    setDefaultLead(() => 30);
    expect(quickAddDraft("明天下午3点开会").remindBeforeMin).toBe(30);
  });

  it("reports what was stated", () => {
    expect(parseQuickAdd("明天下午3点开会")).toMatchObject({ titleFound: true, clockStated: true, dateStated: true });
    expect(parseQuickAdd("明天 下午")).toMatchObject({ titleFound: false, clockStated: true, dateStated: true });
    expect(parseQuickAdd("今晚")).toMatchObject({ titleFound: false, clockStated: true });
    expect(parseQuickAdd("开会")).toMatchObject({ titleFound: true, clockStated: false, dateStated: false });
  });
});

describe("sub-parsers", () => {
  it("numbers", () => {
    expect([parseNum("12"), parseNum("两"), parseNum("十"), parseNum("十五"), parseNum("二十"), parseNum("三十一"), parseNum("十十"), parseNum("百")]).toEqual([
      12, 2, 10, 15, 20, 31, NaN, NaN,
    ]);
  });

  it("repeat words leave the weekday for the day parser and report spans", () => {
    expect(parseRepeat("每周三 例会")).toEqual({ repeat: "weekly", rest: " 周三 例会", spans: [{ start: 0, end: 1 }] });
    expect(parseRepeat("每个工作日站会")).toMatchObject({ repeat: "weekdays", rest: " 站会" });
    expect(parseRepeat("every friday gym")).toMatchObject({ repeat: "weekly", rest: " friday gym" });
    expect(parseRepeat("开会")).toEqual({ repeat: "none", rest: "开会", spans: [] });
  });

  it("day words with deadline markers", () => {
    const d = parseDay("周五前交报告");
    expect(d).toMatchObject({ explicit: true, deadline: true, span: { start: 0, end: 3 }, rest: " 交报告" });
    expect(parseDay("周五前台见").deadline).toBeUndefined();
    expect(parseDay("明早").period).toBe("早上");
    expect(parseDay("tonight").period).toBe("晚上");
    expect(parseDay("周一到周三").tail).toBe("周三");
    expect(parseDay("没有日子")).toEqual({ explicit: false, rest: "没有日子" });
  });

  it("clock times, periods and ranges", () => {
    expect(parseClock("下午3点到5点")).toMatchObject({ time: { hour: 15, minute: 0 }, end: { hour: 17, minute: 0 }, period: "下午" });
    expect(parseClock("3点")).toMatchObject({ time: { hour: 15, minute: 0 }, assumedPm: true });
    expect(parseClock("8点一刻")).toMatchObject({ time: { hour: 8, minute: 15 } });
    expect(parseClock("九点零五分")).toMatchObject({ time: { hour: 9, minute: 5 } });
    expect(parseClock("25点").time).toBeUndefined();
    expect(parseClock("9.30 开会").time).toBeUndefined();
    expect(parseClock("晚上 9.30 开会").time).toEqual({ hour: 21, minute: 30 });
    expect(parseClock("10点前")).toMatchObject({ deadline: true, rest: " " });
  });

  it("cleans titles", () => {
    expect(cleanTitle("  的 ，提醒我 喝水。 ")).toBe("喝水");
    expect(cleanTitle("帮我记:买菜")).toBe("买菜");
    expect(cleanTitle("a   b")).toBe("a b");
  });
});
