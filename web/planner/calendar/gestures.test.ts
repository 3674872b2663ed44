process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import {
  columnDays,
  dragCreateSpan,
  dragStarted,
  quarterMinutes,
  resizedSpan,
  shiftedSpan,
  showsCreatePreview,
} from "./gestures";

const t = (s: string) => new Date(s).getTime();
const MIN = 60_000;

describe("quarter-hour steps", () => {
  it.each([
    [0, 40, 0],
    [4, 40, 0],
    [5, 40, 15],
    [-5, 40, -15],
    [40, 40, 60],
    [-41, 40, -60],
    [10, 0, 0],
  ])("dy %d at %d px per hour gives %d minutes", (dy, h, want) => {
    expect(quarterMinutes(dy, h)).toBe(want);
  });
  it.each([
    [35, 70, 1],
    [34, 70, 0],
    [-200, 100, -2],
    [70, undefined, 1],
  ])("dx %d over columns of %s px gives %d days", (dx, w, want) => {
    expect(columnDays(dx, w)).toBe(want);
  });
  it.each([
    [4, 4, false],
    [5, 0, true],
    [0, -5, true],
  ])("moved %d,%d: started %s", (dx, dy, want) => {
    expect(dragStarted(dx, dy)).toBe(want);
  });
});

describe("resizedSpan", () => {
  const s = t("2025-03-03T08:45");
  const e = t("2025-03-03T09:15");
  it.each([
    ["end up by an hour leaves 15 minutes", "end", -60, s, s + 15 * MIN],
    ["end down by 30", "end", 30, s, e + 30 * MIN],
    ["start down past the end leaves 15 minutes", "start", 60, e - 15 * MIN, e],
    ["start up by 15", "start", -15, s - 15 * MIN, e],
  ] as const)("%s", (_n, edge, change, ws, we) => {
    expect(resizedSpan(s, e, edge, change)).toEqual({ start: ws, end: we });
  });
  it("an event without an end counts 30 minutes", () => {
    expect(resizedSpan(s, undefined, "end", 15)).toEqual({ start: s, end: s + 45 * MIN });
  });
  it("the toast's 09:00 – 09:15 after dragging the end of 08:45–09:15", () => {
    expect(resizedSpan(t("2025-03-03T09:00"), t("2025-03-03T10:00"), "end", -45)).toEqual({
      start: t("2025-03-03T09:00"),
      end: t("2025-03-03T09:15"),
    });
  });
});

describe("drag-create", () => {
  it.each([
    ["ends under 15 minutes apart make an hour", 600, 610, { from: 600, to: 660 }],
    ["45 minutes apart make 45 minutes", 600, 645, { from: 600, to: 645 }],
    ["dragging upwards takes the earlier end", 645, 600, { from: 600, to: 645 }],
    ["the same point makes an hour", 600, 600, { from: 600, to: 660 }],
  ])("%s", (_n, a, b, want) => {
    expect(dragCreateSpan(a, b)).toEqual(want);
  });
  it.each([
    [600, 614, false],
    [600, 615, true],
    [615, 600, true],
  ])("preview for %d..%d: %s", (a, b, want) => {
    expect(showsCreatePreview(a, b)).toBe(want);
  });
});

describe("shiftedSpan", () => {
  it.each([
    [
      "a day and a quarter later keeps the length",
      "2025-03-03T09:00",
      "2025-03-03T10:00",
      1,
      15,
      "2025-03-04T09:15",
      "2025-03-04T10:15",
    ],
    ["back across midnight", "2025-03-03T00:15", "2025-03-03T01:00", 0, -30, "2025-03-02T23:45", "2025-03-03T00:30"],
  ])("%s", (_n, s, e, days, min, ws, we) => {
    expect(shiftedSpan(t(s), t(e), days, min)).toEqual({ start: t(ws), end: t(we) });
  });
  it("without an end stays without one", () => {
    expect(shiftedSpan(t("2025-03-03T09:00"), undefined, -1, 0)).toEqual({ start: t("2025-03-02T09:00") });
  });
});
