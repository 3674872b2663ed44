// The detail column with nothing selected: what got done, what comes next, what is overdue.
import { AlarmClock, CalendarClock, Repeat } from "lucide-react";
import { dayjs } from "../dates";
import { useSchedule } from "../scheduleStore";
import { idleStats, nextRows, overdueRows } from "./idle";
import type { ItemSelection } from "./slots";
import { useWeekStart } from "./sources";
import { useNowTick } from "./useNowTick";
import { priorityLevel, relativeDayLabel, todoTimeLabel } from "./viewLabels";

function Tick({ id, title }: { id: string; title: string }) {
  return (
    <button
      type="button"
      className="o sm"
      aria-label={"完成 " + title}
      onClick={() => useSchedule.getState().toggleTodo(id)}
    >
      <svg viewBox="0 0 24 24" aria-hidden="true">
        <path d="M6 12.5l4 4 8-9" />
      </svg>
    </button>
  );
}

export function DetailIdlePanel({ onSelect }: { onSelect(sel: ItemSelection): void }) {
  const todos = useSchedule((s) => s.todos);
  const events = useSchedule((s) => s.events);
  const weekStart = useWeekStart();
  const now = useNowTick();
  const stats = idleStats(todos, events, now, weekStart);
  const next = nextRows(todos, events, now);
  const overdue = overdueRows(todos, now);
  return (
    <div className="det det-idle" data-testid="detail-idle">
      <div className={"dstats" + (stats.overdue > 0 ? " three" : "")}>
        <div className="dstat">
          <b className="num">{stats.today}</b>
          <span>今天做完</span>
        </div>
        <div className="dstat">
          <b className="num">{stats.week}</b>
          <span>这周做完</span>
        </div>
        {stats.overdue > 0 ? (
          <div className="dstat warn">
            <b className="num">{stats.overdue}</b>
            <span>逾期</span>
          </div>
        ) : null}
      </div>
      <section className="dsec">
        <h3>
          <CalendarClock size={14} aria-hidden="true" />
          接下来
          <span className="bcount">{next.length || ""}</span>
        </h3>
        {next.length === 0 ? <div className="empty">往后七天没有定时刻的事。</div> : null}
        {next.map((r) => (
          <div key={r.kind + r.id + r.at} className="idle-row">
            {r.kind === "todo" ? (
              <>
                <Tick id={r.id} title={r.title} />
                <span className="pdot" data-p={priorityLevel(r.todo.priority)} />
              </>
            ) : (
              <span className="evbar" />
            )}
            <button
              type="button"
              className="idle-title"
              onClick={() =>
                onSelect(r.kind === "event" ? { kind: "event", id: r.id, day: r.day } : { kind: "todo", id: r.id })
              }
            >
              {r.title}
            </button>
            <span className="idle-meta num">
              {r.kind === "event" && r.repeating ? <Repeat size={12} aria-label="重复" /> : null}
              {relativeDayLabel(r.at, now, true) + " " + dayjs(r.at).format("HH:mm")}
            </span>
          </div>
        ))}
      </section>
      {overdue.length ? (
        <section className="dsec">
          <h3>
            <AlarmClock size={14} aria-hidden="true" />
            逾期的
          </h3>
          {overdue.map((t) => (
            <div key={t.id} className="idle-row">
              <Tick id={t.id} title={t.title} />
              <span className="pdot" data-p={priorityLevel(t.priority)} />
              <button type="button" className="idle-title" onClick={() => onSelect({ kind: "todo", id: t.id })}>
                {t.title}
              </button>
              <span className="idle-meta od num">{todoTimeLabel(t, true, now)}</span>
            </div>
          ))}
        </section>
      ) : null}
    </div>
  );
}
