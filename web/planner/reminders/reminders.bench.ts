// Cost of rebuilding a day's reminder list and of one tick over 10,000 events and 10,000
// to-dos of today, each beside a plain loop over the same records; the aim is one 16 ms frame.
// Run: npx vitest bench --run web/planner/reminders
import { afterAll, bench, describe } from "vitest";
import type { ScheduleEvent, Todo } from "../records";
import { ReminderEngine } from "./engine";
import { eventsOn, todosOn } from "./store";
import { CARE_DEFAULTS, type EngineOps, type ReminderItem } from "./types";

const N = 10_000;
const DAY0 = new Date();
DAY0.setHours(0, 0, 0, 0);
const NOW = DAY0.getTime() + 13 * 3_600_000;
const created = [{ at: new Date(DAY0.getTime() - 86_400_000).toISOString(), text: "创建" }];
const events: ScheduleEvent[] = Array.from({ length: N }, (_, i) => ({
  id: "e" + i,
  title: "事 " + i,
  startAt: new Date(DAY0.getTime() + (i % 1440) * 60_000).toISOString(),
  remindBeforeMin: 15,
  repeat: "none",
  activity: created,
}));
const todos: Todo[] = Array.from({ length: N }, (_, i) => ({
  id: "t" + i,
  title: "待办 " + i,
  dueAt: new Date(DAY0.getTime() + ((i * 7) % 1440) * 60_000).toISOString(),
  priority: "mid",
  done: false,
  activity: created,
}));
const care = { ...CARE_DEFAULTS, quietStart: "08:00", quietEnd: "08:00" };

let now = NOW;
let plan = events;
const lists = new Map<string, ReminderItem[]>();
const ops: EngineOps = {
  now: () => now,
  notify: () => {},
  inApp: () => {},
  quiet: () => ({ start: care.quietStart, end: care.quietEnd, meeting: care.meeting }),
  eventsToday: () => eventsOn(plan, now, care),
  todosToday: () => todosOn(todos, now, care),
  care: () => care,
  briefContent: () => ({ title: "", body: "" }),
  sittingMin: () => 0,
  resetSitting: () => {},
  onBrief: () => {},
  load: (d) => lists.get(d),
  save: (d, items) => void lists.set(d, items),
  adopt: (it) => it,
  forgotten: () => false,
  occurrenceBackAt: () => undefined,
};
const engine = new ReminderEngine(ops);
engine.start(30_000, false);

let sink = 0;
const rebuild = () => {
  engine.rebuild();
  sink += engine.list().length;
};
// One event moved by a minute: a new list with one new record, as the schedule store makes it.
let moved = 0;
const rebuildAfterChange = () => {
  const i = moved++ % N;
  const ev = plan[i]!;
  plan = plan.slice();
  plan[i] = { ...ev, startAt: new Date(Date.parse(ev.startAt) + 60_000).toISOString() };
  engine.rebuild();
  sink += engine.list().length;
};
const tick = () => {
  now += 30_000;
  engine.tick();
  sink++;
};
// The plain loop: each record's due time against the clock.
const baseline = () => {
  for (const e of events) if (Date.parse(e.startAt) - e.remindBeforeMin * 60_000 <= now) sink++;
  for (const t of todos) if (Date.parse(t.dueAt!) <= now) sink++;
};

function perRun(fn: () => void, rounds = 5): number {
  fn();
  const times: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  return times.sort((a, b) => a - b)[Math.floor(rounds / 2)]!;
}

describe("reminders over " + N + " events and " + N + " to-dos", () => {
  bench("baseline: due check per record", baseline);
  bench("rebuild the day list", rebuild, { iterations: 10 });
  bench("rebuild after one event changed", rebuildAfterChange, { iterations: 10 });
  bench("one tick", tick, { iterations: 10 });
});

afterAll(() => {
  const b = perRun(baseline);
  const line = (name: string, ms: number) =>
    `${name}: ${ms.toFixed(1)} ms, baseline ${b.toFixed(1)} ms, ratio ${(ms / b).toFixed(2)}x (aim: under one 16 ms frame${ms < 16 ? ", met" : ", NOT met"})`;
  console.log(
    [
      line("reminder rebuild", perRun(rebuild)),
      line("reminder rebuild after one change", perRun(rebuildAfterChange)),
      line("reminder tick", perRun(tick)),
      `(sink ${sink % 10})`,
    ].join("\n"),
  );
});
