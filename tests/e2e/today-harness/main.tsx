// Mounts the today workspace over a seeded schedule for the browser tests, with the page's real
// toasts and undo shortcut; `window.__harness` reaches the stores.
import { useNav } from "../../../web/shell/navigation";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../../web/styles.css";
import { useApp } from "../../../web/data/prefs";
import { setPlannerPorts } from "../../../web/planner/ports";
import type { ScheduleEvent, Todo } from "../../../web/planner/records";
import { useSchedule } from "../../../web/planner/scheduleStore";
import { useSelection } from "../../../web/planner/selection";
import { useTodoDrag } from "../../../web/planner/today/drag/dragState";
import { TodayWorkspace } from "../../../web/planner/today/TodayWorkspace";
import { applyTheme } from "../../../web/ui/theme";
import { Toaster } from "../../../web/ui/Toaster";
import { installUndoShortcut, useToasts } from "../../../web/ui/toasts";

interface Seed {
  events?: ScheduleEvent[];
  todos?: Todo[];
  trash?: Todo[];
  listTags?: string[];
  theme?: "light" | "dark";
  pane?: "list" | "line" | "cal";
  view?: "day" | "week" | "month";
  /** The phone layout: long-press picking, the compact filter toggle. */
  phone?: boolean;
}

function mount(seed: Seed) {
  applyTheme(seed.theme ?? "light");
  setPlannerPorts({
    pushToast: (input) => useToasts.getState().push(input),
    dismissToasts: ({ scope, key }) => {
      if (scope !== undefined) useToasts.getState().dismissScope(scope);
      if (key !== undefined) useToasts.getState().dismissKey(key);
    },
  });
  installUndoShortcut();
  useApp.setState({ prefsHydrated: true, listTags: seed.listTags ?? [] });
  useNav.setState({ pane: seed.pane ?? "list" });
  const today = new Date();
  const day = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, "0")}-${String(today.getDate()).padStart(2, "0")}`;
  useSchedule.setState({
    events: seed.events ?? [],
    todos: seed.todos ?? [],
    trash: seed.trash ?? [],
    slots: [],
    hydrated: true,
    anchor: day,
    view: seed.view ?? "day",
  });
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <div style={{ height: "100vh" }} data-phone={seed.phone ? "web" : undefined}>
        <TodayWorkspace phonePick={!!seed.phone} />
      </div>
      <Toaster />
    </StrictMode>,
  );
}

Object.assign(window, { __harness: { mount, useSchedule, useSelection, useToasts, useApp, useTodoDrag } });
