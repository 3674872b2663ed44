// Texts and colours of the receipt cards: kind labels, action words, headlines, undo labels, tones.
import type { ReceiptCard } from "../tools/results";
import type { ToolCard as ToolMessage, UndoneAs } from "../chat/types";

export const KIND_LABELS: Record<string, string> = {
  settings: "设置",
  tag: "标签",
  conversation: "会话",
  attachment: "附件",
  event: "日程",
  todo: "待办",
  slot: "时间",
  reminder: "提醒",
  memory: "记忆",
  ask: "询问",
  goal: "目标",
  habit: "习惯",
  focus: "专注",
};

export const kindLabel = (kind: string) => KIND_LABELS[kind] ?? "条目";

const ACTION_WORDS: Record<string, string> = {
  query: "清单",
  create: "已创建",
  update: "已更新",
  complete: "已完成",
  delete: "已删除",
  search: "已检索",
};

const SLOT_WORDS: Record<string, string> = { create: "已排", update: "已改", delete: "已取消", query: "看了看" };

/** The kind a card is drawn as: a to-do card answered by the slot tool is a slot. */
export function effKind(card: Pick<ReceiptCard, "kind">, tool?: string): string {
  return tool === "slot" && card.kind === "todo" ? "slot" : card.kind;
}

export function actionWord(kind: string, action: string): string {
  return (kind === "slot" ? SLOT_WORDS[action] : undefined) ?? ACTION_WORDS[action] ?? "";
}

export function headline(card: ReceiptCard, tool?: string): string {
  const kind = effKind(card, tool);
  if (card.declined) return "未采纳";
  if (card.unchanged) return kindLabel(kind) + (card.action === "create" ? "已存在" : "没有改动");
  return actionWord(kind, card.action) + kindLabel(kind);
}

export function keptLabel(card: ReceiptCard): string {
  if (card.action === "delete") return "删掉的这条原来是";
  if (card.unchanged) return "现在是";
  return "没动";
}

const RUNNING: Record<string, string> = {
  item: "正在查看日程…",
  ask: "在等你选…",
  reminder: "正在设置提醒…",
  memory: "正在记录…",
};

export const runningLabel = (tool: string) => RUNNING[tool] ?? "正在处理…";

export function undoLabel(undone: boolean | undefined, as?: UndoneAs | { reverted: "all" }): string {
  if (!undone) return "撤销";
  if (!as || as.reverted === "all") return "已撤销";
  if (as.reverted === "some") return "撤销了一部分";
  return (as as UndoneAs).because === "gone" ? "没有撤销 · 已经不在了" : "没有撤销 · 你后来改过";
}

export type Tone = "new" | "upd" | "del" | "off";

export interface ToneClasses {
  card: string;
  icon: string;
  text: string;
  block: string;
  head: string;
}

const toneClasses = (t: Tone): ToneClasses => ({
  card: "tc-card-" + t,
  icon: "tc-icon-" + t,
  text: "tc-text-" + t,
  block: "tc-block-" + t,
  head: "tc-head-" + t,
});

export const TONE: Record<Tone, ToneClasses> = {
  new: toneClasses("new"),
  upd: toneClasses("upd"),
  del: toneClasses("del"),
  off: toneClasses("off"),
};

export function toneOf(card: ReceiptCard): Tone {
  if (card.declined) return "off";
  if (card.unchanged || card.action === "create") return "new";
  if (card.action === "delete") return "del";
  return "upd";
}

/** Notes the item list already says. */
export function isDerivedNote(note: string, itemCount: number): boolean {
  if (note === "暂无" || note === "没有找到") return itemCount === 0;
  const m = /^(?:共|找到) (\d+) (?:条|段)$/.exec(note);
  if (!m) return false;
  if (note.startsWith("找到") && note.endsWith("段")) return false;
  return Number(m[1]) === itemCount;
}

export function derivedNotes(card: ReceiptCard): string[] {
  const n = card.items?.length ?? 0;
  return [card.note, ...(card.notes ?? []).map((x) => x.text)].filter(
    (t): t is string => typeof t === "string" && isDerivedNote(t, n),
  );
}

/** Whether a done card changes something (not a query, not unchanged, not declined). */
export function changes(card: ReceiptCard | undefined): boolean {
  return !!card && card.action !== "query" && card.action !== "search" && !card.unchanged && !card.declined;
}

export const isQuery = (t: Pick<ToolMessage, "display" | "args">): boolean => {
  const action = t.display?.action ?? (typeof t.args?.action === "string" ? t.args.action : undefined);
  return action === "query" || action === "search";
};
