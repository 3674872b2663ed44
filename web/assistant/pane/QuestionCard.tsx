// The question card above the composer: the newest question of the session's last round, with
// one button per option, a confirm for multiple choice, and its answered, skipped or broken state.
import { useState } from "react";
import { cx } from "../../ui/marks";
import type { AskCard, ChatMessage, ChatSession } from "../chat/types";

export interface AskOption {
  label: string;
  description?: string;
}

export function askOptions(ask: AskCard): AskOption[] {
  return ask.options
    .map((o) => (typeof o === "string" ? { label: o } : (o as AskOption)))
    .filter((o) => o && typeof o.label === "string" && o.label !== "");
}

/** The newest question after the last user message, and that user message. */
export function currentQuestion(session: ChatSession | undefined): { m: ChatMessage; user?: ChatMessage } | null {
  const ms = session?.messages ?? [];
  for (let i = ms.length - 1; i >= 0; i--) {
    if (ms[i].role === "user") return null;
    if (ms[i].ask) return { m: ms[i], user: ms.slice(0, i).filter((x) => x.role === "user").pop() };
  }
  return null;
}

export function QuestionCard({
  message,
  onAnswer,
  onResay,
}: {
  message: ChatMessage;
  onAnswer(picked: string[]): void;
  onResay(): void;
}) {
  const ask = message.ask!;
  const [picked, setPicked] = useState<string[]>([]);
  const options = askOptions(ask);
  const pending = ask.state === "pending";
  const chosen = ask.picked ?? [];
  const toggle = (label: string) =>
    setPicked((p) => (p.includes(label) ? p.filter((x) => x !== label) : [...p, label]));

  return (
    <div className={cx("chat-ask", !pending && "is-done")} role="group" aria-label={ask.question} data-testid="chat-ask">
      <div className="chat-ask-q">{ask.question}</div>
      {ask.state === "interrupted" ? (
        <div className="chat-ask-note">
          这轮中断了,这条没有执行
          <button type="button" className="chat-act t-press" onClick={onResay}>
            重新说一次
          </button>
        </div>
      ) : ask.state === "skipped" ? (
        <div className="chat-ask-note">你没有选</div>
      ) : (
        <>
          <div className="chat-ask-opts">
            {options.map((o) => {
              const on = pending ? picked.includes(o.label) : chosen.includes(o.label);
              return (
                <button
                  key={o.label}
                  type="button"
                  className={cx("chat-ask-opt t-press", on && "on")}
                  disabled={!pending}
                  aria-pressed={ask.multi ? on : undefined}
                  onClick={() => (ask.multi ? toggle(o.label) : onAnswer([o.label]))}
                >
                  <span className="chat-ask-l">{o.label}</span>
                  {o.description ? <span className="chat-ask-d">{o.description}</span> : null}
                </button>
              );
            })}
          </div>
          {pending ? (
            <div className="chat-ask-acts">
              {ask.multi ? (
                <button type="button" className="bp t-press" disabled={!picked.length} onClick={() => onAnswer(picked)}>
                  {"确定" + (picked.length ? "(" + picked.length + ")" : "")}
                </button>
              ) : null}
              <button type="button" className="bg t-press" onClick={() => onAnswer([])}>
                都不选
              </button>
            </div>
          ) : null}
        </>
      )}
    </div>
  );
}
