// Rendering the month calendar over 10,000 events beside rendering 42 plain day cells, both with React.
// Run: npx vitest bench --run web/planner/calendar
import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { afterAll, bench, describe } from "vitest";
import type { RepeatKind, ScheduleEvent } from "../records";
import { useSchedule } from "../scheduleStore";
import { MonthCalendar } from "./MonthCalendar";
import { monthGridDays } from "./month";

const START = new Date(2025, 0, 1).getTime();
const REPEATS: RepeatKind[] = ["daily", "weekdays", "weekly", "monthly"];
// One in fifty repeats, spread over two years.
const events: ScheduleEvent[] = Array.from({ length: 10_000 }, (_, i) => {
  const start = START + ((i * 7_919) % 730) * 86_400_000 + (i % 48) * 1_800_000;
  return {
    id: "i" + i,
    title: "事" + i,
    startAt: new Date(start).toISOString(),
    endAt: new Date(start + 3_600_000).toISOString(),
    remindBeforeMin: 15,
    repeat: i % 50 === 0 ? REPEATS[(i / 50) % REPEATS.length] : "none",
    activity: [],
  };
});
const ANCHOR = "2026-03-15";
const DAYS = monthGridDays(ANCHOR);
const noop = () => {};

let flip = 0;
function renderOnce(make: () => ReturnType<typeof createElement>): void {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  flushSync(() => root.render(make()));
  root.unmount();
  host.remove();
}
const month = () => renderOnce(() => createElement(MonthCalendar, { anchor: ANCHOR, onOpen: noop, key: flip++ }));
const plain = () =>
  renderOnce(() =>
    createElement(
      "div",
      { className: "mgrid" },
      DAYS.map((d) =>
        createElement("div", { key: d, className: "mc" }, createElement("div", { className: "mc-d" }, d.slice(8))),
      ),
    ),
  );

useSchedule.setState({ events, todos: [], trash: [], slots: [], hydrated: true });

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

describe("rendering the month calendar over " + events.length + " events", () => {
  bench("baseline: 42 plain day cells", plain);
  bench("MonthCalendar", month, { iterations: 20 });
});

afterAll(() => {
  const m = perRun(month);
  const b = perRun(plain);
  console.log(
    `month calendar render: ${m.toFixed(2)} ms, baseline (42 plain cells) ${b.toFixed(2)} ms, ratio ${(m / b).toFixed(1)}x`,
  );
});
