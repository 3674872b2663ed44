// Chat sessions and their messages, as stored under `sessions`.
import type { Draft } from "../draft";
import type { ReceiptCard } from "../tools/results";

export type ToolStatus = "running" | "done" | "failed" | "protocol" | "interrupted";

export interface UndoneAs {
  reverted: "some" | "none";
  detail?: string;
  because?: "gone" | "edited";
}

export interface ToolCard {
  status: ToolStatus;
  name: string;
  turnId: string;
  callId?: string;
  batchTotal?: number;
  display?: ReceiptCard;
  args?: Record<string, unknown>;
  error?: string;
  errorForUser?: string;
  undone?: boolean;
  undoneAs?: UndoneAs;
  open?: boolean;
  at?: number;
  private?: boolean;
}

export interface AskCard {
  id: string;
  question: string;
  options: unknown[];
  multi: boolean;
  state: "pending" | "answered" | "skipped" | "interrupted";
  picked?: string[];
}

export interface ChatMessage {
  id: string;
  role: "user" | "assistant";
  text: string;
  private?: boolean;
  streaming?: boolean;
  queued?: boolean;
  stopped?: boolean;
  stopNote?: string;
  failure?: { detail: string; retry: boolean };
  timing?: { start: number; end?: number; thought?: number; thinkingRequested?: boolean };
  thinking?: string;
  thinkingMs?: number;
  reasoningTokens?: number;
  beforeTools?: boolean;
  tool?: ToolCard;
  draft?: Draft;
  draftState?: "pending" | "accepted" | "dismissed" | "interrupted";
  confirmId?: string;
  sourceText?: string;
  absorbed?: boolean;
  ask?: AskCard;
  brief?: { kind: string; time: string };
  briefDay?: string;
  offlineForm?: { title: string; startAt?: string; ambiguous?: string[] };
}

export interface ChatSession {
  id: string;
  title: string;
  titleAuto?: boolean;
  titlePrivate?: boolean;
  messages: ChatMessage[];
  archived?: boolean;
  deletedAt?: string;
  startedAt?: number;
  updatedAt?: number;
  trimmed?: number;
}

export const NEW_SESSION_TITLE = "新的对话";
export const DEFAULT_SESSION_TITLE = "今天";
export const PRIVATE_TITLE = "(隐私对话)";
export const SEND_MAX_CHARS = 4000;
export const REPLY_MAX_CHARS = 32_000;
export const SESSION_MAX_BYTES = 2 * 1024 * 1024;
export const PURGE_AFTER_DAYS = 30;
export const TITLE_MAX = 30;
export const AUTO_TITLE_CHARS = 12;

export const TOO_LONG_TOAST = "内容超过 4000 字上限,请精简后发送";
export const CLIPPED_TAIL = "\n\n—— 这条回话太长,后面的没有留下来。";
export const QUEUED_TEXT = "已排队，前一条结束后回复…";
export const QUEUED_BEHIND_CARD_TEXT = "已排队，先处理上方卡片后回复…";
export const QUEUED_AT_CLOSE_TEXT = "应用关闭前这条还在排队，没有发送。请重新发送。";
export const QUEUED_GONE_TEXT = "会话已归档或删除，这条没有发送。";
export const QUEUED_FAILED_TEXT = "这条没有发出去，请重新发送。";
export const NOTHING_WAITS_TOAST = "这轮已经中断,这条没有执行 —— 重新说一次就好";
export const trimmedNotice = (n: number) => "更早的 " + n + " 条没有保留在这台设备上";
export const deletedToast = (title: string) => "已删除对话「" + title + "」,30 天内可在设置里找回";
export const purgedToast = (title: string) => "已删除「" + title + "」—— 现在还能撤回,之后就找不回来了";

const chars = (s: string) => [...s];
export const cutChars = (s: string, n: number) => chars(s).slice(0, n).join("");

export function displayTitle(session: ChatSession): string {
  if (session.titlePrivate === true) return PRIVATE_TITLE;
  if (session.titlePrivate === false) return session.title;
  const first = session.messages.find((m) => m.role === "user");
  if (first?.private && session.title === cutChars(first.text, AUTO_TITLE_CHARS)) return PRIVATE_TITLE;
  return session.title;
}

/** Pending cards and running tools become interrupted, nothing streams. */
export function settleMessage(m: ChatMessage): ChatMessage {
  let out = m;
  const edit = (patch: Partial<ChatMessage>) => (out = { ...out, ...patch });
  if (out.draftState === "pending" && out.confirmId) edit({ draftState: "interrupted" });
  if (out.tool?.status === "running") edit({ tool: { ...out.tool, status: "interrupted" } });
  if (out.ask?.state === "pending") edit({ ask: { ...out.ask, state: "interrupted" } });
  if (out.streaming) edit({ streaming: false });
  return out;
}
