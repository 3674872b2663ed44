// Laying out a month calendar and a week grid over 10,000 events, beside a plain loop over the same days.
// Run: npx vitest bench --run web/planner/calendar
import { afterAll, bench, describe } from "vitest";
import { dayjs, dayKey } from "../dates";
import type { RepeatKind, ScheduleEvent, Todo } from "../records";
import { occurrencesInRange } from "../recurrence";
import { dayGridItems, dayRangeTimes, monthCells } from "./gridData";
import { blockBox, fitHourRange, layoutLanes } from "./hours";
import { placeChips } from "./month";

const START = new Date(2025, 0, 1).getTime();
const REPEATS: RepeatKind[] = ["daily", "weekdays", "weekly", "monthly", "custom"];
/** 10,000 events; `every` in so many repeats (the planner benchmark's list repeats one in three). */
function makeEvents(every: number, days: number): ScheduleEvent[] {
  return Array.from({ length: 10_000 }, (_, i) => {
    const start = START + ((i * 7_919) % days) * 86_400_000 + (i % 48) * 1_800_000;
    const repeat: RepeatKind = i % every === 0 ? REPEATS[(i / every) % REPEATS.length] : "none";
    return {
      id: "i" + i,
      title: "e" + i,
      startAt: new Date(start).toISOString(),
      endAt: new Date(start + 3_600_000).toISOString(),
      remindBeforeMin: 15,
      repeat,
      ...(repeat === "custom"
        ? { repeatCustom: { every: 2, weekdays: [1, 3], until: { kind: "count" as const, count: 40 } } }
        : {}),
      activity: [],
    };
  });
}
// Dense: a third repeat, all within 500 days. Spread: one in fifty repeats, over two years.
const LISTS = { dense: makeEvents(3, 500), spread: makeEvents(50, 730) };
const todos: Todo[] = Array.from({ length: 500 }, (_, i) => ({
  id: "t" + i,
  title: "t" + i,
  dueAt: new Date(START + ((i * 613) % 500) * 86_400_000 + (i % 24) * 3_600_000).toISOString(),
  priority: "mid",
  done: false,
}));
const ANCHOR = "2026-03-15";
const NOW = new Date(2026, 2, 15, 12).getTime();
const CELL_H = 90;
const CHIP_H = 16;
const WEEK = Array.from({ length: 7 }, (_, i) => dayKey(dayjs("2026-03-09").add(i, "day")));
const GRID_DAYS = Array.from({ length: 42 }, (_, i) => dayKey(dayjs("2026-02-23").add(i, "day")));

let sink = 0;
const monthLayout = (events: ScheduleEvent[]) => () => {
  for (const cell of monthCells(events, todos, ANCHOR, NOW)) {
    const placed = placeChips(
      cell.chips.map((c) => c.at),
      cell.chips.map(() => CHIP_H),
      CELL_H,
    );
    sink += placed.tops.length + placed.hidden;
  }
};
const weekLayout = (events: ScheduleEvent[]) => () => {
  const byDay = occurrencesInRange(events, WEEK[0], WEEK[6]);
  const perDay = WEEK.map((day) =>
    dayGridItems(day, { occurrences: byDay.get(day) ?? [], todos, slots: [], drafts: [] }),
  );
  const [from] = fitHourRange(perDay.flatMap((items, i) => dayRangeTimes(WEEK[i], items, NOW)));
  perDay.forEach((items, i) => {
    const d0 = dayjs(WEEK[i]).valueOf();
    for (const l of layoutLanes(items)) sink += blockBox(l, d0, from, 40).top;
  });
};
// The plain loop: every event's start day compared with each day shown.
const baselineDays = (events: ScheduleEvent[], days: readonly string[]) => () => {
  for (const day of days) for (const e of events) if (e.startAt.slice(0, 10) === day) sink++;
};

function perRun(fn: () => void, rounds = 11): number {
  fn();
  const times: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  return times.sort((a, b) => a - b)[Math.floor(rounds / 2)];
}

for (const [name, events] of Object.entries(LISTS)) {
  describe(`calendar layout over ${events.length} events (${name})`, () => {
    bench("baseline: compare day keys, 42 days", baselineDays(events, GRID_DAYS));
    bench("month calendar: occurrences, cells, chip placement", monthLayout(events), { iterations: 20 });
    bench("baseline: compare day keys, 7 days", baselineDays(events, WEEK));
    bench("week grid: occurrences, lanes, blocks", weekLayout(events), { iterations: 20 });
  });
}

afterAll(() => {
  const lines: string[] = [];
  for (const [name, events] of Object.entries(LISTS)) {
    const m = perRun(monthLayout(events));
    const mb = perRun(baselineDays(events, GRID_DAYS));
    const w = perRun(weekLayout(events));
    const wb = perRun(baselineDays(events, WEEK));
    lines.push(
      `month calendar layout (${name}): ${m.toFixed(2)} ms (aim: well under 16 ms), baseline ${mb.toFixed(2)} ms, ratio ${(m / mb).toFixed(2)}x`,
      `week grid layout (${name}): ${w.toFixed(2)} ms (aim: well under 16 ms), baseline ${wb.toFixed(2)} ms, ratio ${(w / wb).toFixed(2)}x`,
    );
  }
  console.log([...lines, `(sink ${sink % 10})`].join("\n"));
});
