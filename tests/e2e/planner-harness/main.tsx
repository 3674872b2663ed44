// Mounts one planner view over a seeded schedule for the browser tests: the hash names the view,
// `window.__harness` reaches the stores and what the view reported.
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import "./harness.css";
import { applyTheme } from "../../../web/ui/theme";
import { Toaster } from "../../../web/ui/Toaster";
import { useToasts } from "../../../web/ui/toasts";
import { setPlannerPorts } from "../../../web/planner/ports";
import { useSchedule } from "../../../web/planner/scheduleStore";
import { DayCalendar, WeekCalendar } from "../../../web/planner/calendar/Calendars";
import { MonthCalendar } from "../../../web/planner/calendar/MonthCalendar";
import { DayTimeline, PeriodTimeline } from "../../../web/planner/calendar/Timeline";
import { ItemDetailPane, type DetailSel } from "../../../web/planner/detail/ItemDetailPane";
import { ItemEditorDialog } from "../../../web/planner/editors/ItemEditorDialog";
import { RecurrenceEditor } from "../../../web/planner/editors/RecurrenceEditor";
import { useAttachments } from "../../../web/attachments";
import { freshAttachments } from "../../../web/attachments/testing";
import { TodayWorkspace } from "../../../web/planner/today/TodayWorkspace";
import { useNav } from "../../../web/shell/navigation";
import type { RepeatKind, ScheduleEvent, Todo } from "../../../web/planner/records";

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
  /** Items the detail view can switch between (the first is shown). */
  sels?: DetailSel[];
  editor?: { type: "event" | "todo"; id: string; day?: string; isNew?: boolean };
  repeat?: { repeat: RepeatKind; firstAt: string };
  workspace?: { pane: "list" | "line" | "cal"; view: "day" | "week" | "month" };
}

function DetailHost({ sels, day }: { sels: DetailSel[]; day: string }) {
  const [sel, setSel] = useState(sels[0]);
  const [editing, setEditing] = useState(false);
  const target = useSchedule((s) =>
    sel.kind === "event" ? s.events.find((e) => e.id === sel.id) : s.todos.find((t) => t.id === sel.id),
  );
  return (
    <div style={{ display: "flex", gap: 16 }}>
      <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
        {sels.map((x) => (
          <button key={x.id} type="button" data-testid={"pick-" + x.id} onClick={() => setSel(x)}>
            {x.id}
          </button>
        ))}
      </div>
      <div
        className="workspace-detail"
        style={{ width: 380, height: 720, border: "1px solid var(--line)", borderRadius: 12, overflow: "hidden" }}
      >
        <ItemDetailPane
          sel={sel}
          day={day}
          onClose={report("close")}
          onEdit={() => setEditing(true)}
          onRetarget={setSel}
        />
      </div>
      {editing && target && (
        <ItemEditorDialog
          target={
            sel.kind === "event"
              ? { type: "event", item: target as ScheduleEvent, day: sel.day }
              : { type: "todo", item: target as Todo }
          }
          isNew={false}
          onClose={() => setEditing(false)}
        />
      )}
    </div>
  );
}

function EditorHost({ editor }: { editor: NonNullable<Seed["editor"]> }) {
  const [open, setOpen] = useState(true);
  const item = useSchedule.getState()[editor.type === "event" ? "events" : "todos"].find((x) => x.id === editor.id);
  if (!open) return <div data-testid="editor-closed">closed</div>;
  const blankEvent: ScheduleEvent = {
    id: "new",
    title: "",
    startAt: new Date().toISOString(),
    remindBeforeMin: 15,
    repeat: "none",
    activity: [],
  };
  const target =
    editor.type === "event"
      ? { type: "event" as const, item: (item as ScheduleEvent) ?? blankEvent, day: editor.day }
      : { type: "todo" as const, item: item as Todo };
  return <ItemEditorDialog target={target} isNew={!!editor.isNew} onClose={() => setOpen(false)} />;
}

function View({ name, day, seed }: { name: string; day: string; seed: Seed }) {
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
      return (
        <PeriodTimeline
          day={anchor}
          mode={name === "timeline-week" ? "week" : "month"}
          onDay={(d) => setAnchor(d)}
          onOpen={onOpen}
          onCreate={onCreate}
          onContext={onContext}
        />
      );
    case "workspace":
      return (
        <div style={{ height: "calc(100vh - 32px)" }}>
          <TodayWorkspace />
        </div>
      );
    case "detail":
      return <DetailHost sels={seed.sels ?? []} day={day} />;
    case "editor":
      return <EditorHost editor={seed.editor!} />;
    case "repeat":
      return (
        <RecurrenceEditor
          repeat={seed.repeat!.repeat}
          firstAt={seed.repeat!.firstAt}
          onPick={report("pick")}
          onClose={report("close")}
        />
      );
    default:
      return <div>unknown view {name}</div>;
  }
}

function mount(name: string, seed: Seed) {
  applyTheme(seed.theme ?? "light");
  setPlannerPorts({ pushToast: (input) => useToasts.getState().push(input) });
  if (seed.workspace) {
    useNav.getState().setPane(seed.workspace.pane);
  }
  freshAttachments();
  void useAttachments.getState().hydrate();
  useSchedule.setState({
    events: seed.events ?? [],
    todos: seed.todos ?? [],
    trash: [],
    slots: [],
    hydrated: true,
    anchor: seed.day,
    view: seed.workspace?.view ?? "day",
  });
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <div
        className="harness"
        style={{ padding: 16, background: "var(--page)", minHeight: "100vh", boxSizing: "border-box" }}
      >
        <View name={name} day={seed.day} seed={seed} />
      </div>
      <Toaster />
    </StrictMode>,
  );
}

Object.assign(window, { __harness: { mount, calls, useSchedule, useToasts, useAttachments } });
