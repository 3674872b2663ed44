// Mounts one planner view over a seeded schedule for the browser tests: the hash names the view,
// `window.__harness` reaches the stores and what the view reported.
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import "../../../web/styles.css";
import { applyTheme } from "../../../web/ui/theme";
import { Toaster } from "../../../web/ui/Toaster";
import { useToasts } from "../../../web/ui/toasts";
import { setPlannerPorts } from "../../../web/planner/ports";
import { useSchedule } from "../../../web/planner/scheduleStore";
import { DayCalendar, WeekCalendar } from "../../../web/planner/calendar/Calendars";
import { MonthCalendar } from "../../../web/planner/calendar/MonthCalendar";
import { DayTimeline, PeriodTimeline } from "../../../web/planner/calendar/Timeline";
import type { ScheduleEvent, Todo } from "../../../web/planner/records";

const calls: unknown[][] = [];
const report =
  (name: string) =>
  (...args: unknown[]) =>
    calls.push([name, ...args]);

interface Seed {
  events?: ScheduleEvent[];
  todos?: Todo[];
  theme?: "light" | "dark";
  day: string;
}

function View({ name, day }: { name: string; day: string }) {
  const [anchor, setAnchor] = useState(day);
  const onOpen = report("open");
  const onCreate = report("create");
  const onContext = report("context");
  switch (name) {
    case "day":
      return <DayCalendar day={anchor} onOpen={onOpen} onCreate={onCreate} onContext={onContext} />;
    case "week":
      return <WeekCalendar anchor={anchor} onOpen={onOpen} onCreate={onCreate} />;
    case "month":
      return <MonthCalendar anchor={anchor} onOpen={onOpen} onPickDay={setAnchor} />;
    case "timeline":
      return <DayTimeline day={anchor} onOpen={onOpen} onCreate={onCreate} onContext={onContext} />;
    case "timeline-week":
    case "timeline-month":
      return <PeriodTimeline day={anchor} mode={name === "timeline-week" ? "week" : "month"} onDay={(d) => setAnchor(d)} onOpen={onOpen} onCreate={onCreate} onContext={onContext} />;
    default:
      return <div>unknown view {name}</div>;
  }
}

function mount(name: string, seed: Seed) {
  applyTheme(seed.theme ?? "light");
  setPlannerPorts({ pushToast: (input) => useToasts.getState().push(input) });
  useSchedule.setState({ events: seed.events ?? [], todos: seed.todos ?? [], trash: [], slots: [], hydrated: true, anchor: seed.day });
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <div className="harness" style={{ padding: 16, background: "var(--page)", minHeight: "100vh", boxSizing: "border-box" }}>
        <View name={name} day={seed.day} />
      </div>
      <Toaster />
    </StrictMode>,
  );
}

Object.assign(window, { __harness: { mount, calls, useSchedule, useToasts } });
