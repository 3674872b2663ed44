// Mounts one of the search, reminders, goals, habits or focus views over a seeded plan for the
// browser tests, with the real stores (local storage), toasts and the search button beside it.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../../web/styles.css";
import { useApp } from "../../../web/data/prefs";
import { FocusView } from "../../../web/focus/FocusView";
import type { FocusRecord } from "../../../web/focus/focusRules";
import { startFocusTicker, useFocus } from "../../../web/focus/focusStore";
import { focusSubsystem } from "../../../web/focus/wiring";
import { GoalsView, HabitsView } from "../../../web/planner/goals/GoalsViews";
import type { Goal, Habit } from "../../../web/planner/goals";
import { useGoals } from "../../../web/planner/goalsStore";
import type { ScheduleEvent, Todo } from "../../../web/planner/records";
import { RemindersView } from "../../../web/planner/reminders/RemindersView";
import { startReminders, useReminders } from "../../../web/planner/reminders/store";
import type { CareRules } from "../../../web/planner/reminders/types";
import { SearchButton } from "../../../web/planner/search/GlobalSearch";
import { useSchedule } from "../../../web/planner/scheduleStore";
import { useSelection } from "../../../web/planner/selection";
import { TodayWorkspace } from "../../../web/planner/today/TodayWorkspace";
import { scheduleSubsystem } from "../../../web/planner/wiring";
import { useNav } from "../../../web/shell/navigation";
import { applyTheme } from "../../../web/ui/theme";
import { Toaster } from "../../../web/ui/Toaster";
import { installUndoShortcut, useToasts } from "../../../web/ui/toasts";

interface Seed {
  events?: ScheduleEvent[];
  todos?: Todo[];
  goals?: Goal[];
  habits?: Habit[];
  records?: FocusRecord[];
  care?: Partial<CareRules>;
  theme?: "light" | "dark";
}

type View = "search" | "reminders" | "goals" | "habits" | "focus";

async function mount(view: View, seed: Seed) {
  applyTheme(seed.theme ?? "light");
  scheduleSubsystem.connect?.();
  focusSubsystem.connect?.();
  installUndoShortcut();
  useApp.setState({ prefsHydrated: true });
  const today = new Date();
  const day = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, "0")}-${String(today.getDate()).padStart(2, "0")}`;
  useSchedule.setState({ events: seed.events ?? [], todos: seed.todos ?? [], trash: [], slots: [], hydrated: true, anchor: day, view: "day" });
  useGoals.setState({ goals: seed.goals ?? [], habits: seed.habits ?? [], goalTrash: [], habitTrash: [], hydrated: true });
  if (view === "reminders") {
    await startReminders();
    if (seed.care) useReminders.getState().setCare(seed.care);
  }
  if (view === "focus") {
    await useFocus.getState().hydrate();
    useFocus.setState({ records: seed.records ?? [] });
    startFocusTicker();
  }
  const page = {
    search: () => <TodayWorkspace />,
    reminders: () => <RemindersView />,
    goals: () => <GoalsView />,
    habits: () => <HabitsView />,
    focus: () => <FocusView />,
  }[view];
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <div className="desk" style={{ height: "100vh", display: "flex" }}>
        <nav className="rail" style={{ width: 60, display: "flex", justifyContent: "center", paddingTop: 14, borderRight: "1px solid var(--line)" }}>
          <SearchButton className="rbtn" />
        </nav>
        <main style={{ flex: 1, minWidth: 0, height: "100vh" }}>{page()}</main>
      </div>
      <Toaster />
    </StrictMode>,
  );
}

Object.assign(window, { __harness: { mount, useSchedule, useSelection, useToasts, useApp, useNav, useGoals, useFocus, useReminders } });
