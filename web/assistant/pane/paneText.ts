// The chat pane's pure rules: folding, quoting, the composer's keys, date chips and previews.
import { dayjs } from "../../planner/dates";
import { isComposingKey, isSubmitKey, type KeyLike } from "../../ui/keys";
import { SEND_MAX_CHARS, type ChatMessage, type ChatSession } from "../chat/types";

export const FOLD_OVER_LINES = 14;
export const FOLD_SHOW_LINES = 8;
export const QUOTE_CHARS = 80;
export const COUNTER_FROM = 3600;
export const INPUT_MIN_PX = 28;
export const INPUT_MAX_PX = 96;
export const FOLLOW_WITHIN_PX = 40;
export const RING_MS = 1600;
export const PREVIEW_CHARS = 120;
export const RENAME_MAX = 40;

export const PLACEHOLDER = "说点什么,或记一件事…";
export const EMPTY_TEXT = "把要做的事，说给我。";
export const STARTERS = [
  { label: "记一件待办", fill: "帮我记一件待办：" },
  { label: "问今天的安排", fill: "今天有哪些安排？" },
] as const;
export const LOGIN_FIRST_LABEL = "登录后发送";
export const LOGIN_FIRST_TITLE = "你打的字会留着";
export const linesText = (n: number) => "共 " + n + " 行";

export interface Fold {
  total: number;
  folds: boolean;
  /** The text shown while folded (the whole text when it does not fold). */
  head: string;
}

/** A reply of more than 14 lines shows its first 8 until opened. */
export function foldOf(text: string): Fold {
  const lines = text.split("\n");
  const folds = lines.length > FOLD_OVER_LINES;
  return { total: lines.length, folds, head: folds ? lines.slice(0, FOLD_SHOW_LINES).join("\n") : text };
}

/** What a send with a quote carries: "> " and the quote's first 80 characters, an empty line, the draft. */
export function quotedText(quote: string | null | undefined, draft: string): string {
  if (!quote) return draft;
  const chars = [...quote];
  const head = chars.slice(0, QUOTE_CHARS).join("") + (chars.length > QUOTE_CHARS ? "…" : "");
  return "> " + head + "\n\n" + draft;
}

/** Enter without Shift outside composition sends; history keys are checked before this. */
export const composerSends = (e: KeyLike): boolean => isSubmitKey(e);

/** On compact layouts a keyboard's line break sends too: typed or inserted outside composition,
 * or a value that ends in a line break not coming from paste or drop. */
export function compactBreakSends(input: { inputType?: string; isComposing?: boolean; value: string }): boolean {
  if (input.isComposing) return false;
  if (input.inputType === "insertLineBreak" || input.inputType === "insertParagraph") return true;
  if (input.inputType === "insertFromPaste" || input.inputType === "insertFromDrop") return false;
  return input.value.endsWith("\n");
}

export { isComposingKey };

export const canSend = (draft: string) => draft.trim() !== "" && draft.length <= SEND_MAX_CHARS;

/** The counter under the composer: shown above 3,600 characters. */
export function counterOf(length: number): { text: string; tone: "warn" | "danger" } | null {
  if (length <= COUNTER_FROM) return null;
  return { text: length.toLocaleString("en-US") + " / 4,000", tone: length > SEND_MAX_CHARS ? "danger" : "warn" };
}

/** The session's start as a date chip. */
export function dateChip(at: number, now: number): string {
  const d = dayjs(at);
  const today = dayjs(now).startOf("day");
  const hm = d.format("HH:mm");
  if (d.isSame(today, "day")) return "今天 " + hm;
  if (d.isSame(today.subtract(1, "day"), "day")) return "昨天 " + hm;
  if (d.year() === today.year()) return d.format("M月D日 ") + hm;
  return d.format("YYYY年M月D日 ") + hm;
}

export const SUMMARY_KEEPS = 24;

/** Without a cloud service only the newest 24 messages with text are sent; the rest were summarised. */
export function summarisedCount(session: ChatSession | undefined, cloudConfigured: boolean): number {
  if (!session || cloudConfigured) return 0;
  const withText = session.messages.filter((m) => m.text !== "").length;
  return Math.max(0, withText - SUMMARY_KEEPS);
}

/** Text with its markdown marks taken out. */
export function plainText(text: string): string {
  return text
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\*\*|__|`/g, "")
    .replace(/^\s{0,3}(?:#{1,6}\s+|>\s?|[-*]\s+)/gm, "")
    .replace(/\s+/g, " ")
    .trim();
}

const finished = (m: ChatMessage) => !m.streaming && !m.queued;

/** The last finished message's text or question, without markdown marks, at most 120 characters. */
export function sessionPreview(session: ChatSession): string {
  for (let i = session.messages.length - 1; i >= 0; i--) {
    const m = session.messages[i];
    if (!finished(m)) continue;
    const text = plainText(m.text || m.ask?.question || "");
    if (text) return [...text].slice(0, PREVIEW_CHARS).join("");
  }
  return "";
}

/** The newest assistant reply after the last user message that may be regenerated; none while busy. */
export function lastRegenerable(session: ChatSession | undefined, busy: boolean): string | null {
  if (!session || busy) return null;
  const ms = session.messages;
  let lastUser = -1;
  for (let i = ms.length - 1; i >= 0 && lastUser < 0; i--) if (ms[i].role === "user") lastUser = i;
  if (lastUser < 0) return null;
  for (let i = ms.length - 1; i > lastUser; i--) {
    const m = ms[i];
    if (m.role !== "assistant" || !m.text || m.queued || m.streaming) continue;
    if (m.beforeTools && !m.stopped) continue;
    return m.id;
  }
  return null;
}

/** Case-insensitive over the title and every message's text or question. */
export function sessionMatches(session: ChatSession, title: string, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  if (title.toLowerCase().includes(q)) return true;
  return session.messages.some((m) => (m.text + "\n" + (m.ask?.question ?? "")).toLowerCase().includes(q));
}

/** The drawer's live tab: not archived, and with messages, a title set by hand, or active. */
export function listedInDrawer(session: ChatSession, tab: "live" | "archived", activeId: string): boolean {
  if (session.deletedAt) return false;
  if (tab === "archived") return !!session.archived;
  if (session.archived) return false;
  return session.messages.length > 0 || session.titleAuto === false || session.id === activeId;
}

/** The drawer's group label by last update. */
export function drawerGroup(session: ChatSession, now: number): string {
  const at = session.updatedAt ?? (session.messages.length === 0 ? now : undefined);
  if (at === undefined) return "更早";
  const d = dayjs(at);
  const today = dayjs(now).startOf("day");
  if (d.isSame(today, "day")) return "今天";
  if (d.isSame(today.subtract(1, "day"), "day")) return "昨天";
  if (d.year() === today.year()) return d.month() + 1 + " 月";
  return d.year() + " 年 " + (d.month() + 1) + " 月";
}

/** The drawer row's time: "HH:mm" today and yesterday, else "MM-DD". */
export function drawerTime(at: number | undefined, now: number): string {
  if (at === undefined) return "";
  const d = dayjs(at);
  const today = dayjs(now).startOf("day");
  if (!d.isBefore(today.subtract(1, "day"))) return d.format("HH:mm");
  return d.format("MM-DD");
}

/** Groups in first-seen order, each keeping its rows' order. */
export function groupBy<T>(rows: readonly T[], label: (row: T) => string): { label: string; rows: T[] }[] {
  const out: { label: string; rows: T[] }[] = [];
  for (const row of rows) {
    const l = label(row);
    const g = out.find((x) => x.label === l);
    if (g) g.rows.push(row);
    else out.push({ label: l, rows: [row] });
  }
  return out;
}

export const byNewest = (a: ChatSession, b: ChatSession) => (b.updatedAt ?? 0) - (a.updatedAt ?? 0);
