process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import { gapButtonText, gapCreateSpan, gapLengthText, timelineSteps, type TimedEntry } from "./timeline";

const t = (s: string) => new Date("2025-03-03T" + s).getTime();
const e = (from: string, to?: string): TimedEntry & { id: string } => ({
  id: from,
  start: t(from),
  end: to ? t(to) : undefined,
  done: false,
});
const shape = (steps: ReturnType<typeof timelineSteps<TimedEntry & { id: string }>>) =>
  steps.map((s) => (s.kind === "item" ? s.entry.id : s.kind === "gap" ? "gap " + s.minutes : "now"));

describe("gap texts", () => {
  it.each([
    [46, "46 分钟"],
    [59, "59 分钟"],
    [60, "1 小时"],
    [90, "1.5 小时"],
    [75, "1 小时 15 分钟"],
    [125, "2 小时 5 分钟"],
    [180, "3 小时"],
  ])("%d minutes read %s", (m, want) => {
    expect(gapLengthText(m)).toBe(want);
  });
  it("the button reads the length and the call to action", () => {
    expect(gapButtonText(46)).toBe("46 分钟空着 · 安排点什么");
  });
  it.each([
    [46, 46],
    [120, 60],
  ])("a %d-minute gap creates %d minutes", (m, want) => {
    expect(gapCreateSpan(t("09:00"), m)).toEqual({ start: t("09:00"), end: t("09:00") + want * 60_000 });
  });
});

describe("timelineSteps", () => {
  it.each([
    ["exactly 45 minutes is no gap", [e("09:00", "10:00"), e("10:45", "11:00")], undefined, ["09:00", "10:45"]],
    ["46 minutes is a gap", [e("09:00", "10:00"), e("10:46", "11:00")], undefined, ["09:00", "gap 46", "10:46"]],
    [
      "the gap counts from the latest end, not the last item",
      [e("09:00", "12:00"), e("09:30", "10:00"), e("12:30")],
      undefined,
      ["09:00", "09:30", "12:30"],
    ],
    ["an item without an end ends at its start", [e("09:00"), e("10:00")], undefined, ["09:00", "gap 60", "10:00"]],
    ["no gap before the first item", [e("15:00", "16:00")], undefined, ["15:00"]],
    [
      "now stands before the first item after it",
      [e("09:00", "10:00"), e("11:00")],
      t("10:30"),
      ["09:00", "gap 60", "now", "11:00"],
    ],
    ["now after the last when all started", [e("09:00", "10:00")], t("09:30"), ["09:00", "now"]],
    ["now alone on an empty day", [], t("09:30"), ["now"]],
  ])("%s", (_n, entries, now, want) => {
    expect(shape(timelineSteps(entries, now))).toEqual(want);
  });
});
