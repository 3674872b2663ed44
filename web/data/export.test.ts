import ICAL from "ical.js";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ScheduleEvent } from "../planner/records";
import {
  buildExport,
  clearWarningText,
  exportFailedStoresText,
  exportMyData,
  exportResultText,
  trimmedCount,
  type ExportArtifact,
} from "./export";
import { customRRule, eventsToIcs, icsEscape } from "./ics";
import { MemoryRepo } from "./memoryRepo";

const event = (id: string, extra: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id,
  title: "开会",
  startAt: "2025-03-05T09:00:00+08:00",
  endAt: "2025-03-05T10:00:00+08:00",
  remindBeforeMin: 10,
  repeat: "none",
  activity: [],
  ...extra,
});

const now = new Date("2025-03-05T02:00:00Z");

afterEach(() => vi.restoreAllMocks());

function parse(text: string) {
  const comp = new ICAL.Component(ICAL.parse(text));
  return comp.getAllSubcomponents("vevent").map((v) => new ICAL.Event(v));
}

describe("eventsToIcs read back by an iCalendar parser", () => {
  it("keeps titles with CR, LF, comma, semicolon and backslash, repeats, all-day events and alarms", () => {
    const nasty = "周报,第1版;草稿\\终\r\n第二行\n第三行\r第四行";
    const { text, skipped } = eventsToIcs(
      [
        event("i1", { title: nasty, location: "会议室 A,3 楼", note: "带上;电脑", remindBeforeMin: 0 }),
        event("i2", {
          repeat: "custom",
          repeatCustom: { unit: "week", every: 2, weekdays: [1, 3], until: { kind: "date", date: "2026-03-01" } },
        }),
        event("i3", { allDay: true, startAt: "2025-03-06T00:00:00+08:00", endAt: undefined, repeat: "weekdays" }),
        event("i4", { startAt: "not a date" }),
        event("i5", { endAt: "2025-02-30T10:00:00+08:00x" }),
        event("bad\r\nid"),
      ],
      now,
    );
    expect(skipped).toBe(3);
    expect(text).not.toContain("NaN");
    expect(text.endsWith("END:VCALENDAR")).toBe(true);
    // Every line break is CRLF; no bare CR or LF survives inside a line.
    expect(text.split("\r\n").every((l) => !/[\r\n]/.test(l))).toBe(true);

    const [a, b, c] = parse(text);
    expect(a.summary).toBe(nasty.replace(/\r\n|\r/g, "\n"));
    expect(a.location).toBe("会议室 A,3 楼");
    expect(a.description).toBe("带上;电脑");
    expect(a.uid).toBe("i1@nysk.app");
    expect(a.startDate.toJSDate().toISOString()).toBe("2025-03-05T01:00:00.000Z");
    expect(a.endDate.toJSDate().toISOString()).toBe("2025-03-05T02:00:00.000Z");
    const alarm = a.component.getFirstSubcomponent("valarm")!;
    expect((alarm.getFirstPropertyValue("trigger") as ICAL.Duration).toSeconds() === 0).toBe(true);
    expect(text).toContain("TRIGGER:-PT0M");

    const rule = b.component.getFirstPropertyValue("rrule") as ICAL.Recur;
    expect(rule.freq).toBe("WEEKLY");
    expect(rule.interval).toBe(2);
    expect(rule.parts.BYDAY).toEqual(["MO", "WE"]);
    expect(rule.until!.toJSDate().getTime()).toBe(new Date(2026, 2, 1, 23, 59, 59).getTime());

    expect((c.component.getFirstPropertyValue("rrule") as ICAL.Recur).toString()).toBe(
      "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR",
    );
    expect(c.component.hasProperty("dtend")).toBe(false);
    const trigger = c.component.getFirstSubcomponent("valarm")!.getFirstPropertyValue("trigger") as ICAL.Duration;
    expect(trigger.toSeconds()).toBe(-600);
  });

  it("writes the lines exactly, with the default lead of 15 minutes", () => {
    const { text } = eventsToIcs([event("i9", { remindBeforeMin: undefined as unknown as number })], now);
    expect(text.split("\r\n")).toEqual([
      "BEGIN:VCALENDAR",
      "VERSION:2.0",
      "PRODID:-//jyx//jyx Desktop//CN",
      "CALSCALE:GREGORIAN",
      "BEGIN:VEVENT",
      "UID:i9@nysk.app",
      "DTSTAMP:20250305T020000Z",
      "DTSTART:20250305T010000Z",
      "DTEND:20250305T020000Z",
      "SUMMARY:开会",
      "BEGIN:VALARM",
      "TRIGGER:-PT15M",
      "ACTION:DISPLAY",
      "DESCRIPTION:开会",
      "END:VALARM",
      "END:VEVENT",
      "END:VCALENDAR",
    ]);
  });

  it.each([
    ["\\", "\\\\"],
    ["a;b,c", "a\\;b\\,c"],
    ["x\r\ny\nz\rw", "x\\ny\\nz\\nw"],
  ])("icsEscape(%j)", (input, out) => expect(icsEscape(input)).toBe(out));

  it.each([
    [{ unit: "month", every: 1, weekdays: [], monthDay: 31, until: { kind: "count", count: 5 } }, "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=31;COUNT=5"],
    [{ every: 3, weekdays: [], until: { kind: "forever" } }, "FREQ=WEEKLY;INTERVAL=3"],
    [{ every: 1, weekdays: [0, 6], until: { kind: "forever" } }, "FREQ=WEEKLY;INTERVAL=1;BYDAY=SU,SA"],
    [{ every: 0, weekdays: [], until: { kind: "forever" } }, undefined],
    [{ every: 1, weekdays: [7], until: { kind: "forever" } }, undefined],
    [{ every: 1, weekdays: [], until: { kind: "date", date: "2025-02-30" } }, undefined],
    [{ every: 1, weekdays: [], until: { kind: "count", count: 1.5 } }, undefined],
    [{ every: "1;X=Y", weekdays: [], until: { kind: "forever" } }, undefined],
  ])("customRRule %j", (rule, out) => expect(customRRule(rule as never)).toBe(out));
});

describe("buildExport", () => {
  it("writes every key in code-unit order with schema 2 and no calendar without events", async () => {
    const repo = new MemoryRepo();
    await repo.set("prefs", { nickname: "小禾" });
    await repo.set("Zeta", 1);
    await repo.set("events", []);
    await repo.set("ämlaut", true);
    const built = await buildExport(repo, now, { toolFailurePersistErrors: 2 });
    expect(built.keys).toEqual(["Zeta", "events", "prefs", "ämlaut"]);
    expect(built.ics).toBeNull();
    expect(built.json).toBe(
      JSON.stringify(
        {
          app: "nysk",
          schema: 2,
          exportedAt: now.toISOString(),
          keys: built.keys,
          data: { Zeta: 1, events: [], prefs: { nickname: "小禾" }, ämlaut: true },
          diagnostics: { toolFailurePersistErrors: 2 },
        },
        null,
        2,
      ),
    );
    expect(Object.keys(JSON.parse(built.json))).toEqual(["app", "schema", "exportedAt", "keys", "data", "diagnostics"]);
  });

  it.each([
    [undefined, undefined, 0],
    [[{ trimmed: 3 }, { trimmed: 4 }, {}], undefined, 7],
    [[{}], { trusted: true }, 0],
    [[{}], { trusted: false }, null],
    ["x", undefined, null],
    [[1], undefined, null],
    [[{ trimmed: -1 }, { trimmed: 9 }], undefined, null],
    [[{ trimmed: Infinity }], { trusted: true }, null],
  ])("trimmedCount(%j, %j) = %j", (sessions, audit, out) => expect(trimmedCount(sessions, audit)).toBe(out));
});

describe("exportMyData", () => {
  it("flushes first, offers JSON, calendar and ZIP, and reports each artifact", async () => {
    const repo = new MemoryRepo();
    const order: string[] = [];
    await repo.set("events", [event("i1")]);
    await repo.set("sessions", [{ trimmed: 2 }]);
    const result = await exportMyData(
      {
        repo: async () => repo,
        flushStores: async () => (order.push("flush"), ["对话"]),
        attachmentsZip: async () => ({ count: 2, bytes: new Uint8Array(2048), missing: ["a9"] }),
        toolFailurePersistErrors: () => 0,
        offer: (name, contents, type) => order.push(name + " " + type + " " + (typeof contents === "string" ? "text" : "bytes")),
      },
      now,
    );
    expect(order).toEqual([
      "flush",
      "nysk-export-2025-03-05.json application/json text",
      "nysk-events-2025-03-05.ics text/calendar text",
      "nysk-attachments-2025-03-05.zip application/zip bytes",
    ]);
    expect(result).toMatchObject({ json: true, ics: true, keys: 2, attachments: 2, missingAttachments: 1, trimmed: 2, failed: ["对话"] });
    expect(result.artifacts.map((a) => [a.kind, a.label])).toEqual([
      ["json", "数据(JSON)"],
      ["ics", "日程(ICS)"],
      ["zip", "附件(ZIP)"],
    ]);
    expect(result.artifacts[2].bytes).toBe(2048);
  });

  it("a failing read offers nothing", async () => {
    const repo = new MemoryRepo();
    await repo.set("a", 1);
    repo.get = async () => {
      throw new Error("read failed");
    };
    const offer = vi.fn();
    await expect(
      exportMyData({
        repo: async () => repo,
        flushStores: async () => [],
        attachmentsZip: async () => null,
        toolFailurePersistErrors: () => 0,
        offer,
      }),
    ).rejects.toThrow();
    expect(offer).not.toHaveBeenCalled();
  });
});

describe("settings texts", () => {
  const json: ExportArtifact = { kind: "json", label: "数据(JSON)", bytes: 10 };
  const zip = (bytes: number): ExportArtifact => ({ kind: "zip", label: "附件(ZIP)", bytes });
  it.each([
    [[json], 0, 0, [], "已导出", "已导出这台电脑上的全部数据:数据(JSON)"],
    [[json, zip(300)], 0, 0, [], "已导出", "已导出这台电脑上的全部数据:数据(JSON) · 附件(ZIP),1 KB"],
    [[zip(3 * 1024 * 1024 + 100)], 0, 0, [], "已导出", "已导出这台电脑上的全部数据:附件(ZIP),3.0 MB"],
    [
      [json],
      7,
      0,
      [],
      "已导出",
      "已导出这台电脑上现有的数据:数据(JSON)。更早的 7 条没有保留在这台设备上 —— 它们不在导出里,应用里也找不回来了",
    ],
    [
      [json],
      null,
      0,
      [],
      "你刚导出了",
      "你刚导出了这台电脑上现有的数据:数据(JSON)。我没能确认是否有更早的对话没被保留 —— 如果有,它们不在导出里",
    ],
    [
      [json],
      0,
      2,
      ["对话", "记忆"],
      "已导出",
      "已导出这台电脑上可读取的数据:数据(JSON)。有 2 个附件未能导出，详情见附件包中的 index.json。以下数据可能不是最新的：对话、记忆。请重试",
    ],
  ] as const)("exportResultText %#", (artifacts, trimmed, missing, failed, lead, text) =>
    expect(exportResultText(artifacts, trimmed, missing, failed, lead)).toBe(text),
  );

  it("names the stores that were not written and the clear-all warnings", () => {
    expect(exportFailedStoresText(["对话", "记忆"])).toBe(
      "「对话」「记忆」没能写进这次导出 —— 它们还在应用里,没有丢。再导一次试试,在清除之前。",
    );
    expect(clearWarningText({ pushedTotal: 5, pending: 0 }, true)).toBe(
      "云端副本不受影响。要一并删掉,先关同步、再用「删除云端副本」。",
    );
    expect(clearWarningText({ pushedTotal: 5, pending: 3 }, true)).toBe(
      "⚠ 还有 3 条没上传到云端,清除之后这 3 条找不回来。",
    );
    expect(clearWarningText({ pushedTotal: 5, pending: 0 }, false)).toBe("⚠ 云端没有你的备份,清除之后这些内容找不回来。");
    expect(clearWarningText(null, true)).toBe("⚠ 云端没有你的备份,清除之后这些内容找不回来。");
  });
});
