// The form under a reply no model could give: only the time was recognised, the user picks
// what it is and saves it; the saved item keeps the privacy of the message it came from.
import { useState } from "react";
import { dayjs } from "../../planner/dates";
import type { ItemSource } from "../../planner/records";
import { useSchedule } from "../../planner/scheduleStore";
import { useToasts } from "../../ui/toasts";
import { cx } from "../../ui/marks";
import type { ChatMessage, ChatSession } from "../chat/types";
import type { Draft } from "../draft";

export type OfflineKind = "event" | "todo" | "reminder";
const KINDS: { id: OfflineKind; label: string }[] = [
  { id: "event", label: "日程" },
  { id: "todo", label: "待办" },
  { id: "reminder", label: "提醒" },
];
const TITLE_MAX = 200;

export function offlineExplanation(startAt: string, guessed: boolean): string {
  const d = dayjs(startAt);
  return guessed
    ? "「" + d.format("M月D日") + "」认得,几点是猜的 —— 看一眼时间,再点是日程还是待办。"
    : "「" + d.format("M月D日 HH:mm") + "」认得,是日程还是待办得你点一下。";
}

/** The draft and source a save writes: a to-do due then, else an event of one hour. */
export function offlineSave(
  input: { kind: OfflineKind; title: string; at: string },
  message: Pick<ChatMessage, "private">,
  sessionId: string,
  now: Date,
): { draft: Draft; source: ItemSource } {
  const title = input.title.trim() || "未命名";
  const at = dayjs(input.at);
  const draft: Draft =
    input.kind === "todo"
      ? { kind: "todo", title, dueAt: at.toISOString() }
      : { kind: "event", title, startAt: at.toISOString(), endAt: at.add(1, "hour").toISOString() };
  const source: ItemSource = {
    kind: "chat",
    text: input.title.trim(),
    at: now.toISOString(),
    sessionId,
    ...(message.private ? { private: true as const } : {}),
  };
  return { draft, source };
}

export function OfflineDraftForm({ message, session }: { message: ChatMessage; session: ChatSession }) {
  const form = message.offlineForm!;
  const start = dayjs(form.startAt ?? Date.now());
  const guessed = (form.ambiguous?.length ?? 0) > 0;
  const [kind, setKind] = useState<OfflineKind>("event");
  const [title, setTitle] = useState(form.title);
  const [date, setDate] = useState(start.format("YYYY-MM-DD"));
  const [time, setTime] = useState(start.format("HH:mm"));
  const [saved, setSaved] = useState(false);

  const save = () => {
    if (saved) return;
    const at = dayjs(date + "T" + time);
    if (!at.isValid()) return;
    const { draft, source } = offlineSave({ kind, title, at: at.toISOString() }, message, session.id, new Date());
    useSchedule.getState().addDraft(draft, source);
    useToasts.getState().push({ text: "已存下「" + draft.title + "」", icon: "check" });
    setSaved(true);
  };

  return (
    <div className="chat-offline" data-testid="offline-form">
      <div className="chat-offline-h">离线 · 本机只认出了时间</div>
      <p className="chat-offline-x">{offlineExplanation(start.toISOString(), guessed)}</p>
      <div className="chat-seg" role="radiogroup" aria-label="类型">
        {KINDS.map((k) => (
          <button
            key={k.id}
            type="button"
            role="radio"
            aria-checked={kind === k.id}
            className={cx("chat-seg-b t-press", kind === k.id && "on")}
            disabled={saved}
            onClick={() => setKind(k.id)}
          >
            {k.label}
          </button>
        ))}
      </div>
      <label className="chat-offline-f">
        <span>标题</span>
        <input value={title} maxLength={TITLE_MAX} disabled={saved} onChange={(e) => setTitle(e.currentTarget.value)} />
      </label>
      <div className="chat-offline-row">
        <label className="chat-offline-f">
          <span>日期</span>
          <input type="date" value={date} disabled={saved} onChange={(e) => setDate(e.currentTarget.value)} />
        </label>
        <label className="chat-offline-f">
          <span>
            {kind === "todo" ? "截止" : "开始"}
            {guessed ? " · 猜的" : ""}
          </span>
          <input type="time" value={time} disabled={saved} onChange={(e) => setTime(e.currentTarget.value)} />
        </label>
      </div>
      <button type="button" className="bp t-press" disabled={saved} onClick={save}>
        {saved ? "已保存" : "保存"}
      </button>
      <p className="chat-offline-foot">先存下,细节随时能改</p>
    </div>
  );
}
