process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import { blockBox, fitHourHeight, fitHourRange, layoutLanes, type GridItem } from "./hours";

const t = (s: string) => new Date(s).getTime();

describe("fitHourRange", () => {
  it.each([
    ["nothing: 08-22", [], [8, 22]],
    ["06:30-07:15 opens at 06", [t("2025-03-03T06:30"), t("2025-03-03T07:15")], [6, 22]],
    ["22:10 extends to 23", [t("2025-03-03T22:10")], [8, 23]],
    ["22:00 on the hour keeps 22", [t("2025-03-03T22:00")], [8, 22]],
    ["an end clipped to the day (23:59:59.999) reaches 24", [t("2025-03-04T00:00") - 1], [8, 24]],
    ["midnight opens at 00", [t("2025-03-03T00:00")], [0, 22]],
    ["NaN is ignored", [NaN], [8, 22]],
  ])("%s", (_n, times, want) => {
    expect(fitHourRange(times as number[])).toEqual(want);
  });
});

const item = (key: string, from: string, to: string, kind: GridItem["kind"] = "event"): GridItem => ({
  key,
  kind,
  start: t("2025-03-03T" + from),
  end: t("2025-03-03T" + to),
});

describe("layoutLanes", () => {
  const lanesOf = (items: GridItem[]) =>
    Object.fromEntries(layoutLanes(items).map((l) => [l.item.key, [l.lane, l.lanes]]));

  it.each([
    [
      "two overlapping share half and half; a third after both is full width",
      [item("a", "09:00", "10:00"), item("b", "09:30", "10:30"), item("c", "10:30", "11:00")],
      { a: [0, 2], b: [1, 2], c: [0, 1] },
    ],
    [
      "an item starting at the latest end opens a new cluster",
      [item("a", "09:00", "10:00"), item("b", "10:00", "11:00")],
      { a: [0, 1], b: [0, 1] },
    ],
    [
      "a freed lane is reused inside one cluster",
      [item("a", "09:00", "12:00"), item("b", "09:00", "10:00"), item("c", "10:00", "11:00")],
      { b: [0, 2], a: [1, 2], c: [0, 2] },
    ],
    [
      "three at once take three lanes, input order does not matter",
      [item("c", "09:20", "09:50"), item("a", "09:00", "10:00"), item("b", "09:10", "09:40")],
      { a: [0, 3], b: [1, 3], c: [2, 3] },
    ],
    [
      "equal starts sort by end",
      [item("long", "09:00", "11:00"), item("short", "09:00", "09:30")],
      { short: [0, 2], long: [1, 2] },
    ],
  ])("%s", (_n, items, want) => {
    expect(lanesOf(items)).toEqual(want);
  });
});

describe("blockBox", () => {
  const day = t("2025-03-03T00:00");
  it.each([
    [
      "one hour at 09:00 from 08 with 40 px hours",
      item("a", "09:00", "10:00"),
      { left: 0, width: 100, top: 40, height: 38 },
    ],
    ["a short event keeps 20 px", item("a", "09:00", "09:10"), { left: 0, width: 100, top: 40, height: 20 }],
    ["a short to-do keeps 28 px", item("a", "09:00", "09:10", "todo"), { left: 0, width: 100, top: 40, height: 28 }],
    [
      "an item before the first hour sticks to the top",
      item("a", "07:00", "09:00"),
      { left: 0, width: 100, top: 0, height: 78 },
    ],
  ])("%s", (_n, it0, want) => {
    expect(blockBox({ item: it0, lane: 0, lanes: 1 }, day, 8, 40)).toEqual(want);
  });
  it("a span from the day before is clipped at midnight", () => {
    const it0 = { key: "x", kind: "event" as const, start: t("2025-03-02T22:00"), end: t("2025-03-03T02:00") };
    expect(blockBox({ item: it0, lane: 1, lanes: 2 }, day, 0, 30)).toEqual({ left: 50, width: 50, top: 0, height: 58 });
  });
});

describe("fitHourHeight", () => {
  it.each([
    ["fills the container", 38, 14, 36, 736, 50],
    ["never below the minimum", 38, 14, 36, 300, 38],
    ["unmeasured keeps the minimum", 30, 14, 71, NaN, 30],
  ])("%s", (_n, min, hours, kept, h, want) => {
    expect(fitHourHeight(min, hours, kept, h)).toBe(want);
  });
});

describe("layoutLanes against a plain lane search", () => {
  // The rule spelled out: lowest lane whose last end is at or before the start.
  function reference(items: GridItem[]) {
    const sorted = [...items].sort((a, b) => a.start - b.start || a.end - b.end);
    const out: Record<string, [number, number]> = {};
    let cluster: string[] = [];
    let ends: number[] = [];
    let latest = -Infinity;
    for (const it0 of sorted) {
      if (cluster.length && it0.start >= latest) {
        for (const k of cluster) out[k][1] = ends.length;
        cluster = [];
        ends = [];
      }
      let lane = ends.findIndex((e) => e <= it0.start);
      if (lane < 0) lane = ends.push(it0.end) - 1;
      else ends[lane] = it0.end;
      out[it0.key] = [lane, 0];
      latest = cluster.length ? Math.max(latest, it0.end) : it0.end;
      cluster.push(it0.key);
    }
    for (const k of cluster) out[k][1] = ends.length;
    return out;
  }
  it.each([1, 2, 3, 4, 5])("seed %d", (seed) => {
    let x = seed;
    const rnd = (n: number) => ((x = (x * 1_103_515_245 + 12_345) % 2 ** 31), x % n);
    const items: GridItem[] = Array.from({ length: 60 }, (_, i) => {
      const start = t("2025-03-03T08:00") + rnd(48) * 15 * 60_000;
      return { key: "k" + i, kind: "event", start, end: start + (1 + rnd(8)) * 15 * 60_000 };
    });
    const got = Object.fromEntries(layoutLanes(items).map((l) => [l.item.key, [l.lane, l.lanes]]));
    expect(got).toEqual(reference(items));
  });
});
