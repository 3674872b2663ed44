// One to-do of the list: tick, priority, title, note preview, tags, time chip; draggable.
import { memo, useRef, type PointerEvent as ReactPointerEvent } from "react";
import { normalizeTags } from "../../dates";
import type { Todo } from "../../records";
import { useSchedule } from "../../scheduleStore";
import { isCompleted, isTodoOverdue } from "../../todos";
import { useRowDrag, type RowBatch } from "../drag/useRowDrag";
import type { DropTarget } from "../drag/hitTest";
import { LONG_PRESS_MS, TOUCH_SLOP } from "../drag/dragState";
import { PLANNER_SLOTS } from "../slots";
import { priorityLevel, relativeDayLabel, tagColorClass, todoTimeLabel } from "../viewLabels";
import { notePreview } from "./notePreview";

const PRIORITY_WORD = { high: "高", mid: "中", low: "低" } as const;

export interface TodoRowProps {
  todo: Todo;
  parentId?: string;
  inTrash: boolean;
  now: number;
  allTags: readonly string[];
  picked: boolean;
  cursor: boolean;
  selected: boolean;
  nestInto: boolean;
  carried: boolean;
  phonePick: boolean;
  anyPicked: boolean;
  timeOpen: boolean;
  onRowClick(id: string, e: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; pointerType: string }): void;
  onLongPick(id: string): void;
  onContext(id: string, x: number, y: number): void;
  onTime(id: string, chip: HTMLElement | null): void;
  onPriority(id: string, button: HTMLElement): void;
  onTag(tag: string): void;
  onDrop(id: string, target: DropTarget, batchIds?: string[]): void;
  batch(id: string): RowBatch | null;
  onSettle(rect: DOMRect, rowIds: string[]): void;
}

function chipText(todo: Todo, inTrash: boolean, now: number): string {
  if (!inTrash && todo.done && todo.abandonedAt) return "放弃于 " + relativeDayLabel(todo.abandonedAt, now);
  if (!inTrash && isCompleted(todo)) {
    const at = todo.doneAt ?? todo.dueAt;
    return at ? "完成于 " + relativeDayLabel(at, now) : "已完成";
  }
  return todoTimeLabel(todo, false, now);
}

export const TodoRow = memo(function TodoRow(p: TodoRowProps) {
  const { todo } = p;
  const chip = useRef<HTMLButtonElement>(null);
  const press = useRef<{ at: number; x: number; y: number; far: boolean } | null>(null);
  const drag = useRowDrag({
    id: todo.id,
    onClick: (e) => p.onRowClick(todo.id, e),
    onDrop: (target, ids) => p.onDrop(todo.id, target, ids),
    batch: () => p.batch(todo.id),
    onSettle: (rect, ids) => p.onSettle(rect, ids),
  });
  const state = p.inTrash ? "trash" : todo.done ? "done" : "open";
  const overdue = isTodoOverdue(todo, p.now);
  const tags = normalizeTags(todo.tags);
  const preview = notePreview(todo.note ?? "");
  const priority = priorityLevel(todo.priority);
  const open = !todo.done && !p.inTrash;
  const PriorityMenu = PLANNER_SLOTS.priorityMenu;
  const className =
    "row todo-row" +
    (todo.done ? " on" : "") +
    (p.selected ? " sel" : "") +
    (p.picked ? " picked" : "") +
    (p.nestInto ? " nest-into" : "") +
    (p.parentId ? " sub" : "") +
    (drag.dragging ? " drag-lift" : "");

  const down = (e: ReactPointerEvent<HTMLDivElement>) => {
    if ((e.target as Element).closest("button, input, a")) return;
    press.current =
      p.phonePick && e.pointerType === "touch" && e.isPrimary && !p.anyPicked
        ? { at: e.timeStamp, x: e.clientX, y: e.clientY, far: false }
        : null;
    drag.handlers.onPointerDown(e);
  };
  const move = (e: ReactPointerEvent<HTMLDivElement>) => {
    const pr = press.current;
    if (pr && Math.hypot(e.clientX - pr.x, e.clientY - pr.y) > TOUCH_SLOP) pr.far = true;
    drag.handlers.onPointerMove(e);
  };
  const up = (e: ReactPointerEvent<HTMLDivElement>) => {
    const pr = press.current;
    press.current = null;
    drag.handlers.onPointerUp(e);
    if (pr && !pr.far && e.timeStamp - pr.at >= LONG_PRESS_MS) p.onLongPick(todo.id);
  };

  return (
    <div
      className={className}
      id={"workspace-hit-todo-" + todo.id}
      data-row={todo.id}
      data-row-parent={p.parentId}
      data-nest-into={p.nestInto ? "1" : undefined}
      data-pick={p.picked ? "1" : undefined}
      data-picked={p.picked ? "true" : undefined}
      data-cursor={p.cursor ? "true" : undefined}
      data-testid="todo-row"
      style={p.carried ? { height: 0, minHeight: 0, padding: 0, overflow: "hidden", border: 0 } : drag.lift}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={drag.handlers.onPointerCancel}
      onLostPointerCapture={drag.handlers.onLostPointerCapture}
      onContextMenu={(e) => {
        if ((e.nativeEvent as PointerEvent).pointerType === "touch") return;
        if (!PLANNER_SLOTS.itemMenu) return;
        e.preventDefault();
        e.stopPropagation();
        p.onContext(todo.id, e.clientX, e.clientY);
      }}
    >
      <button
        type="button"
        className={"o todo-check tick-box" + (todo.done ? " on" : "")}
        title={todo.done ? "标为未完成" : "完成"}
        aria-label={(todo.done ? "标为未完成 " : "完成 ") + todo.title}
        aria-pressed={todo.done}
        data-state={state}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={() => useSchedule.getState().toggleTodo(todo.id)}
      >
        <svg viewBox="0 0 24 24" aria-hidden="true">
          <path d="M6 12.5l4 4 8-9" />
        </svg>
      </button>
      {open && priority && PriorityMenu ? (
        <button
          type="button"
          className="priority-hit"
          title={"优先级 " + PRIORITY_WORD[todo.priority]}
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => p.onPriority(todo.id, e.currentTarget)}
        >
          <span className="pdot" data-p={priority} />
        </button>
      ) : priority && open ? (
        <span className="priority-hit" title={"优先级 " + PRIORITY_WORD[todo.priority]}>
          <span className="pdot" data-p={priority} />
        </span>
      ) : (
        <span className="priority-hit" />
      )}
      <div className="row-main">
        <div
          className="tt tick-strike"
          data-strike={p.inTrash ? "trash" : todo.done ? "done" : "none"}
          data-done={todo.done && !p.inTrash ? "1" : undefined}
        >
          {todo.title}
        </div>
        {preview || tags.length ? (
          <div className="row-meta">
            {preview ? <span className="sb note-preview">{preview}</span> : null}
            {tags.map((tag) => (
              <button
                key={tag}
                type="button"
                className={"tg " + tagColorClass(tag, p.allTags)}
                data-drop-tag={tag}
                onPointerDown={(e) => e.stopPropagation()}
                onClick={() => p.onTag(tag)}
              >
                {tag}
              </button>
            ))}
          </div>
        ) : null}
      </div>
      <button
        ref={chip}
        type="button"
        className={"tm" + (overdue ? " od" : "") + (todo.dueAt ? "" : " ghost")}
        data-time-chip={todo.id}
        title={todo.dueAt ? "改时间" : "定个时间"}
        aria-expanded={PLANNER_SLOTS.todoTimePopover ? p.timeOpen : undefined}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={() => p.onTime(todo.id, chip.current)}
      >
        {chipText(todo, p.inTrash, p.now)}
      </button>
    </div>
  );
});
