// The chat composer: the autosizing input over the time-highlight mirror, history suggestions,
// the quote bar, the thinking switch, stop and send, and the lines under it.
import { useEffect, useLayoutEffect, useMemo, useRef, type FormEvent, type KeyboardEvent } from "react";
import { ArrowUp, Square } from "lucide-react";
import { HistoryPopup, historySuggestions } from "../../planner/capture/HistorySuggestions";
import { historyCandidates, type HistoryMessage } from "../../planner/capture/history";
import { QuickAddHighlight } from "../../planner/capture/QuickAddHighlight";
import { cx } from "../../ui/marks";
import {
  canSend,
  compactBreakSends,
  composerSends,
  counterOf,
  INPUT_MAX_PX,
  INPUT_MIN_PX,
  LOGIN_FIRST_LABEL,
  LOGIN_FIRST_TITLE,
  PLACEHOLDER,
} from "./paneText";

export interface ComposerProps {
  draft: string;
  setDraft(text: string): void;
  onSend(): void;
  onStop(): void;
  busy: boolean;
  loginFirst: boolean;
  quote: string | null;
  onUnquote(): void;
  thinking: boolean;
  onThinking(on: boolean): void;
  /** Every session's messages, for the history suggestions. */
  history: readonly (readonly HistoryMessage[])[];
  compact?: boolean;
  /** The lines under the composer (sign-in note, hint, counter are added here). */
  signInNote?: { localReady: boolean; onLogin(): void } | null;
  hotkey?: string;
  inputRef?: React.RefObject<HTMLTextAreaElement | null>;
  onFocus?(): void;
}

function useAutosize(ref: React.RefObject<HTMLTextAreaElement | null>, value: string) {
  const measure = () => {
    const el = ref.current;
    if (!el) return;
    el.style.height = INPUT_MIN_PX + "px";
    el.style.height = Math.min(INPUT_MAX_PX, Math.max(INPUT_MIN_PX, el.scrollHeight)) + "px";
  };
  useLayoutEffect(measure, [value]);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    let width = el.clientWidth;
    const ro = new ResizeObserver(() => {
      if (el.clientWidth !== width) {
        width = el.clientWidth;
        measure();
      }
    });
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
}

export function Composer(p: ComposerProps) {
  const own = useRef<HTMLTextAreaElement>(null);
  const ref = p.inputRef ?? own;
  const candidates = useMemo(() => historyCandidates(p.history), [p.history]);
  const hist = historySuggestions(p.draft, candidates, (text) => p.setDraft(text));
  const pasted = useRef(false);
  useAutosize(ref, p.draft);
  const counter = counterOf(p.draft.length);
  const sendable = canSend(p.draft);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const submit = composerSends(e);
    if (hist.onKeyDown({ key: e.key, preventDefault: () => e.preventDefault(), submit })) return;
    if (!submit) return;
    e.preventDefault();
    p.onSend();
  };

  const onInput = (e: FormEvent<HTMLTextAreaElement>) => {
    const native = e.nativeEvent as InputEvent;
    const value = e.currentTarget.value;
    const fromPaste = pasted.current;
    pasted.current = false;
    if (p.compact && value.endsWith("\n") && !fromPaste) {
      const inputType = native.inputType ?? "";
      if (compactBreakSends({ inputType, isComposing: native.isComposing, value })) {
        p.setDraft(value.replace(/\n+$/, ""));
        p.onSend();
        return;
      }
    }
    p.setDraft(value);
  };

  return (
    <div className="assistant-compose-wrap">
      {p.quote !== null ? (
        <div className="chat-quote" data-testid="chat-quote">
          <span className="chat-quote-k">引用</span>
          <span className="chat-quote-t">{p.quote}</span>
          <button type="button" className="bg t-press" onClick={p.onUnquote}>
            不引用了
          </button>
        </div>
      ) : null}
      <div className="assistant-compose">
        <HistoryPopup state={hist} />
        <div className="qa-host chat-composer-type">
          <QuickAddHighlight value={p.draft} entry="chat" inputRef={ref} />
          <textarea
            ref={ref}
            className="assistant-input"
            rows={1}
            value={p.draft}
            placeholder={PLACEHOLDER}
            aria-label="对话输入"
            onChange={(e) => {
              if (!p.compact) p.setDraft(e.currentTarget.value);
            }}
            onInput={p.compact ? onInput : undefined}
            onPaste={() => (pasted.current = true)}
            onDrop={() => (pasted.current = true)}
            onKeyDown={onKeyDown}
            onFocus={p.onFocus}
            onBlur={() => hist.dismiss()}
          />
        </div>
        <div className="assistant-compose-acts">
          <button
            type="button"
            className={cx("chat-think t-press", p.thinking && "on")}
            aria-pressed={p.thinking}
            title={p.thinking ? "深度思考，模型提供的摘要会直接显示在对话中" : "快速回答，点击切换为深度思考"}
            onClick={() => p.onThinking(!p.thinking)}
          >
            {p.thinking ? "深思" : "快速"}
          </button>
          <span className="assistant-compose-gap" />
          {p.busy ? (
            <button type="button" className="chat-stop t-press" onClick={p.onStop}>
              <Square size={12} aria-hidden /> 停止
            </button>
          ) : null}
          {p.loginFirst ? (
            <button
              type="button"
              className="send send-login t-press"
              title={LOGIN_FIRST_TITLE}
              disabled={!p.draft.trim()}
              onClick={p.onSend}
            >
              {LOGIN_FIRST_LABEL}
            </button>
          ) : (
            <button
              type="button"
              className="send t-press"
              aria-label="发送"
              disabled={!sendable}
              onClick={p.onSend}
            >
              <ArrowUp size={18} aria-hidden />
            </button>
          )}
        </div>
      </div>
      <div className="assistant-hint">
        {p.signInNote ? (
          <span>
            {p.signInNote.localReady ? "这一条走本机模型 · " : "云端对话需要登录 · "}
            <button type="button" className="chat-link" onClick={p.signInNote.onLogin}>
              去登录
            </button>
            {p.signInNote.localReady ? " 后能用云端" : ""}
          </span>
        ) : null}
        {!p.compact && p.hotkey ? <span>{"云端 · " + p.hotkey + " 全局唤起"}</span> : null}
        {counter ? (
          <span className={"chat-counter " + counter.tone} data-testid="chat-counter">
            {counter.text}
          </span>
        ) : null}
      </div>
    </div>
  );
}
