process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import { durationText, eventStatusOf, pomoEstimateText, pomoProgressText, timeLeftText } from "./texts";

const now = new Date("2025-03-03T10:00").getTime();
const MIN = 60_000;

describe("timeLeftText", () => {
  it.each([
    ["30 seconds count 1 minute", 0.5 * MIN, "还有 1 分钟"],
    ["59 minutes", 59 * MIN + 30_000, "还有 59 分钟"],
    ["an hour", 60 * MIN, "还有 1 小时"],
    ["47 hours", 47 * 60 * MIN, "还有 47 小时"],
    ["50 hours count calendar days", 50 * 60 * MIN, "还有 2 天"],
    ["48 hours late in the evening count calendar days", 62 * 60 * MIN, "还有 3 天"],
  ])("%s", (_n, ms, want) => {
    expect(timeLeftText(now + ms, now)).toBe(want);
  });
});

describe("small texts", () => {
  it.each([
    [45, "45 分钟"],
    [60, "1 小时"],
    [90, "1.5 小时"],
    [100, "1.7 小时"],
  ])("%d minutes last %s", (m, want) => {
    expect(durationText(m)).toBe(want);
  });
  it.each([
    [2, 4, false, 1, "已做 2 / 预估 4", "第 2 个 · 预估 4"],
    [3, undefined, false, 3, "已做 3", ""],
    [1, 3, false, 1, "已做 1 / 预估 3", "第 2 个 · 预估 3"],
  ])("pomodoros %d of %s", (done, est, _r, index, progress, running) => {
    expect(pomoProgressText(done, est)).toBe(progress);
    expect(pomoEstimateText(true, index, est)).toBe(running);
  });
  it("not running, the estimate text is the progress at the index", () => {
    expect(pomoEstimateText(false, 2, 4)).toBe("已做 2 / 预估 4");
  });
  it.each([
    ["done wins", { done: true, allDay: false, start: now - MIN, end: now + MIN }, "已完成"],
    ["live", { done: false, allDay: false, start: now - MIN, end: now + MIN }, "进行中"],
    ["all-day", { done: false, allDay: true, start: now - MIN }, "全天"],
    ["ended", { done: false, allDay: false, start: now - 2 * MIN, end: now - MIN }, "已结束"],
    ["started without end", { done: false, allDay: false, start: now - MIN }, "已结束"],
    ["ahead", { done: false, allDay: false, start: now + MIN }, "未开始"],
  ])("status: %s", (_n, o, want) => {
    expect(eventStatusOf(o, now)).toBe(want);
  });
});
