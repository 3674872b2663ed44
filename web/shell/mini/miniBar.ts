// The mini bar's reading of a line and its result card, apart from the page.
import { formatSpan } from "../../planner/dates";
import { miniInputIntent, ONLY_TIME_TEXT, type TodoLineDraft } from "../../planner/capture/quickCapture";

export const MINI_FAILED_TEXT = "没记上,再按一次回车,或展开主窗记。";
export const MINI_PLACEHOLDER = "记一条待办 ——「明天 3 点交周报」;「:」开头是聊天";
export const MINI_FOOT = "Esc 隐藏 · Ctrl+Enter 主窗";
export const MINI_FOOT_EDITING = "改的是刚才那条 —— 回车换掉它 · Esc 不改了";
export { ONLY_TIME_TEXT };

export type MiniDraft = TodoLineDraft | { kind: "event"; title: string; startAt?: string; endAt?: string; allDay?: boolean };

export interface MiniEditing {
  id: string;
  kind: "todo" | "event";
}

export interface MiniResult {
  id: string;
  draft: MiniDraft;
  said: string;
  replaced: MiniEditing | null;
}

export type LineDecision =
  | { kind: "none" }
  | { kind: "talk"; text: string }
  | { kind: "reject"; message: string }
  | { kind: "add"; draft: TodoLineDraft; said: string };

/** What Enter does with the line. */
export function decideLine(text: string): LineDecision {
  const said = text.trim();
  if (!said) return { kind: "none" };
  const intent = miniInputIntent(said);
  if (intent.kind === "talk") return intent.carry ? { kind: "talk", text: intent.carry } : { kind: "none" };
  if (intent.onlyTime) return { kind: "reject", message: ONLY_TIME_TEXT };
  return { kind: "add", draft: intent.draft, said };
}

export const draftKind = (draft: MiniDraft): "todo" | "event" => (draft.kind === "todo" ? "todo" : "event");

/** The card's line: 加好了/改好了 —— time label and title ("未安排" without a time). */
export function resultLine(result: MiniResult): string {
  const d = result.draft;
  const start = d.kind === "todo" ? d.dueAt : d.startAt;
  const label = start ? formatSpan(start, d.endAt, !!d.allDay) : "未安排";
  return (result.replaced ? "改好了" : "加好了") + " —— " + label + " " + d.title;
}

export { isSubmitKey } from "../../ui/keys";

export type EscapeStep = "close-card" | "clear-line" | "hide";

/** Escape closes the card, else clears the line (and the rewrite), else hides the bar. */
export function escapeStep(hasResult: boolean, text: string): EscapeStep {
  if (hasResult) return "close-card";
  if (text !== "") return "clear-line";
  return "hide";
}
