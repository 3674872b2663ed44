// `ChatSessionList`: the full-screen list of sessions on narrow layouts, with a search over the
// sessions and the remembered facts, archive (with its undo) and delete.
import { useState } from "react";
import { ArrowLeft, MoreHorizontal } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { dayjs } from "../../planner/dates";
import { useToasts } from "../../ui/toasts";
import { AssistantMark, cx } from "../../ui/marks";
import type { ChatSession } from "../chat/types";
import { useChat, useMemory } from "../stores";
import { byNewest, groupBy, sessionMatches, sessionPreview } from "./paneText";

const UNTITLED = "未命名会话";
const live = (s: ChatSession) => !s.archived && !s.deletedAt;

export function listGroup(at: number | undefined, now: number): "今天" | "昨天" | "更早" {
  if (at === undefined) return "更早";
  const today = dayjs(now).startOf("day");
  if (dayjs(at).isSame(today, "day")) return "今天";
  if (dayjs(at).isSame(today.subtract(1, "day"), "day")) return "昨天";
  return "更早";
}

export function listTime(at: number | undefined, now: number): string {
  if (at === undefined) return "";
  const g = listGroup(at, now);
  const d = dayjs(at);
  if (g === "今天") return d.format("HH:mm");
  if (g === "昨天") return "昨天 " + d.format("HH:mm");
  return d.format("M月D日");
}

const GROUP_ORDER = ["今天", "昨天", "更早"];

export function ChatSessionList({ onClose, now = Date.now() }: { onClose(): void; now?: number }) {
  const { sessions, activeId } = useChat(useShallow((s) => ({ sessions: s.sessions, activeId: s.activeId })));
  const facts = useMemory((s) => s.facts);
  const [query, setQuery] = useState("");
  const [more, setMore] = useState<string | null>(null);
  const q = query.trim().toLowerCase();

  const lives = sessions.filter(live);
  const hits = lives.filter((s) => sessionMatches(s, s.title, query)).sort(byNewest);
  const factHits = q ? facts.filter((f) => f.text.toLowerCase().includes(q)) : [];
  const groups = groupBy(hits, (s) => listGroup(s.updatedAt, now)).sort(
    (a, b) => GROUP_ORDER.indexOf(a.label) - GROUP_ORDER.indexOf(b.label),
  );

  const open = (id: string) => {
    useChat.getState().setActive(id);
    onClose();
  };
  const archive = (id: string) => {
    setMore(null);
    useChat.getState().archiveSession(id, true);
    useToasts.getState().push({
      text: "已归档 · 不再出现在列表里",
      icon: "undo",
      actionLabel: "撤销",
      undo: true,
      ttl: 5000,
      onAction: () => useChat.getState().archiveSession(id, false),
    });
  };

  return (
    <div className="chat-session-list pt-safe" role="dialog" aria-label="会话列表" data-testid="chat-session-list">
      <header className="csl-head">
        <button type="button" className="chat-ib t-press" aria-label="返回对话" onClick={onClose}>
          <ArrowLeft size={18} aria-hidden />
        </button>
        <h2 className="csl-title">对话</h2>
        <span className="csl-count">{lives.length}</span>
      </header>
      <input
        className="csl-search"
        type="search"
        placeholder="搜索对话与记忆…"
        aria-label="搜索对话与记忆…"
        value={query}
        onChange={(e) => setQuery(e.currentTarget.value)}
      />
      <div className="csl-body">
        {lives.length === 0 && !q ? (
          <div className="csl-empty">
            <AssistantMark size={40} />
            <p>还没有对话</p>
            <button type="button" className="bp t-press" onClick={onClose}>
              去对话页
            </button>
          </div>
        ) : q && hits.length === 0 && factHits.length === 0 ? (
          <div className="csl-empty">
            <p>{"没有命中「" + query.trim() + "」的对话或记忆。"}</p>
          </div>
        ) : null}
        {groups.map((g) => (
          <section key={g.label} className="csl-group">
            <h3 className="csl-group-h">{g.label}</h3>
            {g.rows.map((s) => {
              const title = s.title || UNTITLED;
              return (
                <div key={s.id} className={cx("csl-row", s.id === activeId && "on")} data-sid={s.id}>
                  <button type="button" className="csl-row-main t-press" onClick={() => open(s.id)}>
                    <AssistantMark size={30} />
                    <span className="csl-row-text">
                      <span className="csl-row-top">
                        <span className="csl-row-t">{title}</span>
                        <span className="csl-row-time">{listTime(s.updatedAt, now)}</span>
                      </span>
                      <span className="csl-row-p">{sessionPreview(s) || "还没有消息"}</span>
                    </span>
                  </button>
                  <button
                    type="button"
                    className="chat-ib t-press"
                    aria-label={"会话「" + title + "」的更多操作"}
                    aria-expanded={more === s.id}
                    onClick={() => setMore(more === s.id ? null : s.id)}
                  >
                    <MoreHorizontal size={16} aria-hidden />
                  </button>
                  {more === s.id ? (
                    <div className="csl-row-acts">
                      <button type="button" className="bo t-press" onClick={() => archive(s.id)}>
                        归档
                      </button>
                      <button
                        type="button"
                        className="bd t-press"
                        onClick={() => {
                          setMore(null);
                          useChat.getState().deleteSession(s.id);
                        }}
                      >
                        删除
                      </button>
                    </div>
                  ) : null}
                </div>
              );
            })}
          </section>
        ))}
        {factHits.length ? (
          <section className="csl-group">
            <h3 className="csl-group-h">{"记忆 · " + factHits.length + " 条"}</h3>
            {factHits.map((f) => (
              <div key={f.id} className="csl-fact">
                {f.text}
              </div>
            ))}
          </section>
        ) : null}
      </div>
    </div>
  );
}
