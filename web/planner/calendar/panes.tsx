// The timeline and calendar panes, the detail column and the pop-ups as the today workspace hosts
// them: each holds the editor and context menu it opens.
import { useState } from "react";
import type {
  DetailProps,
  ItemEditorProps,
  ItemMenuProps,
  PaneProps,
  PriorityMenuProps,
  TodoTimePopoverProps,
} from "../today/slots";
import { useSchedule } from "../scheduleStore";
import type { ScheduleEvent, Todo } from "../records";
import { PriorityPopover } from "../detail/parts";
import { ItemContextMenu, type MenuTarget } from "../editors/ItemContextMenu";
import { ItemEditorDialog } from "../editors/ItemEditorDialog";
import { PickedItemsMenu } from "../editors/PickedItemsMenu";
import { TodoTimePopover } from "../editors/TodoTimePopover";
import { DayCalendar, WeekCalendar } from "./Calendars";
import { MonthCalendar } from "./MonthCalendar";
import { DayTimeline, PeriodTimeline } from "./Timeline";
import type { ContextTarget, OpenFn } from "./viewKit";
import { ItemDetailPane } from "../detail/lazyDetailPane";

type Editing = { kind: "new"; start: string; end: string } | null;

function newEvent(start: string, end: string): ScheduleEvent {
  return { id: "new", title: "", startAt: start, endAt: end, remindBeforeMin: 15, repeat: "none", activity: [] };
}

/** The editor for a new event and the context menu, opened from a pane. */
function usePaneDialogs() {
  const [editing, setEditing] = useState<Editing>(null);
  const [menu, setMenu] = useState<{ target: MenuTarget; x: number; y: number } | null>(null);
  const onCreate = (start: string, end: string) => setEditing({ kind: "new", start, end });
  const onContext = (target: ContextTarget, x: number, y: number) => setMenu({ target, x, y });
  const dialogs = (
    <>
      {editing && (
        <ItemEditorDialog
          target={{ type: "event", item: newEvent(editing.start, editing.end) }}
          isNew
          onClose={() => setEditing(null)}
        />
      )}
      {menu && <ItemContextMenu key={JSON.stringify(menu.target)} {...menu} onClose={() => setMenu(null)} />}
    </>
  );
  return { onCreate, onContext, dialogs };
}

const opener =
  (onOpen: PaneProps["onOpen"]): OpenFn =>
  (kind, id, day) => {
    if (kind === "todo") onOpen({ kind: "todo", id });
    else onOpen({ kind: "event", id, day: day ?? useSchedule.getState().anchor });
  };

export function TimelinePane({ anchor, scale, selected, onOpen, onDay }: PaneProps) {
  const d = usePaneDialogs();
  const open = opener(onOpen);
  return (
    <>
      {scale === "day" ? (
        <DayTimeline day={anchor} sel={selected} onOpen={open} onCreate={d.onCreate} onContext={d.onContext} />
      ) : (
        <PeriodTimeline
          day={anchor}
          mode={scale}
          sel={selected}
          onDay={onDay}
          onOpen={open}
          onCreate={d.onCreate}
          onContext={d.onContext}
        />
      )}
      {d.dialogs}
    </>
  );
}

export function CalendarPane({ anchor, scale, selected, onOpen, onDay }: PaneProps) {
  const d = usePaneDialogs();
  const open = opener(onOpen);
  return (
    <>
      {scale === "day" && (
        <DayCalendar day={anchor} sel={selected} onOpen={open} onCreate={d.onCreate} onContext={d.onContext} />
      )}
      {scale === "week" && <WeekCalendar anchor={anchor} sel={selected} onOpen={open} onCreate={d.onCreate} />}
      {scale === "month" && (
        <MonthCalendar anchor={anchor} sel={selected} onOpen={open} onPickDay={(day) => onDay(day, true)} />
      )}
      {d.dialogs}
    </>
  );
}

export function DetailColumn({ selected, onClose, onSelect }: DetailProps) {
  const anchor = useSchedule((s) => s.anchor);
  const [editing, setEditing] = useState(false);
  const item = useSchedule((s) =>
    selected.kind === "event" ? s.events.find((e) => e.id === selected.id) : s.todos.find((t) => t.id === selected.id),
  );
  return (
    <>
      <ItemDetailPane
        sel={selected}
        day={anchor}
        onClose={onClose}
        onEdit={() => setEditing(true)}
        onRetarget={(sel) =>
          onSelect(
            sel.kind === "todo" ? { kind: "todo", id: sel.id } : { kind: "event", id: sel.id, day: sel.day ?? anchor },
          )
        }
      />
      {editing && item && (
        <ItemEditorDialog
          target={
            selected.kind === "event"
              ? { type: "event", item: item as ScheduleEvent, day: selected.day }
              : { type: "todo", item: item as Todo }
          }
          isNew={false}
          onClose={() => setEditing(false)}
        />
      )}
    </>
  );
}

export function ItemMenuSlot({ target, x, y, onClose }: ItemMenuProps) {
  if (target.kind === "picked") return <PickedItemsMenu x={x} y={y} onClose={onClose} />;
  return <ItemContextMenu target={target} x={x} y={y} onClose={onClose} />;
}

export function TodoTimeSlot({ todoId, anchor, onClose }: TodoTimePopoverProps) {
  const todo = useSchedule((s) => s.todos.find((t) => t.id === todoId));
  if (!todo) return null;
  return <TodoTimePopover todo={todo} anchorEl={anchor} onClose={onClose} />;
}

export function PrioritySlot({ todoId, anchor, onClose }: PriorityMenuProps) {
  return <PriorityPopover todoId={todoId} anchor={anchor} onClose={onClose} />;
}

export function EditorSlot({ target, isNew, onClose }: ItemEditorProps) {
  return <ItemEditorDialog target={target} isNew={!!isNew} onClose={onClose} />;
}
