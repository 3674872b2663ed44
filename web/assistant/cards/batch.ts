// Which receipts of one reply are shown, how they are counted, and the batch card's texts.
import type { ToolCard as ToolMessage } from "../chat/types";
import { changes, kindLabel, effKind } from "./labels";

export interface BatchEntry {
  id: string;
  tool: ToolMessage;
}

/** Whether a card of the batch is shown at all (`failedOrChanged`: something in the batch failed or changed). */
export function isShown(t: ToolMessage, failedOrChanged: boolean): boolean {
  if (t.status === "done" && !t.display) return false;
  if (t.status !== "done") return true;
  const d = t.display!;
  if (changes(d) || d.unchanged || d.declined) return true;
  if (d.asked === true) return true;
  if (d.asked === false) return false;
  return !failedOrChanged;
}

const failedLike = (t: ToolMessage) => t.status === "failed" || t.status === "protocol" || t.status === "interrupted";

export interface BatchSplit {
  /** Finished queries, unchanged and declined cards: drawn alone first. */
  alone: BatchEntry[];
  /** Cards not done, or done and changing something. */
  items: BatchEntry[];
}

export function splitBatch(entries: readonly BatchEntry[]): BatchSplit {
  const failedOrChanged = entries.some((e) => failedLike(e.tool) || (e.tool.status === "done" && changes(e.tool.display)));
  const shown = entries.filter((e) => isShown(e.tool, failedOrChanged));
  const isItem = (e: BatchEntry) => e.tool.status !== "done" || changes(e.tool.display);
  return { alone: shown.filter((e) => !isItem(e)), items: shown.filter(isItem) };
}

export interface BatchStats {
  done: number;
  failed: number;
  stopped: number;
  protocol: number;
  live: number;
  running: number;
  undone: number;
  total: number;
}

export const isLive = (t: ToolMessage) => t.status === "done" && !t.undone && !!t.display?.undo && t.display.undoable !== false;

export function batchStats(items: readonly BatchEntry[]): BatchStats {
  const count = (f: (t: ToolMessage) => boolean) => items.filter((e) => f(e.tool)).length;
  const announced = Math.max(0, ...items.map((e) => e.tool.batchTotal ?? 0));
  return {
    done: count((t) => t.status === "done"),
    failed: count((t) => t.status === "failed"),
    stopped: count((t) => t.status === "interrupted"),
    protocol: count((t) => t.status === "protocol"),
    live: count(isLive),
    running: count((t) => t.status === "running"),
    undone: count((t) => t.status === "done" && !!t.undone),
    total: Math.max(announced, items.length),
  };
}

export function isPinned(items: readonly BatchEntry[]): boolean {
  return items.some(({ tool: t }) => {
    if (t.status === "failed" || t.status === "interrupted") return true;
    if (t.display?.alternatives) return true;
    if (t.display?.notes?.some((n) => n.tone === "info")) return true;
    return !!t.undoneAs && t.undoneAs.reverted !== undefined;
  });
}

/** Countable kinds: event, to-do or reminder create/update/delete/complete, memory create/update/delete, slot create/update. */
export function isCountable(kind: string, action: string): boolean {
  if (kind === "event" || kind === "todo" || kind === "reminder") return ["create", "update", "delete", "complete"].includes(action);
  if (kind === "memory") return ["create", "update", "delete"].includes(action);
  if (kind === "slot") return ["create", "update"].includes(action);
  return false;
}

const BATCH_WORDS: Record<string, string> = { create: "已创建", update: "已改", delete: "已删除", complete: "已完成" };

const kindsOf = (items: readonly BatchEntry[]) => [...new Set(items.filter((e) => e.tool.display).map((e) => effKind(e.tool.display!, e.tool.name)))];

function protocolPart(items: readonly BatchEntry[]): string {
  const rejected = items.filter((e) => e.tool.status === "protocol");
  if (rejected.length === 0) return "";
  if (rejected.length === 1) return "有一次调用没被接受";
  const same = rejected.every((e) => e.tool.name === rejected[0].tool.name && JSON.stringify(e.tool.args) === JSON.stringify(rejected[0].tool.args));
  return same ? "同一次调用试了 " + rejected.length + " 次,都没被接受" : rejected.length + " 次调用没被接受";
}

export function batchHeadline(items: readonly BatchEntry[]): { text: string; counter?: string } {
  const st = batchStats(items);
  if (st.running > 0) {
    const kinds = kindsOf(items);
    const kind = kinds.length === 1 && items.length >= st.total ? kindLabel(kinds[0]) : "";
    return { text: "正在处理 " + st.total + " 条" + kind + "…", counter: st.done + st.failed + st.protocol + " / " + st.total };
  }
  const parts: string[] = [];
  const proto = protocolPart(items);
  const unfinished = st.failed + st.stopped;
  const doneCards = items.filter((e) => e.tool.status === "done" && e.tool.display);
  if (doneCards.length === 0) {
    return { text: [unfinished > 0 ? unfinished + " 次操作未完成" : "", proto].filter(Boolean).join(" · ") };
  }
  if (proto) parts.push(proto);
  if (unfinished > 0) parts.push(unfinished + " 次操作未完成");
  const actions = new Set(doneCards.map((e) => e.tool.display!.action));
  const word = actions.size === 1 ? (BATCH_WORDS[[...actions][0]] ?? "已处理") : "已处理";
  const kinds = kindsOf(doneCards);
  const label = kinds.length === 1 ? kindLabel(kinds[0]) : "";
  const countable = doneCards.every((e) => isCountable(effKind(e.tool.display!, e.tool.name), e.tool.display!.action));
  parts.push(countable ? word + " " + doneCards.length + " 条" + label : word + label);
  return { text: parts.join(" · ") };
}

/** The batch's shared undo: a button label while some items are live, else the closing line. */
export function batchUndo(items: readonly BatchEntry[]): { button?: string; closing?: string } {
  const st = batchStats(items);
  if (st.running > 0) return {};
  const undoable = items.filter((e) => e.tool.status === "done" && !!e.tool.display?.undo && e.tool.display.undoable !== false);
  if (st.live > 0) return { button: st.live === undoable.length ? "全部撤销" : "撤销其余 " + st.live + " 条" };
  if (undoable.length === 0) return {};
  const all = undoable.filter((e) => !e.tool.undoneAs).length;
  const some = undoable.filter((e) => e.tool.undoneAs?.reverted === "some").length;
  const none = undoable.filter((e) => e.tool.undoneAs?.reverted === "none").length;
  const never = items.filter((e) => e.tool.status === "done" && !undoable.includes(e)).length;
  if (some === 0 && none === 0) {
    return { closing: never === 0 ? "已全部撤销" : "已撤销 " + all + " 条 · 另 " + never + " 条撤不回来,要改只能自己来" };
  }
  const parts = [
    all > 0 ? "已撤销 " + all + " 条" : "",
    some > 0 ? some + " 条只撤销了一部分" : "",
    none > 0 ? none + " 条没有撤销" : "",
    never > 0 ? "另 " + never + " 条撤不回来,要改只能自己来" : "",
  ];
  return { closing: parts.filter(Boolean).join(" · ") };
}
