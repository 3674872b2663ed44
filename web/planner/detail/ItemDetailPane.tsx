// The selected event or to-do in the detail column.
import { useSchedule } from "../scheduleStore";
import { EventDetail } from "./EventDetail";
import { TodoDetail } from "./TodoDetail";
import "./detail.css";

export type DetailSel = { kind: string; id: string; day?: string };

export interface ItemDetailPaneProps {
  sel: DetailSel;
  day: string;
  onClose(): void;
  onEdit?(): void;
  onRetarget?(sel: DetailSel): void;
  onRepeat?(id: string, el: HTMLElement): void;
}

export function ItemDetailPane({ sel, day, onClose, onEdit, onRetarget, onRepeat }: ItemDetailPaneProps) {
  const ev = useSchedule((s) => (sel.kind === "event" ? s.events.find((e) => e.id === sel.id) : undefined));
  const live = useSchedule((s) => (sel.kind === "todo" ? s.todos.find((t) => t.id === sel.id) : undefined));
  const binned = useSchedule((s) => (sel.kind === "todo" ? s.trash.find((t) => t.id === sel.id) : undefined));
  if (ev)
    return (
      <EventDetail key={ev.id} e={ev} day={sel.day ?? day} onClose={onClose} onEdit={onEdit} onRetarget={onRetarget} />
    );
  if (live)
    return <TodoDetail key={live.id} t={live} trashed={false} onClose={onClose} onEdit={onEdit} onRepeat={onRepeat} />;
  if (binned) return <TodoDetail key={binned.id} t={binned} trashed onClose={onClose} />;
  return (
    <div className="det-frame det-gone" data-testid="item-detail">
      <div className="empty">这条已经不在了</div>
      <button type="button" className="ed-ghost" onClick={onClose}>
        关闭
      </button>
    </div>
  );
}
