// Where the other planner views plug into the today workspace. Each slot is filled by the view
// that owns it; until then the workspace shows that pane's empty state and no control for it.
import type { ComponentType } from "react";
import type { ScheduleEvent, Todo } from "../records";
import type { Scale } from "./layout";
import {
  CalendarPane,
  DetailColumn,
  EditorSlot,
  ItemMenuSlot,
  PrioritySlot,
  TimelinePane,
  TodoTimeSlot,
} from "../calendar/panes";

export type ItemSelection = { kind: "todo"; id: string } | { kind: "event"; id: string; day: string };

export interface PaneProps {
  anchor: string;
  scale: Scale;
  selected: ItemSelection | null;
  onOpen(sel: ItemSelection): void;
  /** A day header asks for that day, at day scale when `toDay`. */
  onDay(day: string, toDay?: boolean): void;
  /** A gap or a drag-create: the editor opens on a new event from `start` to `end`. */
  onCreate(start: string, end: string): void;
  /** A right click or the menu key on an item. */
  onContext(
    target: { kind: "todo"; id: string } | { kind: "event"; id: string; day: string },
    x: number,
    y: number,
  ): void;
}

export interface DetailProps {
  selected: ItemSelection;
  onClose(): void;
  /** Retargets the detail to another item. */
  onSelect(sel: ItemSelection): void;
  /** Opens the editor on the selected item, if it still exists. */
  onEdit(): void;
  /** Opens the to-do's context menu at the button with the repeat editor open. */
  onRepeat(button: HTMLElement): void;
}

export interface TodoTimePopoverProps {
  todoId: string;
  anchor: HTMLElement;
  onClose(): void;
}

export interface PriorityMenuProps {
  todoId: string;
  anchor: HTMLElement;
  onClose(): void;
}

export interface ItemMenuProps {
  target: { kind: "todo"; id: string } | { kind: "event"; id: string; day: string } | { kind: "picked" };
  x: number;
  y: number;
  /** Focus returns here when the menu closes. */
  keyboardOpener?: HTMLElement;
  /** Opens with the repeat editor already open. */
  editRepeat?: boolean;
  onClose(): void;
}

export interface ItemEditorProps {
  target: { type: "event"; item: ScheduleEvent; day?: string } | { type: "todo"; item: Todo };
  isNew?: boolean;
  onClose(): void;
}

export interface PlannerSlots {
  /** The timeline at day, week or month scale. */
  timeline: ComponentType<PaneProps> | null;
  /** The calendars at day, week or month scale. */
  calendar: ComponentType<PaneProps> | null;
  /** The selected item's detail panel. */
  detail: ComponentType<DetailProps> | null;
  todoTimePopover: ComponentType<TodoTimePopoverProps> | null;
  priorityMenu: ComponentType<PriorityMenuProps> | null;
  /** The item context menu, and the menu for the picked to-dos. */
  itemMenu: ComponentType<ItemMenuProps> | null;
  /** The item editor dialog (also for a new event). */
  itemEditor: ComponentType<ItemEditorProps> | null;
}

export const PLANNER_SLOTS: PlannerSlots = {
  timeline: TimelinePane,
  calendar: CalendarPane,
  detail: DetailColumn,
  todoTimePopover: TodoTimeSlot,
  priorityMenu: PrioritySlot,
  itemMenu: ItemMenuSlot,
  itemEditor: EditorSlot,
};
