// One tool result as a card: running, stopped and failed states, the list card of a query, and the
// receipt of a change with its details and undo button.
import { useState } from "react";
import { ChevronDown, ChevronUp, Info, Check, Loader2, Undo2 } from "lucide-react";
import { useApp } from "../../data/prefs";
import { useSchedule } from "../../planner/scheduleStore";
import { useToasts } from "../../ui/toasts";
import { cx } from "../../ui/marks";
import type { ToolCard as ToolMessage } from "../chat/types";
import type { ReceiptCard } from "../tools/results";
import { iconOf, kindIcon } from "./icons";
import { effKind, headline, isDerivedNote, keptLabel, runningLabel, TONE, toneOf, undoLabel } from "./labels";
import { timeZoneHint } from "./timeZone";
import { runUndoDetailed } from "./appUndo";
import type { UndoOrigin, UndoResult } from "./undo";

export { effKind, headline, keptLabel, runningLabel, TONE, toneOf, derivedNotes, isDerivedNote } from "./labels";
export { iconOf, kindIcon } from "./icons";
export { runUndo, runUndoDetailed } from "./appUndo";

const ARG_MAX = 120;

export function argumentText(value: unknown): { text: string; full: string; cut: boolean } {
  const full =
    typeof value === "string" ? (value === "" ? "''(空字符串)" : value) : value === null ? "null" : JSON.stringify(value) ?? String(value);
  const chars = [...full];
  if (chars.length <= ARG_MAX) return { text: full, full, cut: false };
  return { text: chars.slice(0, ARG_MAX).join("") + "…(截断)", full: full + "…(太长,已截断)", cut: true };
}

export function ToolArgumentValues({ args }: { args: Record<string, unknown> }) {
  return (
    <div className="tc-args-rows">
      {Object.entries(args).map(([k, v]) => {
        const a = argumentText(v);
        return (
          <div key={k} className="tc-arg">
            <span className="tc-arg-k">{k}</span>:
            <span className="tc-arg-v" title={a.cut ? a.full : undefined}>
              {a.text}
            </span>
          </div>
        );
      })}
    </div>
  );
}

export function ToolArgs({ data }: { data: ToolMessage }) {
  const verbose = useApp((s) => s.devVerbose);
  const args = data.args ?? {};
  const n = Object.keys(args).length;
  if (n === 0) return <div className="tc-args tc-args-empty">没有参数</div>;
  return (
    <details className="tc-args" open={verbose}>
      <summary>{data.name + " · 参数 " + n + " 项"}</summary>
      <ToolArgumentValues args={args} />
    </details>
  );
}

interface ListItem {
  id?: string;
  kind?: string;
  title?: string;
  time?: string;
  sub?: string;
  done?: boolean;
}

function ListCard({ card }: { card: ReceiptCard }) {
  const items = (card.items ?? []) as ListItem[];
  return (
    <div className="tc-list" data-testid="tool-list">
      {card.title ? <div className="tc-list-title">{card.title}</div> : null}
      {items.length === 0 ? <div className="tc-list-empty">这个范围里还没有安排</div> : null}
      {items.map((it, i) => {
        const Icon = kindIcon(it.kind ?? card.kind);
        return (
          <div key={it.id ?? i} className="tc-list-row">
            <Icon size={14} aria-hidden className="tc-list-icon" />
            {it.time ? <span className="tc-list-time">{it.time}</span> : null}
            <span className={cx("tc-list-t", it.done && "is-done")}>{it.title}</span>
            {it.sub ? <span className="tc-list-sub">{it.sub}</span> : null}
          </div>
        );
      })}
      {card.note && !isDerivedNote(card.note, items.length) ? <div className="tc-note">{card.note}</div> : null}
    </div>
  );
}

const PROVENANCE = {
  dueUnverified: "时间:没核过 —— 没有你的原话可对",
  dueTurn: "时间:按你这轮别处的话对上的,不是这半句里说的",
  priorityUnverified: "优先级:没核过 —— 这一轮没听见你说",
};

function provenance(card: ReceiptCard): { text: string; warn: boolean }[] {
  const out: { text: string; warn: boolean }[] = [];
  if (card.dueFrom === "unverified") out.push({ text: PROVENANCE.dueUnverified, warn: true });
  else if (card.dueFrom === "turn") out.push({ text: PROVENANCE.dueTurn, warn: false });
  if (card.priorityFrom === "unverified") out.push({ text: PROVENANCE.priorityUnverified, warn: true });
  return out;
}

/** Whether the card has a section that must be seen (it opens by itself). */
export function hasMustSee(data: ToolMessage, chosen = false): boolean {
  const c = data.display;
  if (!c) return false;
  const items = c.items?.length ?? 0;
  return (
    !!c.sub ||
    (!!c.alternatives && !!c.undo && !chosen) ||
    (c.notes ?? []).some((n) => !isDerivedNote(n.text, items)) ||
    (!!c.note && !isDerivedNote(c.note, items)) ||
    !!timeZoneHint(data.args) ||
    provenance(c).length > 0
  );
}

function hasSection(data: ToolMessage): boolean {
  const c = data.display!;
  return hasMustSee(data) || (c.changes?.length ?? 0) > 0 || !!c.time || !!c.place || (c.chips?.length ?? 0) > 0;
}

function Alternatives({ card, onChosen }: { card: ReceiptCard; onChosen(): void }) {
  const alt = card.alternatives!;
  const choose = (i: number) => {
    onChosen();
    if (i === 0 || !card.undo) return;
    const o = alt.options[i];
    const s = useSchedule.getState();
    if (card.kind === "event") s.updateEvent(card.undo.id, { startAt: o.startAt, ...(o.endAt ? { endAt: o.endAt } : {}) });
    else s.updateTodo(card.undo.id, { dueAt: o.startAt, ...(o.endAt ? { endAt: o.endAt } : {}) } as never);
    useToasts.getState().push({ text: "改到 " + o.label + " 了", icon: "check" });
  };
  return (
    <div className="tc-alts">
      <div className="tc-alts-why">{alt.why}</div>
      <div className="tc-alts-opts">
        {alt.options.map((o, i) => (
          <button key={o.label} type="button" className={cx("tc-alt t-press", i === 0 && "is-first")} onClick={() => choose(i)}>
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

function Details({ data, chosen, onChosen }: { data: ToolMessage; chosen: boolean; onChosen(): void }) {
  const c = data.display!;
  const tz = timeZoneHint(data.args);
  const items = c.items?.length ?? 0;
  return (
    <>
      {c.sub ? <div className="tc-sub">{c.sub}</div> : null}
      {tz ? <div className="tc-tz">{tz}</div> : null}
      {provenance(c).map((p) => (
        <div key={p.text} className={cx("tc-prov", p.warn && "is-warn")}>
          {p.text}
        </div>
      ))}
      {c.alternatives && c.undo && !chosen ? <Alternatives card={c} onChosen={onChosen} /> : null}
      {c.note && !isDerivedNote(c.note, items) ? <div className="tc-note">{c.note}</div> : null}
      {(c.notes ?? [])
        .filter((n) => !isDerivedNote(n.text, items))
        .map((n) => (
          <div key={n.text} className={cx("tc-notes", n.tone === "good" && "is-good")}>
            {n.tone === "good" ? <Check size={13} aria-hidden /> : <Info size={13} aria-hidden />}
            <span>{n.text}</span>
          </div>
        ))}
    </>
  );
}

function UndoButton({ data, origin, onUndone }: { data: ToolMessage; origin?: UndoOrigin; onUndone?(r: Exclude<UndoResult, false>): void }) {
  const c = data.display!;
  if (!c.undo || c.undoable === false) return null;
  const run = () => {
    const result = runUndoDetailed(c.undo!, origin);
    if (result !== false) onUndone?.(result);
  };
  return (
    <button type="button" className="tc-undo t-press" disabled={!!data.undone} onClick={run} data-testid="tool-undo">
      <Undo2 size={13} aria-hidden />
      {undoLabel(data.undone, data.undoneAs)}
    </button>
  );
}

function timeText(at: number | undefined): string {
  if (!at) return "";
  const d = new Date(at);
  return String(d.getHours()).padStart(2, "0") + ":" + String(d.getMinutes()).padStart(2, "0");
}

export interface ToolCardProps {
  data: ToolMessage;
  open?: boolean;
  onToggle?(open: boolean): void;
  onUndone?(result: Exclude<UndoResult, false>): void;
  args?: boolean;
  origin?: UndoOrigin;
}

export function ToolCard({ data, open, onToggle, onUndone, args, origin }: ToolCardProps) {
  const [chosen, setChosen] = useState(false);
  const verbose = useApp((s) => s.devVerbose);
  if (data.status === "running") {
    return (
      <div className="tc tc-running" data-testid="tool-card">
        <Loader2 size={14} className="tc-spin" aria-hidden />
        <span>{runningLabel(data.name)}</span>
      </div>
    );
  }
  if (data.status === "interrupted") return <div className="tc tc-state">这一轮已停止，已完成的修改保留</div>;
  if (data.status === "protocol") {
    return (
      <div className="tc tc-state tc-protocol">
        <div>{"这次调用没被接受(" + data.name + ")——你的数据没有变化"}</div>
        <div className="tc-sub">{data.errorForUser ?? "给出的条件没对上,这一次没有执行。"}</div>
        {verbose && data.error ? <pre className="tc-raw">{data.error}</pre> : null}
      </div>
    );
  }
  if (data.status === "failed") {
    return <div className="tc tc-state tc-failed">{"这条没做成 · " + (data.errorForUser ?? data.error ?? "出错了,再说一次试试")}</div>;
  }
  const c = data.display;
  if (!c || c.kind === "ask") return null;
  if (c.action === "query" || c.action === "search") {
    return (
      <div className="tc tc-q" data-testid="tool-card">
        <ListCard card={c} />
        {args !== false ? <ToolArgs data={data} /> : null}
      </div>
    );
  }
  const tone = TONE[toneOf(c)];
  const kind = effKind(c, data.name);
  const Icon = kindIcon(kind);
  const ActionIcon = iconOf(c.action);
  const more = hasSection(data);
  const expanded = more && (open ?? false);
  const toggle = () => onToggle?.(!expanded);
  const title = c.title ? <span className={cx("tc-title", c.action === "delete" && "is-struck")}>{c.title}</span> : null;
  if (!expanded) {
    return (
      <div className={cx("tc tc-slim", tone.card)} data-testid="tool-card" data-kind={kind}>
        <Icon size={15} className={tone.icon} aria-hidden />
        <span className={cx("tc-head", tone.head)}>{headline(c, data.name)}</span>
        {title}
        {c.time ? <span className="tc-time">{c.time}</span> : null}
        <span className="tc-gap" />
        {more ? (
          <button type="button" className="tc-more t-press" onClick={toggle} aria-expanded={false}>
            展开 <ChevronDown size={12} aria-hidden />
          </button>
        ) : null}
        <UndoButton data={data} origin={origin} onUndone={onUndone} />
      </div>
    );
  }
  const chips = c.chips ?? [];
  return (
    <div className={cx("tc tc-open", tone.card)} data-testid="tool-card" data-kind={kind}>
      <div className="tc-row">
        <ActionIcon size={15} className={tone.icon} aria-hidden />
        <span className={cx("tc-head", tone.head)}>{headline(c, data.name)}</span>
        <span className="tc-stamp">{timeText(data.at)}</span>
        <span className="tc-gap" />
        <button type="button" className="tc-more t-press" onClick={toggle} aria-expanded>
          收起 <ChevronUp size={12} aria-hidden />
        </button>
      </div>
      {title ? <div className="tc-title-row">{title}</div> : null}
      {c.changes?.length ? (
        <div className={cx("tc-changes", tone.block)}>
          <div className="tc-changes-h">{"改了 " + c.changes.length + " 处"}</div>
          {c.changes.map((ch) => (
            <div key={ch.field} className="tc-change">
              <span className="tc-change-f">{ch.field}</span>
              <s className="tc-change-old">{ch.from}</s>
              <span className="tc-arrow">→</span>
              <span className="tc-change-new">{ch.to}</span>
            </div>
          ))}
        </div>
      ) : (
        <>
          {c.time ? <div className="tc-main">{c.time}</div> : null}
          {c.place ? <div className="tc-main">{c.place}</div> : null}
        </>
      )}
      <Details data={data} chosen={chosen} onChosen={() => setChosen(true)} />
      {chips.some((x) => !x.quiet) ? (
        <div className="tc-chips">
          {chips.filter((x) => !x.quiet).map((x) => (
            <span key={x.text} className="tc-chip">{x.text}</span>
          ))}
        </div>
      ) : null}
      {chips.some((x) => x.quiet) ? (
        <div className="tc-chips is-kept">
          <span className="tc-chips-cap">{keptLabel(c)}</span>
          {chips.filter((x) => x.quiet).map((x) => (
            <span key={x.text} className="tc-chip">{x.text}</span>
          ))}
        </div>
      ) : null}
      <div className="tc-foot">
        <UndoButton data={data} origin={origin} onUndone={onUndone} />
      </div>
    </div>
  );
}
