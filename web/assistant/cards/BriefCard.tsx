// A brief card under an assistant message: live on the day it was shown, else a placeholder.
import { useEffect, useState } from "react";
import { useApp } from "../../data/prefs";
import { cachedWeatherLine, weatherLine } from "../../planner/brief";
import { dayKey } from "../../planner/dates";
import { dismissRemindersFor, useReminders } from "../../planner/reminders";
import { useSchedule } from "../../planner/scheduleStore";
import { useNav } from "../../shell/navigation";
import { cx } from "../../ui/marks";
import { useToasts } from "../../ui/toasts";
import type { ChatMessage } from "../chat/types";
import {
  BRIEF_TITLES,
  DEFAULT_TIMES,
  morningCard,
  mostPostponed,
  placeholderDay,
  reviewCard,
  reviewStatus,
  STRIP_MARKS,
  stripAt,
  type ReviewRow,
} from "./briefCard";

function Head({ kind, time }: { kind: string; time: string }) {
  return (
    <div className="brief-head">
      <span className="brief-title">{BRIEF_TITLES[kind] ?? kind}</span>
      <span className="brief-time">{time || DEFAULT_TIMES[kind] || ""}</span>
    </div>
  );
}

function Morning({ now }: { now: number }) {
  const events = useSchedule((s) => s.events);
  const todos = useSchedule((s) => s.todos);
  const nickname = useApp((s) => s.nickname);
  const city = useReminders((s) => s.care.city);
  const [weather, setWeather] = useState(() => (city.trim() ? cachedWeatherLine(now) : ""));
  useEffect(() => {
    let live = true;
    void weatherLine(city).then((line) => live && setWeather(line));
    return () => {
      live = false;
    };
  }, [city]);
  const card = morningCard(nickname, events, todos, now);
  return (
    <>
      <p className="brief-line">{card.headline}</p>
      <div className="brief-strip" aria-hidden>
        {card.blocks.map((b, i) => (
          <span key={i} className={cx("brief-block", b.done && "is-done")} style={{ left: b.left + "%", width: b.width + "%" }} />
        ))}
        <span className="brief-now" style={{ left: card.nowAt + "%" }} />
        {STRIP_MARKS.map((h) => (
          <span key={h} className="brief-mark" style={{ left: stripAt(new Date(now).setHours(h, 0, 0, 0), now) + "%" }}>
            {String(h).padStart(2, "0")}
          </span>
        ))}
      </div>
      {card.events.length ? (
        <ul className="brief-events">
          {card.events.map((e, i) => (
            <li key={i}>
              <span className="brief-at">{e.time}</span>
              <span className="brief-ev">{e.title}</span>
              {e.location ? <span className="brief-loc">{e.location}</span> : null}
            </li>
          ))}
        </ul>
      ) : (
        <p className="brief-none">今天没有安排,轻松一点。</p>
      )}
      {weather ? <p className="brief-weather">{weather}</p> : null}
      {card.overdue || card.todos ? (
        <p className="brief-counts">
          {card.overdue ? <span className="brief-danger">{card.overdue + " 条逾期"}</span> : null}
          {card.todos ? <span>{card.todos + " 条待办"}</span> : null}
        </p>
      ) : null}
      <button
        type="button"
        className="brief-btn t-press"
        onClick={() => {
          useNav.getState().setView("today");
          useNav.getState().setPane("cal");
        }}
      >
        查看日程
      </button>
    </>
  );
}

function Review({ now }: { now: number }) {
  const todos = useSchedule((s) => s.todos);
  // the rows that were moved stay listed under the badge
  const [moved, setMoved] = useState<ReviewRow[] | null>(null);
  const live = reviewCard(todos, now);
  const card = moved ? { ...live, open: moved, status: reviewStatus(live.done.length, moved.length) } : live;
  const [handled, setHandled] = useState<string[]>([]);
  const ask = moved ? undefined : mostPostponed(live.open, handled);
  const answer = (run: () => void) => {
    setHandled([...handled, ask!.id]);
    run();
  };
  const total = card.done.length + card.open.length;
  const share = total ? card.done.length / total : 0;
  return (
    <>
      <div className="brief-tally">
        <span className="brief-ring" style={{ ["--share" as string]: share * 360 + "deg" }}>
          <span>{card.done.length + "/" + total}</span>
        </span>
        <span>
          <p className="brief-line">{"今天完成了 " + card.done.length + " 件"}</p>
          <p className="brief-sub">{card.status}</p>
        </span>
      </div>
      {card.open.length ? (
        <>
          <div className="brief-k">{"还没做完 " + card.open.length}</div>
          <ul className="brief-rows">
            {card.open.map((r) => (
              <li key={r.id}>
                <span className="brief-ev">{r.title}</span>
                {r.postponed >= 3 ? <span className="brief-warn">{"顺延过 " + r.postponed + " 次"}</span> : null}
                {r.time ? <span className="brief-at">{r.time}</span> : null}
              </li>
            ))}
          </ul>
        </>
      ) : null}
      {ask ? (
        <div className="brief-ask">
          <p>{"「" + ask.title + "」你推了 " + ask.postponed + " 次了。是还想做,还是其实已经不打算做了?"}</p>
          <span className="brief-ask-acts">
            <button type="button" className="brief-btn t-press" onClick={() => answer(() => useToasts.getState().push({ text: "知道了,给它留着" }))}>
              还要做
            </button>
            <button
              type="button"
              className="brief-btn t-press"
              onClick={() =>
                answer(() => {
                  dismissRemindersFor(ask.id, "顺延到明天");
                  useSchedule.getState().postponeTodo(ask.id, "晚间回顾里改的");
                })
              }
            >
              改个时间
            </button>
            <button type="button" className="brief-btn t-press" onClick={() => answer(() => useSchedule.getState().deleteTodo(ask.id))}>
              删了吧
            </button>
          </span>
        </div>
      ) : null}
      {moved ? (
        <span className="brief-badge">已顺延到明天</span>
      ) : card.open.length ? (
        <button
          type="button"
          className="brief-btn t-press"
          onClick={() => {
            setMoved(card.open);
            useSchedule.getState().postponeAll();
          }}
        >
          {card.open.length > 1 ? card.open.length + " 条都顺延到明天" : "顺延到明天"}
        </button>
      ) : null}
      {card.done.length ? (
        <>
          <div className="brief-k">{"做完的 " + card.done.length}</div>
          <ul className="brief-rows is-done">
            {card.done.map((r) => (
              <li key={r.id}>
                <span className="brief-ev">{r.title}</span>
                <span className="brief-at">{r.time}</span>
              </li>
            ))}
          </ul>
        </>
      ) : null}
    </>
  );
}

export function BriefCard({ message, now = Date.now() }: { message: ChatMessage; now?: number }) {
  const brief = message.brief!;
  if (message.briefDay !== dayKey(now)) {
    return (
      <div className="brief-card is-past" data-testid="brief-card">
        <Head kind={brief.kind} time={brief.time} />
        <span className="brief-sub">{placeholderDay(message.briefDay)}</span>
      </div>
    );
  }
  return (
    <div className="brief-card" data-testid="brief-card">
      <Head kind={brief.kind} time={brief.time} />
      {brief.kind === "review" ? <Review now={now} /> : <Morning now={now} />}
    </div>
  );
}
