// `ChatPanel`: the assistant's column (and the phone chat tab): the header with its status and
// session switcher, the active session's messages, and the composer that drives the chat store.
import { useEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { ChevronDown, Lock, PanelRightClose, Plus } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useAccount } from "../../data/cloud/useAccount";
import { useApp } from "../../data/prefs";
import { chatSendMode } from "../../shell/gate";
import { useNav } from "../../shell/navigation";
import type { ChatPaneProps } from "../../shell/subsystem";
import { AssistantMark, cx } from "../../ui/marks";
import { displayTitle, NEW_SESSION_TITLE } from "../chat/types";
import { useLocalAi } from "../localAi";
import { useChat } from "../stores";
import { ChatSessionList } from "./ChatSessionList";
import { Composer } from "./Composer";
import { MessageList, type TurnCardsProps } from "./MessageList";
import { lastRegenerable, quotedText } from "./paneText";
import { currentQuestion, QuestionCard } from "./QuestionCard";
import { SessionsDrawer } from "./SessionsDrawer";

interface Retry {
  sessionId: string;
  revision: number;
  quote: string | null;
}

export type StatusChip = { kind: "privacy" | "offline" | "signed-out" | "online"; text: string };

export function statusChip(s: { privacyMode: boolean; offline: boolean; cloudEnabled: boolean; authed: boolean }): StatusChip {
  if (s.privacyMode) return { kind: "privacy", text: "隐私模式" };
  if (s.offline) return { kind: "offline", text: "离线模式" };
  if (s.cloudEnabled && !s.authed) return { kind: "signed-out", text: "未登录" };
  return { kind: "online", text: "在线" };
}

export interface ChatPanelProps extends ChatPaneProps {
  cards?: ComponentType<TurnCardsProps>;
}

export function ChatPanel({ collapsed, onToggle, compact = false, cards }: ChatPanelProps) {
  const chat = useChat(
    useShallow((s) => ({
      sessions: s.sessions,
      activeId: s.activeId,
      busyIds: s.busyIds,
      draft: s.draft,
    })),
  );
  const prefs = useApp(
    useShallow((s) => ({ thinking: s.thinkingEnabled, privacyMode: s.privacyMode, hotkey: s.activeHotkey })),
  );
  const nav = useNav(useShallow((s) => ({ offline: s.offline, lastRoute: s.lastRoute, target: s.searchTarget })));
  const account = useAccount(useShallow((s) => ({ enabled: s.enabled, authed: s.authed })));
  const localReady = useLocalAi((s) => s.ready);
  const [quote, setQuote] = useState<{ id: string; text: string } | null>(null);
  const [drawer, setDrawer] = useState(false);
  const [retry, setRetry] = useState<Retry | null>(null);
  const [focus, setFocus] = useState<{ id: string | null; seq: number } | null>(null);
  const input = useRef<HTMLTextAreaElement>(null);

  const session = chat.sessions.find((s) => s.id === chat.activeId);
  const history = useMemo(() => chat.sessions.map((s) => s.messages), [chat.sessions]);
  const busy = chat.busyIds.includes(chat.activeId);
  const question = currentQuestion(session);
  const mode = chatSendMode(account.enabled, account.authed, localReady);
  const chip = statusChip({ ...prefs, offline: nav.offline, cloudEnabled: account.enabled, authed: account.authed });
  const localChip =
    nav.lastRoute != null ? nav.lastRoute.kind === "local" : (prefs.privacyMode || nav.offline) && localReady;

  // A search hit on a chat: expand the column, then bring the message (or the bottom) into view.
  useEffect(() => {
    const t = nav.target;
    if (!t || t.kind !== "chat") return;
    if (collapsed) return onToggle();
    setFocus((f) => ({ id: t.messageId ?? null, seq: (f?.seq ?? 0) + 1 }));
  }, [nav.target, collapsed]);
  const onFocused = () => {
    const nav = useNav.getState();
    if (nav.searchTarget?.kind === "chat") nav.setSearchTarget(null);
  };

  const focusInput = () => requestAnimationFrame(() => input.current?.focus());

  const send = async () => {
    const store = useChat.getState();
    const text = store.draft.trim();
    if (!text) return;
    if (mode === "login-first") return useAccount.getState().openLogin();
    const q = quote;
    const sessionId = store.activeId;
    setQuote(null);
    store.setDraft("");
    const revision = useChat.getState().draftRevision;
    const answer = await store.send(quotedText(q?.text, text), { thinking: useApp.getState().thinkingEnabled });
    if (answer !== false) return;
    const now = useChat.getState();
    if (now.draftRevision !== revision || now.activeId !== sessionId) return;
    now.setDraft(text);
    setQuote(q);
    setRetry({ sessionId, revision: useChat.getState().draftRevision, quote: q?.text ?? null });
  };

  const regenerate = () => void useChat.getState().regenerate({ thinking: useApp.getState().thinkingEnabled });
  const retryFailed = () => {
    const s = useChat.getState();
    if (retry && retry.sessionId === s.activeId && retry.revision === s.draftRevision) {
      s.setDraft("");
      setQuote(null);
    }
    setRetry(null);
    regenerate();
  };

  const newSession = () => {
    useChat.getState().newSession();
    setDrawer(false);
    focusInput();
  };

  if (collapsed)
    return (
      <button
        type="button"
        className="chat-open t-press"
        title={"展开对话(" + prefs.hotkey + ")"}
        aria-label="打开对话栏"
        onClick={onToggle}
      >
        <AssistantMark size={30} state={busy ? "thinking" : "idle"} />
      </button>
    );

  const title = session ? displayTitle(session) || NEW_SESSION_TITLE : NEW_SESSION_TITLE;
  return (
    <section className={cx("assistant-panel", compact && "is-compact")} aria-label="对话" data-testid="chat-panel">
      <header className="assistant-header">
        <AssistantMark size={24} state={busy ? "thinking" : "idle"} />
        <span className="assistant-name">栖禾</span>
        <span className={"chat-chip chip-" + chip.kind} data-testid="chat-status">
          {chip.kind === "online" ? <i className="chat-dot" aria-hidden /> : null}
          {chip.kind === "privacy" ? <Lock size={11} aria-hidden /> : null}
          {chip.text}
        </span>
        {localChip ? <span className="chat-chip chip-local">本机模型</span> : null}
        <button
          type="button"
          className={cx("session-pill t-press", drawer && "on")}
          aria-expanded={drawer}
          aria-haspopup="dialog"
          onClick={() => setDrawer(!drawer)}
        >
          <span className="session-pill-t">{title}</span>
          <ChevronDown size={14} aria-hidden className="session-pill-c" />
        </button>
        <span className="assistant-header-gap" />
        <button
          type="button"
          className="chat-ib t-press"
          title={compact ? "新建对话" : "新建对话(Ctrl+N)"}
          aria-label="新建对话"
          aria-keyshortcuts={compact ? undefined : "Control+n"}
          onClick={newSession}
        >
          <Plus size={16} aria-hidden />
        </button>
        {!compact ? (
          <button type="button" className="chat-ib t-press" aria-label="折叠对话栏" title="折叠对话栏" onClick={onToggle}>
            <PanelRightClose size={16} aria-hidden />
          </button>
        ) : null}
      </header>
      {drawer && !compact ? <SessionsDrawer onClose={() => setDrawer(false)} /> : null}
      {drawer && compact ? <ChatSessionList onClose={() => setDrawer(false)} /> : null}
      <MessageList
        session={session}
        busy={busy}
        regenerableId={lastRegenerable(session, busy)}
        draftEmpty={chat.draft === ""}
        onStarter={(text) => {
          useChat.getState().setDraft(text);
          focusInput();
        }}
        onQuote={(text) => {
          setQuote({ id: text, text });
          focusInput();
        }}
        onRetry={retryFailed}
        onRegenerate={regenerate}
        onStop={() => useChat.getState().stop()}
        focus={focus}
        onFocused={onFocused}
        cards={cards}
        cloudConfigured={account.enabled}
      />
      {question ? (
        <QuestionCard
          key={question.m.id}
          message={question.m}
          onAnswer={(picked) => useChat.getState().answerAsk(question.m.id, picked)}
          onResay={() => {
            if (question.user) useChat.getState().setDraft(question.user.text);
            focusInput();
          }}
        />
      ) : null}
      <Composer
        draft={chat.draft}
        setDraft={(t) => useChat.getState().setDraft(t)}
        onSend={() => void send()}
        onStop={() => useChat.getState().stop()}
        busy={busy}
        loginFirst={mode === "login-first"}
        quote={quote?.text ?? null}
        onUnquote={() => setQuote(null)}
        thinking={prefs.thinking}
        onThinking={(on) => useApp.getState().setPrefs({ thinkingEnabled: on })}
        history={history}
        compact={compact}
        signInNote={account.enabled && !account.authed ? { localReady, onLogin: () => useAccount.getState().openLogin() } : null}
        hotkey={prefs.hotkey}
        inputRef={input}
        onFocus={() => useChat.getState().prepareTurn()}
      />
    </section>
  );
}
