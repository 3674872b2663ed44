// The active session's messages: the date chip, dividers, bubbles, replies with their folding,
// actions and failure block, the cards under replies, following the bottom and the focus ring.
import { useEffect, useLayoutEffect, useRef, useState, type ComponentType, type ReactNode } from "react";
import { Lock } from "lucide-react";
import { AssistantMark, cx } from "../../ui/marks";
import { trimmedNotice, type ChatMessage, type ChatSession } from "../chat/types";
import { ChatText } from "./ChatText";
import { OfflineDraftForm } from "./OfflineDraftForm";
import {
  dateChip,
  EMPTY_TEXT,
  foldOf,
  FOLLOW_WITHIN_PX,
  linesText,
  RING_MS,
  STARTERS,
  summarisedCount,
} from "./paneText";

export interface TurnCardsProps {
  message: ChatMessage;
  session: ChatSession;
}

export interface MessageListProps {
  session: ChatSession | undefined;
  busy: boolean;
  regenerableId: string | null;
  draftEmpty: boolean;
  onStarter(text: string): void;
  onQuote(text: string): void;
  onRetry(): void;
  onRegenerate(): void;
  onStop(): void;
  /** A message to bring to the centre and ring; `null` scrolls to the bottom. */
  focus: { id: string | null; seq: number } | null;
  onFocused(): void;
  cards?: ComponentType<TurnCardsProps>;
  cloudConfigured?: boolean;
  now?: number;
}

const toolOnly = (m: ChatMessage) =>
  m.role === "assistant" && !!m.tool && !m.text && !m.draft && !m.ask && !m.brief && !m.streaming;

const PRIVATE_LABEL = "这条只在本机,不会被送出去";

function PrivateLock() {
  return (
    <span className="chat-lock" role="img" aria-label={PRIVATE_LABEL} title={PRIVATE_LABEL}>
      <Lock size={12} aria-hidden />
    </span>
  );
}

/** A hover button that reads "好了" for 1.2 s after a click. */
function DoneButton({ label, onClick }: { label: string; onClick(): void }) {
  const [done, setDone] = useState(false);
  useEffect(() => {
    if (!done) return;
    const t = setTimeout(() => setDone(false), 1200);
    return () => clearTimeout(t);
  }, [done]);
  return (
    <button
      type="button"
      className="chat-act t-press"
      onClick={() => {
        onClick();
        setDone(true);
      }}
    >
      {done ? "好了" : label}
    </button>
  );
}

function FoldedText({ text }: { text: string }) {
  const [open, setOpen] = useState(false);
  const fold = foldOf(text);
  if (!fold.folds) return <ChatText text={text} />;
  return (
    <>
      <div className={cx("chat-fold", !open && "is-folded")}>
        <ChatText text={open ? text : fold.head} />
      </div>
      <button type="button" className="chat-fold-btn t-press" aria-expanded={open} onClick={() => setOpen(!open)}>
        {open ? "收起" : linesText(fold.total)}
      </button>
    </>
  );
}

function copy(text: string) {
  void navigator.clipboard?.writeText(text).catch((e) => console.error("[chat] 复制失败", e));
}

function AssistantBody({ m, session, p }: { m: ChatMessage; session: ChatSession; p: MessageListProps }) {
  const [detail, setDetail] = useState(false);
  const Cards = p.cards;
  const regenerable = p.regenerableId === m.id;
  const hasText = m.text !== "";
  return (
    <div className="ma" data-progress={m.beforeTools ? "1" : undefined} data-streaming={m.streaming ? "1" : undefined}>
      {m.private && m.text ? <PrivateLock /> : null}
      {hasText ? <FoldedText text={m.text} /> : null}
      {m.offlineForm ? <OfflineDraftForm message={m} session={session} /> : null}
      {Cards ? <Cards message={m} session={session} /> : null}
      {m.stopped && m.stopNote ? <div className="chat-stop-note">{m.stopNote}</div> : null}
      {m.failure ? (
        <div className="chat-failure" role="alert">
          <span className="chat-failure-acts">
            {regenerable && m.failure.retry ? (
              <button type="button" className="chat-act t-press" onClick={p.onRetry}>
                重试
              </button>
            ) : null}
            <button type="button" className="chat-act t-press" aria-expanded={detail} onClick={() => setDetail(!detail)}>
              详情
            </button>
          </span>
          {detail ? <pre className="chat-failure-d">{m.failure.detail}</pre> : null}
        </div>
      ) : m.streaming ? (
        <button type="button" className="chat-act chat-act-stop t-press" onClick={p.onStop}>
          停止生成
        </button>
      ) : hasText && !m.queued ? (
        <div className="chat-acts">
          <DoneButton label="复制" onClick={() => copy(m.text)} />
          <DoneButton label="引用" onClick={() => p.onQuote(m.text)} />
          {regenerable ? <DoneButton label="重新生成" onClick={p.onRegenerate} /> : null}
        </div>
      ) : null}
    </div>
  );
}

function Empty({ p }: { p: MessageListProps }) {
  return (
    <div className="assistant-empty">
      <span className="assistant-empty-mark">
        <AssistantMark size={30} />
      </span>
      <p>{EMPTY_TEXT}</p>
      {p.draftEmpty && !p.busy ? (
        <div className="assistant-starters">
          {STARTERS.map((s) => (
            <button key={s.label} type="button" className="t-press" onClick={() => p.onStarter(s.fill)}>
              {s.label}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function MessageList(p: MessageListProps) {
  const box = useRef<HTMLDivElement>(null);
  const follow = useRef(true);
  const [ring, setRing] = useState<string | null>(null);
  const session = p.session;
  const shown = (session?.messages ?? []).filter((m) => !m.absorbed);
  const summarised = summarisedCount(session, p.cloudConfigured ?? true);

  useEffect(() => {
    follow.current = true;
  }, [session?.id]);

  useLayoutEffect(() => {
    const el = box.current;
    if (el && follow.current) el.scrollTop = el.scrollHeight;
  });

  useEffect(() => {
    if (!p.focus) return;
    const el = box.current;
    const id = p.focus.id;
    const row = id ? [...(el?.querySelectorAll<HTMLElement>("[data-mid]") ?? [])].find((r) => r.dataset.mid === id) : null;
    if (row) {
      follow.current = false;
      row.scrollIntoView?.({ block: "center", behavior: "smooth" });
      setRing(id);
    } else if (el) {
      follow.current = true;
      el.scrollTop = el.scrollHeight;
    }
    p.onFocused();
    // a new focus request only
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.focus?.seq]);

  useEffect(() => {
    if (!ring) return;
    const t = setTimeout(() => setRing(null), RING_MS);
    return () => clearTimeout(t);
  }, [ring]);

  const onScroll = () => {
    const el = box.current;
    if (el) follow.current = el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_WITHIN_PX;
  };

  const rows: ReactNode[] = [];
  let prevAssistant = false;
  let prev: ChatMessage | undefined;
  for (const m of shown) {
    const inGroup = toolOnly(m) && prev && toolOnly(prev) && prev.tool!.turnId === m.tool!.turnId;
    prev = m;
    // the first message of a tool group carries the group's cards
    if (inGroup || (toolOnly(m) && !p.cards)) continue;
    // a question shows above the composer and in the process log
    if (m.ask && !m.text) continue;
    const ringed = ring === m.id;
    if (m.role === "user") {
      rows.push(
        <div key={m.id} data-mid={m.id} className={cx("chat-row chat-row-u", ringed && "is-ringed")}>
          <div className="mu">
            {m.private ? <PrivateLock /> : null}
            <ChatText text={m.text} />
          </div>
        </div>,
      );
      prevAssistant = false;
      continue;
    }
    rows.push(
      <div key={m.id} data-mid={m.id} className={cx("chat-row chat-row-a", ringed && "is-ringed")}>
        <span className="chat-ava">{prevAssistant ? null : <AssistantMark size={26} state={m.streaming ? "thinking" : "idle"} />}</span>
        <AssistantBody m={m} session={session!} p={p} />
      </div>,
    );
    prevAssistant = true;
  }

  return (
    <div className="assistant-messages" ref={box} onScroll={onScroll} data-testid="chat-messages">
      {session?.startedAt ? <div className="chat-date">{dateChip(session.startedAt, p.now ?? Date.now())}</div> : null}
      {session?.trimmed ? <div className="chat-divider">{trimmedNotice(session.trimmed)}</div> : null}
      {summarised ? <div className="chat-divider">{"更早的 " + summarised + " 条已折叠成摘要"}</div> : null}
      {shown.length === 0 ? <Empty p={p} /> : rows}
    </div>
  );
}
