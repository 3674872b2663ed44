import { afterEach, describe, expect, it, vi } from "vitest";
import { checkToolArguments } from "../checkArgs";
import { REPEAT_LABELS } from "../draft";
import { WRITE_PERSISTENCE_MESSAGE, WritePersistenceError } from "../repo/persisting";
import {
  outcomeOf,
  toolCrashResult,
  toolDeclined,
  toolError,
  toolOk,
  toolProtocolError,
  writeRefused,
  type ToolTelemetry,
} from "./results";
import { askParameters, itemParameters, manageParameters, slotParameters } from "./schemas";
import type { RepeatCustom } from "../../planner/records";
import {
  cardTime,
  customRuleText,
  deadlineTime,
  durationText,
  inZone,
  leadText,
  PRIORITY_LABELS,
  relativeDay,
  shortTime,
} from "./formats";
import { checkEndAfterStart, checkTimeArgs, instantMs } from "./timeChecks";

afterEach(() => vi.restoreAllMocks());

const MISSING_OFFSET = (f: string, v: string) =>
  f +
  "(" +
  v +
  ")缺少时区偏移。时间要写成带偏移的 ISO 8601,如 2026-09-05T15:00:00+08:00,或以 Z 结尾表示 UTC。带上偏移重发一次 —— 我不替你猜时区,猜错就是把一条差几小时的日程写进用户的日历。";
const NO_SUCH_MOMENT = (f: string, v: string) =>
  f + "(" + v + ")不是一个真实存在的时刻 —— 形状对,但这个日期/时间不存在。照系统提示「当前时刻」那一行推算一次再发";
const NO_SUCH_DAY = (f: string, v: string) =>
  f +
  "(" +
  v +
  ")不是一个真实存在的日期 —— 形状对,但这一天不存在(月要在 01–12,日要在那个月里)。照系统提示「当前时刻」那一行推算一次再发,别把算错的日期当成合法值";
const PLAIN_DAY = (f: string, v: string) =>
  f + "(" + v + ")要写成纯日期 YYYY-MM-DD,如 2026-09-05(这里问的是哪一天,不是哪一刻)";

describe("checkTimeArgs", () => {
  it.each([
    ["2026-09-05T15:00:00", MISSING_OFFSET("startAt", "2026-09-05T15:00:00")],
    ["2026-09-05 15:00+0800", undefined],
    ["2026-09-05T15:00:00.123Z", undefined],
    ["2026-13-05T10:00:00+08:00", NO_SUCH_MOMENT("startAt", "2026-13-05T10:00:00+08:00")],
    ["2025-02-30T10:00:00+08:00", NO_SUCH_MOMENT("startAt", "2025-02-30T10:00:00+08:00")],
    ["2024-02-29T10:00:00+08:00", undefined],
    ["2026-09-05T24:00:00+08:00", NO_SUCH_MOMENT("startAt", "2026-09-05T24:00:00+08:00")],
    ["2026-09-05T10:00:00+15:00", NO_SUCH_MOMENT("startAt", "2026-09-05T10:00:00+15:00")],
    ["明天下午", MISSING_OFFSET("startAt", "明天下午")],
    ["", undefined],
  ])("instant %j", (value, problem) => expect(checkTimeArgs([["startAt", value]], [])).toBe(problem));

  it.each([
    ["2026-9-5", PLAIN_DAY("day", "2026-9-5")],
    ["2026-13-01", NO_SUCH_DAY("day", "2026-13-01")],
    ["2026-09-32", NO_SUCH_DAY("day", "2026-09-32")],
    ["2025-02-29", NO_SUCH_DAY("day", "2025-02-29")],
    ["2026-09-05T10:00:00+08:00", PLAIN_DAY("day", "2026-09-05T10:00:00+08:00")],
    ["2026-09-05", undefined],
  ])("day %j", (value, problem) => expect(checkTimeArgs([], [["day", value]])).toBe(problem));

  it("refuses a value that is not a string", () => {
    expect(checkTimeArgs([["startAt", 5]], [])).toBe("startAt 必须是字符串时间");
    expect(checkTimeArgs([], [["day", 20260905]])).toBe("day 必须是字符串日期");
  });

  it("refuses two offsets in one call, naming both fields and the zone's offset at the start", () => {
    const args = [
      ["startAt", "2026-09-05T15:00:00+08:00"],
      ["endAt", "2026-09-05T16:00:00+0900"],
    ] as const;
    const text = checkTimeArgs(args, [], "Asia/Shanghai")!;
    expect(text).toBe(
      "这一次调用里的时间偏移对不上:startAt 是 +08:00,而 endAt 是 +09:00(2026-09-05T15:00:00+08:00 / 2026-09-05T16:00:00+0900)。同一件事的开始和结束不可能在两个时区里。用户在 Asia/Shanghai,那一刻是 +08:00 —— 两个都照这个写。我不替你换算:改错一个就是把一条差几小时的日程写进用户的日历。",
    );
    expect(checkTimeArgs(args, [])).toContain("把它们统一成同一个偏移,照系统提示「当前时刻」那一行写。");
    expect(
      checkTimeArgs(
        [
          ["startAt", "2026-09-05T07:00:00Z"],
          ["endAt", "2026-09-05T08:00:00+00:00"],
        ],
        [],
      ),
    ).toBeUndefined();
  });

  it("reads instants to the millisecond with their offset", () => {
    expect(instantMs("2026-09-05 15:00+0800")).toBe(Date.parse("2026-09-05T07:00:00Z"));
    expect(instantMs("2026-09-05T15:00:00.5-05:30")).toBe(Date.parse("2026-09-05T20:30:00.500Z"));
  });
});

describe("checkEndAfterStart", () => {
  it.each([
    ["2026-09-05T15:00:00+08:00", "2026-09-05T15:00:00+08:00", "(时长为零)"],
    ["2026-09-05T15:00:00+08:00", "2026-09-05T14:00:00+08:00", "(倒挂)"],
    ["2026-09-05T15:00:00+08:00", "2026-09-05T07:00:00Z", "(时长为零)"],
  ])("%s → %s", (start, end, tag) => {
    const text = checkEndAfterStart(start, end)!;
    expect(text.startsWith("结束时间必须晚于开始时间:现在 startAt=" + start + " endAt=" + end + tag)).toBe(true);
  });
  it("passes a later end, a missing one and an unreadable one", () => {
    expect(checkEndAfterStart("2026-09-05T15:00:00+08:00", "2026-09-05T16:00:00+08:00")).toBeUndefined();
    expect(checkEndAfterStart("2026-09-05T15:00:00+08:00", undefined)).toBeUndefined();
    expect(checkEndAfterStart("2026-09-05T15:00:00+08:00", "later")).toBeUndefined();
  });
});

describe("results", () => {
  it("toolOk appends the created id once, and only for creates", () => {
    const create = toolOk("已创建待办「x」", { id: "i42", display: { kind: "todo", action: "create" } });
    expect(create.content[0].text).toBe("已创建待办「x」\n[id=i42]");
    expect(toolOk("已创建「x」(i42)", { id: "i42", display: { kind: "todo", action: "create" } }).content[0].text).toBe(
      "已创建「x」(i42)",
    );
    expect(toolOk("改好了", { id: "i42", display: { kind: "todo", action: "update" } }).content[0].text).toBe("改好了");
  });

  it("the other three kinds carry their flags", () => {
    expect(toolDeclined("他不要", { kind: "memory", action: "create" }).details).toEqual({
      declined: true,
      display: { kind: "memory", action: "create", declined: true },
    });
    expect(toolDeclined("他不要").details).toEqual({ declined: true });
    expect(toolError("坏了", "没做成").details).toEqual({ error: true, userMessage: "没做成" });
    expect(toolProtocolError("参数不对").details).toEqual({ error: true, protocol: true });
  });

  const telemetry = (): ToolTelemetry & { failures: string[]; stale: string[] } => {
    const failures: string[] = [];
    const stale: string[] = [];
    return {
      failures,
      stale,
      toolFailure: (place, e) => void failures.push(place + " " + e.name + ": " + e.message),
      staleWrite: (tool, method) => void stale.push(tool + "." + method),
    };
  };

  it("a crash becomes an error with a card that offers no undo; a failed save says so plainly", () => {
    const t = telemetry();
    const crash = toolCrashResult({ telemetry: t }, "item", "待办", new TypeError("x is undefined"), { kind: "event" });
    expect(crash.content[0].text).toBe("待办操作失败:x is undefined");
    expect(crash.details).toMatchObject({ error: true, userMessage: "本机处理时出了错 —— 再说一次试试" });
    expect(crash.details.display).toMatchObject({ kind: "event", action: "update", title: "待办", undoable: false });
    expect(crash.details.display!.notes![0].text).toBe("本机出错(TypeError)—— 这一条没做成");
    const saved = toolCrashResult({ telemetry: t }, "item", "待办", new WritePersistenceError());
    expect(saved.content[0].text).toBe(WRITE_PERSISTENCE_MESSAGE);
    expect(saved.details.userMessage).toBe(WRITE_PERSISTENCE_MESSAGE);
    expect(saved.details.display).toMatchObject({ kind: "todo", action: "update", undoable: false });
    expect(t.failures).toEqual([
      "item:crash TypeError: x is undefined",
      "item:crash WritePersistenceError: " + WRITE_PERSISTENCE_MESSAGE,
    ]);
    // A broken telemetry never turns a report into a throw.
    const broken = {
      telemetry: {
        ...t,
        toolFailure: () => {
          throw new Error("no log");
        },
      },
    };
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(toolCrashResult(broken, "slot", "时间段", "boom").details.error).toBe(true);
  });

  it("writeRefused: bare outcomes count as success, reported once per method; ok false refuses", () => {
    const t = telemetry();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(writeRefused({ telemetry: t }, "itemT", "update", "done")).toBe(false);
    expect(writeRefused({ telemetry: t }, "itemT", "update", undefined)).toBe(false);
    expect(writeRefused({ telemetry: t }, "itemT", "remove", undefined)).toBe(false);
    expect(writeRefused({ telemetry: t }, "itemT", "update", { ok: true })).toBe(false);
    expect(writeRefused({ telemetry: t }, "itemT", "update", { ok: false, why: "gone" })).toBe(true);
    expect(t.stale).toEqual(["itemT.update", "itemT.remove"]);
    expect(warn).toHaveBeenCalledWith("[wrote] 这个宿主没按 WriteOutcome 给结果,已当成功处理:itemT.update");
  });

  it.each([
    [{ details: { protocol: true, error: true } }, false, false, "protocol"],
    [{ details: { error: true, userMessage: "没记上" } }, false, false, "failed"],
    [{ content: [{ type: "text", text: "Validation failed for tool item" }] }, true, false, "protocol"],
    [{ content: [{ type: "text", text: "Tool slotx not found" }] }, true, false, "protocol"],
    [{ content: [{ type: "text", text: "网络断了" }] }, true, false, "failed"],
    [{ content: [{ type: "text", text: "Validation failed" }] }, true, true, "interrupted"],
    [{ content: [{ type: "text", text: "ok" }], details: {} }, false, false, "ok"],
  ] as const)("outcomeOf %j", (result, isError, stopping, cls) =>
    expect(outcomeOf(result as never, isError, stopping)).toBe(cls),
  );
});

describe("schemas", () => {
  const check = (name: string, schema: Parameters<typeof checkToolArguments>[1], args: unknown) =>
    checkToolArguments(name, schema, args).ok;
  it.each([
    ["item", itemParameters, { action: "create", kind: "event", title: "开会", extra: 1 }, true],
    ["item", itemParameters, { action: "create", url: "ftp://x" }, false],
    ["item", itemParameters, { action: "create", url: "https://meet.example/x" }, true],
    ["item", itemParameters, { action: "create", repeatMonthDay: 0 }, false],
    ["item", itemParameters, { action: "create", repeatMonthDay: -1 }, true],
    ["item", itemParameters, { action: "create", remindBeforeMin: 1441 }, false],
    ["item", itemParameters, { action: "create", startAt: "2026-09-05T15:00:00" }, false],
    ["slot", slotParameters, { action: "query", extra: 1 }, false],
    ["slot", slotParameters, { action: "query", days: 31 }, true],
    ["ask", askParameters, { question: "哪个?", options: [{ label: "A" }] }, false],
    ["ask", askParameters, { question: "哪个?", options: [{ label: "A" }, { label: "B" }] }, true],
    ["manage", manageParameters, { target: "item", action: "query", limit: 101 }, false],
    [
      "manage",
      manageParameters,
      { target: "item", action: "update", frequency: { every: 1, unit: "day", times: 1, x: 1 } },
      false,
    ],
    ["manage", manageParameters, { target: "item", action: "update", frequency: null }, true],
  ])("%s %j → %s", (name, schema, args, ok) => expect(check(name, schema, args)).toBe(ok));
});

describe("display formats", () => {
  const at = (t: string) => inZone(t, "Asia/Shanghai", "test");
  it("card, short and deadline times in the user's zone", () => {
    expect(cardTime(at("2025-03-05T01:00:00Z"), at("2025-03-05T02:30:00Z"))).toBe("3月5日 周三 09:00 – 10:30");
    expect(cardTime(at("2025-03-05T14:00:00Z"), at("2025-03-05T17:00:00Z"))).toBe("3月5日 周三 22:00 – 3月6日 01:00");
    expect(cardTime(at("2025-09-27T16:00:00Z"), at("2025-09-30T16:00:00Z"), true)).toBe("9月28日 周日 – 9月30日");
    expect(cardTime(at("2025-09-27T16:00:00Z"), at("2025-09-28T16:00:00Z"), true)).toBe("9月28日 周日");
    expect(deadlineTime(at("2025-03-07T10:00:00Z"))).toBe("3月7日 周五 18:00 前");
    expect(deadlineTime(at("2025-03-06T16:00:00Z"), true)).toBe("3月7日 周五 之前");
    expect(shortTime(at("2025-03-05T01:00:00Z"))).toBe("03-05 09:00");
    expect(shortTime(at("2025-03-05T01:00:00Z"), true)).toBe("03-05");
  });

  it("an unknown zone falls back to the local clock and is reported once per place", () => {
    const seen: string[] = [];
    const report = (zone: string, place: string) => void seen.push(zone + "@" + place);
    for (let i = 0; i < 3; i++) inZone("2025-03-05T01:00:00Z", "Mars/Olympus", "describe.partsIn", report);
    inZone("2025-03-05T01:00:00Z", "Mars/Olympus", "assemble.formatNow", report);
    expect(seen).toEqual(["Mars/Olympus@describe.partsIn", "Mars/Olympus@assemble.formatNow"]);
  });

  it.each([
    ["2025-03-05T10:00:00+08:00", "今天"],
    ["2025-03-06T00:30:00+08:00", "明天"],
    ["2025-03-07T23:00:00+08:00", "后天"],
    ["2025-03-04T23:59:00+08:00", "昨天"],
    ["2025-03-10T08:00:00+08:00", "还有 5 天"],
    ["2025-03-01T08:00:00+08:00", "4 天前"],
  ])("relativeDay %s", (t, text) => expect(relativeDay(at(t), at("2025-03-05T23:30:00+08:00"))).toBe(text));

  it("durations, leads, priorities and repeat rules", () => {
    expect([durationText(45), durationText(60), durationText(90), durationText(100)]).toEqual([
      "45 分钟",
      "1 小时",
      "1.5 小时",
      "1.7 小时",
    ]);
    expect([leadText(0), leadText(15)]).toEqual(["准时", "提前 15 分钟"]);
    expect(PRIORITY_LABELS.high + REPEAT_LABELS.custom).toBe("高自定义重复");
    const start = at("2025-03-05T01:00:00Z");
    const rule = (r: Partial<RepeatCustom>): RepeatCustom => ({
      every: 1,
      weekdays: [],
      until: { kind: "forever" },
      ...r,
    });
    expect(customRuleText(rule({ every: 2, weekdays: [3, 1] }), start)).toBe("每 2 周 · 周一、周三");
    expect(customRuleText(rule({}), start)).toBe("每周 · 周三");
    expect(customRuleText(rule({ weekdays: [0, 1, 2, 3, 4, 5, 6] }), start)).toBe("每天");
    expect(customRuleText(rule({ weekdays: [1, 2, 3, 4, 5] }), start)).toBe("工作日");
    expect(customRuleText(rule({ unit: "month", monthDay: 15 }), start)).toBe("每月 15 号");
    expect(customRuleText(rule({ unit: "month", monthDay: -1 }), start)).toBe("每月最后一天");
    expect(customRuleText(rule({ unit: "month", every: 3 }), start)).toBe("每 3 个月 5 号");
    expect(customRuleText(rule({ until: { kind: "date", date: "2026-03-01" } }), start)).toBe(
      "每周 · 周三 · 到 3月1日",
    );
    expect(customRuleText(rule({ until: { kind: "count", count: 5 } }), start)).toBe("每周 · 周三 · 共 5 次");
  });
});
