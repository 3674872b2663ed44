// The remembered facts and the recently deleted conversations, as the AI and privacy section lists them.
import { useEffect, useRef, useState } from "react";
import { MessageSquare, Pencil, Plus, Trash2 } from "lucide-react";
import { dayjs } from "../../planner/dates";
import { useToasts } from "../../ui/toasts";
import { isSubmitKey } from "../../ui/keys";
import { CATEGORY_LABELS, FACT_MAX_CHARS, WORRY_HINT, categoryOf, faded, remainingDays, type MemoryCategory, type MemoryFact } from "../memory/facts";
import { PURGE_AFTER_DAYS, type ChatSession } from "../chat/types";

const GROUP_ORDER: MemoryCategory[] = ["profile", "people", "worry"];

/** The meta line under a fact. */
export function factMeta(fact: MemoryFact, now: number = Date.now()): string {
  const parts: string[] = [];
  if (fact.source?.kind === "observed") parts.push("我观察到的");
  else if (fact.source && !fact.source.kind) parts.push("早期记下的,当时没记来源");
  const created = dayjs(fact.createdAt);
  parts.push(created.isSame(dayjs(now), "day") ? "刚刚记下" : created.format("M月D日") + " 记下");
  let text = parts.join(" · ");
  if (!fact.source) text += " · 早期记下的,当时没记来源";
  if (categoryOf(fact) === "worry") {
    const left = remainingDays(fact, now);
    if (left !== undefined) text += " · " + left + " 天后淡出";
  }
  return text;
}

export interface MemoryListProps {
  facts: readonly MemoryFact[];
  syncOn: boolean;
  add(text: string): void;
  update(id: string, text: string): void;
  remove(id: string): void;
  restore(fact: MemoryFact): void;
  /** The fact global search points at, if any; focused once and then cleared. */
  target?: string | null;
  clearTarget?(): void;
  now?: number;
}

function FactRow({ fact, props, now }: { fact: MemoryFact; props: MemoryListProps; now: number }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(fact.text);
  const save = () => {
    setEditing(false);
    if (text.trim() && text !== fact.text) props.update(fact.id, text);
  };
  return (
    <li
      id={"workspace-hit-memory-" + fact.id}
      className="mem-row"
      tabIndex={0}
      aria-label={fact.text}
    >
      <div className="mem-main">
        {editing ? (
          <input
            className="mem-input"
            autoFocus
            maxLength={FACT_MAX_CHARS}
            value={text}
            aria-label="编辑记忆"
            onChange={(e) => setText(e.target.value)}
            onBlur={save}
            onKeyDown={(e) => {
              if (isSubmitKey(e)) {
                e.preventDefault();
                save();
              } else if (e.key === "Escape") {
                setText(fact.text);
                setEditing(false);
              }
            }}
          />
        ) : (
          <div className="mem-text">{fact.text}</div>
        )}
        <div className={"mem-meta" + (fact.source?.kind === "observed" ? " observed" : "")}>{factMeta(fact, now)}</div>
      </div>
      <button type="button" className="ic-b t-press" title="编辑" aria-label="编辑" onClick={() => setEditing(true)}>
        <Pencil size={14} />
      </button>
      <button
        type="button"
        className="ic-b t-press"
        title="删除"
        aria-label="删除"
        onClick={() => {
          props.remove(fact.id);
          useToasts.getState().push({
            text: "已删除这条记忆",
            icon: "undo",
            actionLabel: "撤销",
            undo: true,
            onAction: () => props.restore(fact),
          });
        }}
      >
        <Trash2 size={14} />
      </button>
    </li>
  );
}

export function MemoryList(props: MemoryListProps) {
  const now = props.now ?? Date.now();
  const shown = props.facts.filter((f) => !faded(f, now));
  const [draft, setDraft] = useState("");
  const list = useRef<HTMLDivElement>(null);
  const { target, clearTarget } = props;

  useEffect(() => {
    if (!target) return;
    const row = list.current?.querySelector<HTMLElement>('[id="' + CSS.escape("workspace-hit-memory-" + target) + '"]');
    if (!row) return;
    row.focus();
    row.scrollIntoView({ block: "center" });
    clearTarget?.();
  }, [target, clearTarget]);

  const addDraft = () => {
    const text = draft.trim();
    if (!text) return;
    props.add(text);
    setDraft("");
  };

  return (
    <div className="mem" ref={list}>
      <div className="mem-h">
        <span className="srow-title">长期记忆</span>
        <span className="srow-desc">{shown.length + " 条 · " + (props.syncOn ? "本机与云端" : "只存本机")}</span>
      </div>
      {shown.length === 0 ? <div className="mem-empty">还没有记住什么</div> : null}
      {GROUP_ORDER.map((cat) => {
        const facts = shown.filter((f) => categoryOf(f) === cat);
        if (!facts.length) return null;
        return (
          <div key={cat} className="mem-group">
            <div className="mem-gh">
              {CATEGORY_LABELS[cat]} <span className="mem-count">{facts.length}</span>
              {cat === "worry" ? <span className="mem-hint">{WORRY_HINT}</span> : null}
            </div>
            <ul className="mem-rows">
              {facts.map((f) => (
                <FactRow key={f.id} fact={f} props={props} now={now} />
              ))}
            </ul>
          </div>
        );
      })}
      <div className="mem-add">
        <input
          className="mem-input"
          placeholder="手动添加一条(回车保存)"
          aria-label="手动添加一条"
          maxLength={FACT_MAX_CHARS}
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => {
            if (isSubmitKey(e)) {
              e.preventDefault();
              addDraft();
            }
          }}
        />
        <button type="button" className="ic-b t-press" aria-label="添加" onClick={addDraft}>
          <Plus size={16} />
        </button>
      </div>
    </div>
  );
}

export interface DeletedSessionsProps {
  sessions: readonly ChatSession[];
  restore(id: string): void;
  purge(id: string): void;
}

export function DeletedSessionsList({ sessions, restore, purge }: DeletedSessionsProps) {
  const deleted = sessions
    .filter((s) => s.deletedAt)
    .sort((a, b) => Date.parse(b.deletedAt!) - Date.parse(a.deletedAt!));
  return (
    <div className="deleted">
      <div className="mem-h">
        <span className="srow-title">最近删除</span>
        <span className="srow-desc">{"保留 " + PURGE_AFTER_DAYS + " 天,到期自动清除"}</span>
      </div>
      {deleted.length === 0 ? (
        <div className="mem-empty">{"没有最近删除的对话。删除的对话会在这里保留 " + PURGE_AFTER_DAYS + " 天。"}</div>
      ) : (
        <ul className="mem-rows">
          {deleted.map((s) => (
            <li key={s.id} className="del-row">
              <MessageSquare size={15} aria-hidden className="del-ic" />
              <span className="del-title">{s.title}</span>
              <span className="del-when">{"删除于 " + dayjs(s.deletedAt).format("M月D日")}</span>
              <button type="button" className="bo t-press" onClick={() => restore(s.id)}>
                恢复
              </button>
              <button type="button" className="bd t-press del-purge" onClick={() => purge(s.id)}>
                立即删除
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
