// Small pieces of the detail panels: the frame, checklist, activity log, priority menu and tomato.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { dayjs } from "../dates";
import type { ActivityEntry, Priority, Subtask } from "../records";
import { useSchedule } from "../scheduleStore";

export function DetailFrame({
  onClose,
  onEdit,
  menu,
  children,
}: {
  onClose(): void;
  onEdit?: () => void;
  menu: (close: () => void) => ReactNode;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const down = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener("pointerdown", down, true);
    return () => window.removeEventListener("pointerdown", down, true);
  }, [open]);
  return (
    <div className="det-frame" data-testid="item-detail">
      <div className="det-head">
        <span className="det-bar" aria-hidden />
        <span className="det-h">详情</span>
        {onEdit && (
          <button type="button" className="det-ic" title="编辑" aria-label="编辑" onClick={onEdit}>
            ✎
          </button>
        )}
        <div className="det-more" ref={box}>
          <button
            type="button"
            className="det-ic"
            title="更多"
            aria-label="更多"
            aria-expanded={open}
            onClick={() => setOpen(!open)}
          >
            ⋯
          </button>
          {open && (
            <div className="det-menu" role="menu">
              {menu(() => setOpen(false))}
            </div>
          )}
        </div>
        <button type="button" className="det-ic" title="关闭" aria-label="关闭" onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="det">{children}</div>
    </div>
  );
}

export function MenuItem({ children, danger, onClick }: { children: ReactNode; danger?: boolean; onClick(): void }) {
  return (
    <button type="button" role="menuitem" className={"det-mi" + (danger ? " danger" : "")} onClick={onClick}>
      {children}
    </button>
  );
}

export function Checklist({
  kind,
  id,
  subtasks,
}: {
  kind: "event" | "todo";
  id: string;
  subtasks: readonly Subtask[];
}) {
  const [text, setText] = useState("");
  const s = useSchedule.getState();
  const done = subtasks.filter((x) => x.done).length;
  return (
    <section className="dsec checklist">
      <h3>
        {kind === "event" ? "准备清单" : "拆解"}
        {subtasks.length > 0 && <span className="dsec-n">{done + " / " + subtasks.length}</span>}
      </h3>
      {subtasks.length > 0 && (
        <div className="ck-bar">
          <i style={{ width: (done / subtasks.length) * 100 + "%" }} />
        </div>
      )}
      {subtasks.map((x) => (
        <div key={x.id} className={"ck-row" + (x.done ? " on" : "")}>
          <span
            role="checkbox"
            tabIndex={0}
            aria-checked={x.done}
            aria-label={x.title}
            className="ck-box"
            onClick={() => s.toggleSubtask(kind, id, x.id)}
            onKeyDown={(e) => {
              if (e.key === " " || e.key === "Enter") {
                e.preventDefault();
                s.toggleSubtask(kind, id, x.id);
              }
            }}
          />
          <span className="ck-t">{x.title}</span>
          <button
            type="button"
            className="ck-rm"
            title="移除"
            aria-label={"移除「" + x.title + "」"}
            onClick={() => s.removeSubtask(kind, id, x.id)}
          >
            ✕
          </button>
        </div>
      ))}
      <input
        className="ck-add"
        value={text}
        maxLength={200}
        placeholder={kind === "event" ? "添加一项" : "添加一步"}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== "Enter" || e.nativeEvent.isComposing || e.keyCode === 229 || !text.trim()) return;
          s.addSubtask(kind, id, text);
          setText("");
        }}
      />
    </section>
  );
}

export function ActivityLog({ activity }: { activity: readonly ActivityEntry[] }) {
  const [open, setOpen] = useState(false);
  return (
    <section className="dsec">
      <button
        type="button"
        className={"sec" + (open ? "" : " fold")}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        活动记录 <span className="sec-n">{activity.length}</span>
      </button>
      {open && (
        <ul className="act-list">
          {activity.map((a, i) => (
            <li key={i}>{a.text + " · " + dayjs(a.at).format("M月D日 HH:mm")}</li>
          ))}
        </ul>
      )}
    </section>
  );
}

const PRIORITY_LABEL: Record<Priority, string> = { high: "高", mid: "中", low: "低" };

export function PriorityIcon({ p }: { p: Priority }) {
  return <span className={"prio-ic p-" + p} aria-hidden />;
}

export function PriorityMenu({
  todoId,
  value,
  align = "left",
  onPicked,
  trigger,
}: {
  todoId: string;
  value: Priority;
  align?: "left" | "right";
  onPicked?: () => void;
  trigger?: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const down = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener("pointerdown", down, true);
    return () => window.removeEventListener("pointerdown", down, true);
  }, [open]);
  return (
    <div className={"prio-menu " + align} ref={box}>
      <button type="button" className="dchip" title="改优先级" aria-expanded={open} onClick={() => setOpen(!open)}>
        {trigger ?? (
          <>
            <PriorityIcon p={value} />
            {"优先级 " + PRIORITY_LABEL[value]}
          </>
        )}
      </button>
      {open && (
        <div role="listbox" className="prio-list">
          {(["high", "mid", "low"] as const).map((p) => (
            <div
              key={p}
              role="option"
              aria-selected={p === value}
              tabIndex={0}
              className="prio-opt"
              onClick={() => {
                useSchedule.getState().updateTodo(todoId, { priority: p });
                setOpen(false);
                onPicked?.();
              }}
            >
              <PriorityIcon p={p} />
              {PRIORITY_LABEL[p]}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

export function TomatoIcon() {
  return (
    <svg
      className="ic tomato"
      width="24"
      height="24"
      viewBox="0 0 24 24"
      aria-hidden
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      <circle cx="12" cy="13.5" r="7.5" />
      <path d="M12 6V3.5M9 6.5c1-1.2 5-1.2 6 0M12 6l-2.5-1.5M12 6l2.5-1.5" />
    </svg>
  );
}

/** The priority list as a pop-up under an element (the list rows' priority dot). */
export function PriorityPopover({ todoId, anchor, onClose }: { todoId: string; anchor: HTMLElement; onClose(): void }) {
  const todo = useSchedule((s) => s.todos.find((t) => t.id === todoId));
  const box = useRef<HTMLDivElement>(null);
  const r = anchor.getBoundingClientRect();
  useEffect(() => {
    const down = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node) && !anchor.contains(e.target as Node)) onClose();
    };
    window.addEventListener("pointerdown", down, true);
    return () => window.removeEventListener("pointerdown", down, true);
  }, [anchor, onClose]);
  if (!todo) return null;
  return (
    <div role="listbox" className="prio-list" ref={box} style={{ position: "fixed", left: r.left, top: r.bottom + 4 }}>
      {(["high", "mid", "low"] as const).map((p) => (
        <div
          key={p}
          role="option"
          aria-selected={p === todo.priority}
          tabIndex={0}
          className="prio-opt"
          onClick={() => {
            useSchedule.getState().updateTodo(todoId, { priority: p });
            onClose();
          }}
        >
          <PriorityIcon p={p} />
          {PRIORITY_LABEL[p]}
        </div>
      ))}
    </div>
  );
}
