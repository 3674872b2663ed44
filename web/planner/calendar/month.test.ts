process.env.TZ = "Asia/Shanghai";
import { afterEach, describe, expect, it } from "vitest";
import { applyWeekStart } from "../dates";
import { chipAt, chipSortMinute, monthGridDays, placeChips } from "./month";

const t = (s: string) => new Date(s).getTime();
afterEach(() => applyWeekStart(1));

describe("monthGridDays", () => {
  it.each([
    ["March 2025 from Monday", 1, "2025-03-15", "2025-02-24", "2025-04-06"],
    ["March 2025 from Sunday", 0, "2025-03-15", "2025-02-23", "2025-04-05"],
    ["a month starting on the week start", 1, "2025-09-30", "2025-09-01", "2025-10-12"],
  ])("%s", (_n, ws, anchor, first, last) => {
    applyWeekStart(ws);
    const days = monthGridDays(anchor);
    expect(days).toHaveLength(42);
    expect([days[0], days[41]]).toEqual([first, last]);
    expect(new Set(days).size).toBe(42);
  });
});

describe("chipAt", () => {
  it.each([
    ["07:00 is the top", "2025-03-03T07:00", 0],
    ["14:30 is the middle", "2025-03-03T14:30", 50],
    ["22:00 is the bottom", "2025-03-03T22:00", 100],
    ["06:00 clamps to the top", "2025-03-03T06:00", 0],
    ["23:30 clamps to the bottom", "2025-03-03T23:30", 100],
    ["a start on another day has no time that day", "2025-03-02T20:00", 0],
  ])("%s", (_n, at, want) => {
    expect(chipAt(t(at), "2025-03-03")).toBe(want);
  });
  it("items without a time of the day sort first", () => {
    expect(chipSortMinute(undefined, "2025-03-03")).toBe(-1);
    expect(chipSortMinute(t("2025-03-02T20:00"), "2025-03-03")).toBe(-1);
    expect(chipSortMinute(t("2025-03-03T00:00"), "2025-03-03")).toBe(0);
  });
});

describe("placeChips", () => {
  it.each([
    ["chips sit at their times when there is room", [0, 50, 100], [10, 10, 10], 100, [0, 50, 90], 0],
    ["crowded chips push each other down by 1 px gaps", [10, 10, 10], [10, 10, 10], 100, [10, 21, 32], 0],
    ["late chips are pulled back inside the cell", [100, 100], [10, 10], 100, [79, 90], 0],
    [
      "what does not fit is counted, the rest keep time order",
      [0, 20, 40, 60, 80],
      [20, 20, 20, 20, 20],
      64,
      [0, 21, 42],
      2,
    ],
    ["an exact fit with gaps", [90, 95, 100], [10, 10, 10], 32, [0, 11, 22], 0],
    ["no room for any", [0, 50], [30, 30], 20, [], 2],
  ])("%s", (_n, ats, hs, h, tops, hidden) => {
    expect(placeChips(ats, hs, h)).toEqual({ tops, hidden });
  });
  it("visible chips never overlap and stay inside", () => {
    const ats = [5, 5, 30, 31, 90, 99, 100];
    const hs = [14, 14, 14, 14, 14, 14, 14];
    const { tops, hidden } = placeChips(ats, hs, 80);
    expect(hidden).toBe(ats.length - tops.length);
    tops.forEach((top, i) => {
      expect(top).toBeGreaterThanOrEqual(0);
      expect(top + hs[i]).toBeLessThanOrEqual(80);
      if (i) expect(top).toBeGreaterThanOrEqual(tops[i - 1] + hs[i - 1] + 1);
    });
  });
});
