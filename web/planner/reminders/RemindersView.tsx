// The "reminders" view: what rings today and tomorrow, what rang or was held and why, and the rules.
import { Armchair, Bell, BellOff, CalendarDays, Check, CheckSquare, ChevronDown, Droplets, Moon, Sunrise, X } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useApp } from "../../data/prefs";
import { GreetingCard } from "../brief/GreetingCard";
import { dayjs, dayKey } from "../dates";
import { ItemDetailPane } from "../detail/lazyDetailPane";
import { ItemEditorDialog } from "../editors/ItemEditorDialog";
import type { ItemEditorProps } from "../today/slots";
import { useSchedule } from "../scheduleStore";
import { useToasts } from "../../ui/toasts";
import { ProgressBar, Toggle } from "../../ui/controls";
import { TimeInput } from "../../ui/TimeInput";
import { lateLabel, restoreAllowed } from "./engine";
import { ruleNotes, LEAD_CHOICES, leadChoiceText } from "./rules";
import { dayReader, reminderStatusLabel, sittingMinutes, useReminders, type StatusLabel } from "./store";
import type { ReminderItem, ReminderKind } from "./types";
import {
  KIND_TAG,
  pauseButtonText,
  quietChipText,
  reminderRuleRows,
  rulePatch,
  tomorrowRows,
  upcomingGroups,
  type RuleKey,
  type RuleRow,
  type UpcomingRow,
} from "./viewRows";
import "./reminders.css";

const KIND_ICON: Record<ReminderKind, typeof Bell> = {
  event: CalendarDays,
  todo: CheckSquare,
  care_water: Droplets,
  care_sit: Armchair,
  daily_brief: Sunrise,
  daily_review: Moon,
};

export const UNDO_GONE = "这条已经不在可撤销的状态了";

/** The clock, read again every 30 seconds. */
export function useClock(period = 30_000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), period);
    return () => clearInterval(id);
  }, [period]);
  return now;
}

const hm = (t: number) => dayjs(t).format("HH:mm");

function KindTag({ kind }: { kind: ReminderKind }) {
  const k = KIND_TAG[kind];
  return <span className={"rm-tag tone-" + k.tone}>{k.tag}</span>;
}

function StatusText({ label }: { label: StatusLabel }) {
  return <span className={"rm-status c-" + label.colour}>{label.text}</span>;
}

function UpcomingRowView({ row, done, now, onPick, picked }: { row: UpcomingRow; done: boolean; now: number; onPick: (row: UpcomingRow) => void; picked: boolean }) {
  const r = useReminders();
  const it = row.item;
  const Icon = KIND_ICON[row.kind];
  const time = it?.carried ? "昨天" : hm(row.at);
  if (done && it) {
    const StateIcon = it.state === "skipped" ? BellOff : it.state === "done" ? Check : Bell;
    const canRestore = restoreAllowed(it, now, r.heldAt(now));
    return (
      <div className={"rm-row past" + (picked ? " sel" : "")} data-testid={"reminder-" + row.key} onClick={() => onPick(row)}>
        <span className="rm-time">{time}</span>
        <StateIcon size={16} className="rm-icon" aria-hidden />
        <span className="rm-title">{row.title}</span>
        <StatusText label={reminderStatusLabel(it, now)} />
        {canRestore && (
          <button
            type="button"
            className="rm-btn"
            onClick={(e) => {
              e.stopPropagation();
              if (!r.restore(it.id)) useToasts.getState().push({ text: UNDO_GONE });
            }}
          >
            恢复
          </button>
        )}
      </div>
    );
  }
  return (
    <div className={"rm-row" + (row.blocked ? " blocked" : "") + (picked ? " sel" : "")} data-testid={"reminder-" + row.key} onClick={() => onPick(row)}>
      <span className="rm-time">{time}</span>
      <Icon size={16} className="rm-icon" aria-hidden />
      <span className="rm-title">{row.title}</span>
      {row.lead && <span className="rm-lead">{row.lead}</span>}
      <KindTag kind={row.kind} />
      {it && (
        <span className={"rm-acts" + (it.state === "fired" ? " shown" : "")} onClick={(e) => e.stopPropagation()}>
          {it.state === "fired" ? (
            <>
              <button type="button" className="rm-btn main" onClick={() => r.done(it.id)}>
                完成
              </button>
              <button type="button" className="rm-btn" onClick={() => r.snooze(it.id)}>
                稍后
              </button>
            </>
          ) : (
            <>
              <button type="button" className="rm-btn" title="这一次不用提醒我(不动规则)" aria-label="这一次不用提醒我(不动规则)" onClick={() => r.skipOnce(it.id)}>
                <BellOff size={14} />
              </button>
              <button type="button" className="rm-btn" title="往后挪一挪(只挪这一次)" aria-label="往后挪一挪(只挪这一次)" onClick={() => r.snooze(it.id)}>
                稍后
              </button>
            </>
          )}
        </span>
      )}
    </div>
  );
}

export function UpcomingList({ now, picked, onPick }: { now: number; picked: string | null; onPick: (row: UpcomingRow) => void }) {
  const { items, care, pausedUntil } = useReminders();
  const events = useSchedule((s) => s.events);
  const todos = useSchedule((s) => s.todos);
  const groups = useMemo(() => {
    const tomorrow = tomorrowRows(dayReader.eventsTomorrow(events, now, care.todoRemindTime), todos, care, now, pausedUntil);
    return upcomingGroups(items, now, care, pausedUntil, tomorrow);
  }, [items, events, todos, care, pausedUntil, now]);
  const [folded, setFolded] = useState<Record<string, boolean>>({});
  if (!groups.length)
    return (
      <div className="empty rm-empty">
        <p>今天没有要响的。</p>
        <p>去日程页记点什么,或者在「规则」里打开早安简报。</p>
      </div>
    );
  return (
    <div className="rm-groups">
      {groups.map((g) => {
        const fold = g.collapsible && folded[g.key];
        const done = g.key === "silent" || g.key === "rang";
        return (
          <section key={g.key} className="rm-group" data-testid={"reminder-group-" + g.key}>
            <h3 className={"sec" + (fold ? " fold" : "")}>
              {g.collapsible ? (
                <button type="button" className="grp" aria-expanded={!fold} onClick={() => setFolded({ ...folded, [g.key]: !fold })}>
                  <ChevronDown size={16} aria-hidden />
                  <span className="sec-t">{g.title}</span>
                  <span className="sec-n">{g.rows.length}</span>
                </button>
              ) : (
                <>
                  <span className="sec-t">{g.title}</span>
                  <span className="sec-n">{g.rows.length}</span>
                </>
              )}
            </h3>
            {!fold && g.rows.map((row) => <UpcomingRowView key={row.key} row={row} done={done} now={now} onPick={onPick} picked={picked === row.key} />)}
          </section>
        );
      })}
    </div>
  );
}

/** The panel of a reminder that is not an event or to-do. */
export function ReminderPopup({ row, now, onClose, onRules }: { row: UpcomingRow; now: number; onClose: () => void; onRules: () => void }) {
  const it = row.item;
  const care = row.kind === "care_water" || row.kind === "care_sit";
  const label = it && !care ? lateLabel(it, now) : "";
  return (
    <div className="rm-panel" data-testid="reminder-popup">
      <div className="rm-panel-h">
        <span>提醒</span>
        <button type="button" className="rm-x" aria-label="关闭" onClick={onClose}>
          <X size={16} />
        </button>
      </div>
      <div className="rm-panel-title">{row.title}</div>
      <div className="rm-panel-sub">
        {KIND_TAG[row.kind].tag} · {dayjs(row.at).format("M月D日 HH:mm")}
      </div>
      {label && (
        <p className="rm-panel-p">
          这条是补发的:{label}。{it?.lateReason ? "不是你忘了。" : ""}
        </p>
      )}
      <div className="rm-panel-k">现在</div>
      <div>{it ? <StatusText label={reminderStatusLabel(it, now)} /> : <span className="rm-status c-secondary">还没到</span>}</div>
      {it?.snoozeCount ? <div className="rm-panel-p">推后过{it.snoozeCount}次</div> : null}
      <div className="rm-panel-k">它从哪来</div>
      <p className="rm-panel-p">{row.kind === "daily_brief" || row.kind === "daily_review" ? "每天定时的系统提醒。" : "生活关怀,系统内置。"}</p>
      <button
        type="button"
        className="rm-btn main"
        onClick={() => {
          onClose();
          onRules();
        }}
      >
        去「规则」改它
      </button>
    </div>
  );
}

const RULE_GROUPS: RuleRow["group"][] = ["每天定时", "生活关怀", "安静", "默认提前量"];

export function RuleList({ now, picked, onPick }: { now: number; picked: RuleKey; onPick: (key: RuleKey) => void }) {
  const { care, items, setCare } = useReminders();
  const rows = reminderRuleRows(care, items, now, sittingMinutes());
  return (
    <div className="rm-rules">
      {RULE_GROUPS.map((g) => (
        <section key={g} className="rm-group">
          <h3 className="sec">
            <span className="sec-t">{g}</span>
          </h3>
          {rows
            .filter((r) => r.group === g)
            .map((r) => (
              <div key={r.key} className={"rm-rule" + (picked === r.key ? " sel" : "")} data-testid={"rule-" + r.key} onClick={() => onPick(r.key)}>
                <div className="rm-rule-main">
                  <div className="rm-rule-name">{r.name}</div>
                  <div className="rm-rule-desc">{r.desc}</div>
                  {r.next && <div className="rm-rule-next">{r.next}</div>}
                </div>
                {r.toggle ? (
                  <span className="rm-rule-sw" onClick={(e) => e.stopPropagation()}>
                    <span className="rm-rule-swt">{r.toggle.text}</span>
                    <Toggle on={r.toggle.on} onChange={() => setCare(rulePatch(r.key, care)!)} />
                  </span>
                ) : (
                  <span className="tm">{r.value}</span>
                )}
              </div>
            ))}
        </section>
      ))}
    </div>
  );
}

const WATER_EVERY = [1, 2, 3, 4];
const SIT_EVERY = [45, 60, 90, 120];

function RuleEditor({ rule }: { rule: RuleKey }) {
  const { care, setCare } = useReminders();
  const time = (label: string, value: string, key: "briefTime" | "reviewTime" | "todoRemindTime" | "quietStart" | "quietEnd") => (
    <label className="rm-field">
      <span>{label}</span>
      <TimeInput value={value} onChange={(v) => setCare({ [key]: v })} />
    </label>
  );
  switch (rule) {
    case "brief":
      return time("几点", care.briefTime, "briefTime");
    case "review":
      return time("几点", care.reviewTime, "reviewTime");
    case "todoLead":
      return time("当天几点", care.todoRemindTime, "todoRemindTime");
    case "quiet":
      return (
        <div className="rm-field">
          <span>从几点到几点</span>
          <TimeInput label="勿扰开始" value={care.quietStart} onChange={(v) => setCare({ quietStart: v })} />
          <TimeInput label="勿扰结束" value={care.quietEnd} onChange={(v) => setCare({ quietEnd: v })} />
        </div>
      );
    case "water":
      return (
        <label className="rm-field">
          <span>多久一次</span>
          <select value={care.waterEveryH} onChange={(e) => setCare({ waterEveryH: Number(e.target.value) })}>
            {WATER_EVERY.map((h) => (
              <option key={h} value={h}>
                每 {h} 小时
              </option>
            ))}
          </select>
        </label>
      );
    case "sit":
      return (
        <label className="rm-field">
          <span>坐多久算久</span>
          <select value={care.sitEveryMin} onChange={(e) => setCare({ sitEveryMin: Number(e.target.value) })}>
            {SIT_EVERY.map((m) => (
              <option key={m} value={m}>
                {m} 分钟
              </option>
            ))}
          </select>
        </label>
      );
    case "eventLead":
      return (
        <label className="rm-field">
          <span>提前多久</span>
          <select value={care.defaultRemindMin} onChange={(e) => setCare({ defaultRemindMin: Number(e.target.value) })}>
            {LEAD_CHOICES.map((m) => (
              <option key={m} value={m}>
                {leadChoiceText(m)}
              </option>
            ))}
          </select>
        </label>
      );
    default:
      return null;
  }
}

const TODAY_KIND: Partial<Record<RuleKey, ReminderKind>> = { brief: "daily_brief", review: "daily_review", water: "care_water", sit: "care_sit" };

function chipText(it: ReminderItem): string {
  return hm(it.fireAt) + (it.state === "done" ? " 已勾" : it.state === "snoozed" ? " 推后" : " 已响");
}

export function RuleCard({ rule, now, onBack }: { rule: RuleKey; now: number; onBack: () => void }) {
  const { care, items, setCare } = useReminders();
  const nickname = useApp((s) => s.nickname);
  const events = useSchedule((s) => s.events);
  const todos = useSchedule((s) => s.todos);
  const row = reminderRuleRows(care, items, now, sittingMinutes()).find((r) => r.key === rule)!;
  const notes = ruleNotes(rule, care);
  const kind = TODAY_KIND[rule];
  const today = kind ? items.filter((it) => it.kind === kind) : [];
  const done = today.filter((it) => it.state !== "pending");
  return (
    <div className="rm-panel" data-testid="rule-card">
      <div className="rm-panel-h">
        <span>规则</span>
        <button type="button" className="rm-btn" onClick={onBack}>
          即将到来
        </button>
      </div>
      <div className="rm-panel-title">{row.name}</div>
      <div className="rm-panel-sub">{notes.category}</div>
      {row.toggle && (
        <div className="rm-panel-sw">
          <span>{row.toggle.on ? "开" : "关"}</span>
          <Toggle on={row.toggle.on} onChange={() => setCare(rulePatch(rule, care)!)} />
        </div>
      )}
      {rule !== "meeting" && (
        <>
          <div className="rm-panel-k">改这条</div>
          <RuleEditor rule={rule} />
        </>
      )}
      <div className="rm-panel-k">怎么响</div>
      <dl className="rm-notes">
        {notes.rows.map(([k, v]) => (
          <div key={k}>
            <dt>{k}</dt>
            <dd>{v}</dd>
          </div>
        ))}
      </dl>
      {kind && (
        <>
          <div className="rm-panel-k">今天</div>
          <div className="rm-today">
            <span>
              已提醒 {done.length} / {today.length}
            </span>
            <ProgressBar percent={today.length ? (done.length / today.length) * 100 : 0} />
          </div>
          <div className="rm-chips">
            {done.map((it) => (
              <span key={it.id} className="tm sm">
                {chipText(it)}
              </span>
            ))}
          </div>
        </>
      )}
      {rule === "brief" && (
        <>
          <div className="rm-panel-k">今天会说什么</div>
          <GreetingCard nickname={nickname} city={care.city} events={events} todos={todos} now={now} />
          <input
            className="rm-city"
            maxLength={20}
            placeholder="天气城市,如:北京。留空就不带天气"
            value={care.city}
            onChange={(e) => setCare({ city: e.target.value.slice(0, 20) })}
          />
        </>
      )}
      {notes.origin && (
        <>
          <div className="rm-panel-k">这条规则的来处</div>
          <p className="rm-panel-p">{notes.origin}</p>
        </>
      )}
    </div>
  );
}

export function RemindersView() {
  const now = useClock();
  const { care, pausedUntil, pause, resume } = useReminders();
  const [tab, setTab] = useState<"next" | "rules">("next");
  const [rule, setRule] = useState<RuleKey>("water");
  const [row, setRow] = useState<UpcomingRow | null>(null);
  const [editor, setEditor] = useState<ItemEditorProps["target"] | null>(null);
  const paused = pausedUntil > now;
  const rowDay = row?.src?.day ?? (row ? dayKey(row.at) : "");
  const edit = () => {
    const s = useSchedule.getState();
    if (row?.src?.kind === "event") {
      const item = s.events.find((e) => e.id === row.src!.id);
      if (item) setEditor({ type: "event", item, day: rowDay });
    } else if (row?.src?.kind === "todo") {
      const item = s.todos.find((t) => t.id === row.src!.id);
      if (item) setEditor({ type: "todo", item });
    }
  };
  return (
    <div className="reminders-view" data-testid="reminders-view">
      <header className="hdr reminder-header">
        <div className="views" role="tablist">
          <button type="button" role="tab" aria-selected={tab === "next"} className={tab === "next" ? "on" : ""} onClick={() => setTab("next")}>
            即将到来
          </button>
          <button type="button" role="tab" aria-selected={tab === "rules"} className={tab === "rules" ? "on" : ""} onClick={() => setTab("rules")}>
            规则
          </button>
        </div>
        {tab === "next" ? (
          <>
            <span className="hdr-s">点一条,右边看它从哪来</span>
            <span className="tm rm-quiet">{quietChipText(now, care)}</span>
            <button type="button" className={"rm-btn" + (paused ? " on" : "")} onClick={() => (paused ? resume() : pause(60))}>
              {pauseButtonText(paused ? pausedUntil : 0)}
            </button>
          </>
        ) : (
          <span className="hdr-s">改哪条,右边就是哪条</span>
        )}
      </header>
      <div className={"rm-body" + (tab === "rules" ? " rules" : "")}>
        <div className="rm-main">{tab === "next" ? <UpcomingList now={now} picked={row?.key ?? null} onPick={setRow} /> : <RuleList now={now} picked={rule} onPick={setRule} />}</div>
        <aside className="reminder-detail">
          {tab === "rules" ? (
            <RuleCard rule={rule} now={now} onBack={() => setTab("next")} />
          ) : row?.src ? (
            <ItemDetailPane sel={{ kind: row.src.kind, id: row.src.id, day: rowDay }} day={rowDay} onClose={() => setRow(null)} onEdit={edit} />
          ) : row ? (
            <ReminderPopup row={row} now={now} onClose={() => setRow(null)} onRules={() => setTab("rules")} />
          ) : null}
        </aside>
      </div>
      {editor && <ItemEditorDialog target={editor} isNew={false} onClose={() => setEditor(null)} />}
    </div>
  );
}
