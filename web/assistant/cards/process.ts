// The turn process log: a session's messages cut into rounds, each round's steps, receipts and
// one-line summaries.
import type { ChatMessage, ChatSession, ToolCard as ToolMessage } from "../chat/types";
import { WITHHELD_THINKING } from "../guard/visibleText";
import { isCountable, isShown } from "./batch";
import { changes, effKind, isQuery, kindLabel } from "./labels";

export type AnswerState = "answered" | "skipped" | "interrupted" | "pending" | "failed";

export type Step =
  | { kind: "think"; id: string; text: string; durationMs?: number; streaming?: boolean; unavailable?: boolean }
  | { kind: "tool"; id: string; tool: ToolMessage; messageId: string }
  | { kind: "ask"; id: string; question: string; answer: { state: AnswerState; picked?: string[] }; tool?: ToolMessage };

export interface ProcessItem {
  kind: "process";
  id: string;
  active: boolean;
  steps: Step[];
  live: string | null;
  summary: string;
  /** The message the block is drawn under. */
  anchor: string;
}

export type RoundItem = { kind: "msg"; m: ChatMessage } | { kind: "tools"; ms: ChatMessage[]; anchor: string } | ProcessItem;

export interface Round {
  user?: ChatMessage;
  ms: ChatMessage[];
}

const NOUNS: Record<string, string> = {
  event: "日程",
  todo: "待办",
  slot: "时间安排",
  reminder: "提醒",
  memory: "记忆",
  focus: "专注记录",
  goal: "目标",
  habit: "习惯",
};
const TOOL_NOUNS: Record<string, string> = { slot: "时间安排", reminder: "提醒", memory: "记忆", focus: "专注记录" };
const ITEM_NOUNS = new Set(["日程", "待办", "日程与待办"]);

export function nounOf(t: Pick<ToolMessage, "name" | "display" | "args">): string | undefined {
  if (t.display && !isQuery(t) && NOUNS[effKind(t.display, t.name)]) return NOUNS[effKind(t.display, t.name)];
  if (t.name === "item") return t.args?.kind === "event" ? "日程" : t.args?.kind === "todo" ? "待办" : "日程与待办";
  return TOOL_NOUNS[t.name];
}

export function nounsOf(calls: readonly Pick<ToolMessage, "name" | "display" | "args">[]): string {
  let nouns = [...new Set(calls.map(nounOf).filter((n): n is string => !!n))];
  if (nouns.filter((n) => ITEM_NOUNS.has(n)).length > 1) {
    const at = nouns.findIndex((n) => ITEM_NOUNS.has(n));
    nouns = nouns.filter((n, i) => i === at || !ITEM_NOUNS.has(n)).map((n) => (ITEM_NOUNS.has(n) ? "日程与待办" : n));
  }
  return nouns.length > 3 ? nouns.slice(0, 3).join("、") + "等" : nouns.join("、");
}

export function scopeOf(t: Pick<ToolMessage, "name" | "display" | "args">): string {
  const a = t.args ?? {};
  const noun = nounOf(t);
  if (t.name === "manage" && typeof a.id === "string") return a.kind === "event" ? "这条日程" : a.kind === "todo" ? "这条待办" : "这条记录";
  if (typeof a.day === "string") {
    const m = /^\d{4}-(\d{2})-(\d{2})/.exec(a.day);
    if (m) return " " + Number(m[1]) + "月" + Number(m[2]) + "日的" + (noun ?? "安排");
  }
  const range = typeof a.range === "string" ? a.range : t.name === "item" ? "today" : undefined;
  if (range === "today") return "今天的" + (noun ?? "安排");
  if (range === "week") return "这周的" + (noun ?? "安排");
  if (range === "all") return "全部" + (noun ?? "");
  return noun ?? "";
}

export function durationText(ms: number | undefined): string {
  if (ms === undefined || ms < 1000) return "";
  const s = Math.floor(ms / 1000);
  if (s < 60) return s + " 秒";
  return Math.floor(s / 60) + " 分" + (s % 60 ? " " + (s % 60) + " 秒" : "");
}

export function answerText(a: { state: AnswerState; picked?: string[] }): string {
  if (a.state === "answered") return a.picked?.length ? "你选了「" + a.picked.join("、") + "」" : "你选了";
  return { skipped: "你没选", interrupted: "中断了", pending: "等你选", failed: "没问成" }[a.state];
}

export function cutRounds(messages: readonly ChatMessage[]): Round[] {
  const rounds: Round[] = [];
  for (const m of messages) {
    if (m.role === "user") rounds.push({ user: m, ms: [] });
    else if (rounds.length === 0) rounds.push({ ms: [m] });
    else rounds[rounds.length - 1].ms.push(m);
  }
  return rounds;
}

const visibleThinking = (m: ChatMessage) => {
  const t = (m.thinking ?? "").trim();
  return t === WITHHELD_THINKING ? "" : t;
};
const toolOnly = (m: ChatMessage) => !!m.tool && !m.text && !m.draft && !m.ask && !m.brief;
const showsSomething = (m: ChatMessage) => !!(m.text || m.tool || m.draft || m.brief || m.offlineForm || m.failure);
const isAsk = (t: ToolMessage) => t.name === "ask";
const rejected = (t: ToolMessage) => t.status === "failed" || t.status === "protocol";
const hiddenQuery = (t: ToolMessage) =>
  isQuery(t) && ((t.status !== "done" && t.display?.asked === false) || t.display?.asked === false || t.status === "protocol" || (t.name === "manage" && typeof t.args?.id === "string"));

interface Built {
  items: RoundItem[];
  receipts: ChatMessage[];
}

function buildRound(round: Round, active: boolean): RoundItem[] {
  const items: RoundItem[] = [];
  if (round.user) items.push({ kind: "msg", m: round.user });
  const ms = round.ms;
  const visibleInRound = ms.some((m) => visibleThinking(m) !== "");
  let emptyThinkAdded = false;
  const paired = new Map<string, ChatMessage>();
  const used = new Set<string>();
  ms.forEach((m, i) => {
    if (!m.tool || !isAsk(m.tool) || rejected(m.tool)) return;
    const q = ms.slice(i + 1).find((x) => x.ask && !used.has(x.id));
    if (q) {
      paired.set(m.id, q);
      used.add(q.id);
    }
  });
  const built: Built = { items, receipts: [] };
  let receiptsEmitted = false;
  const addStep = (step: Step, anchor: string) => {
    const last = items[items.length - 1];
    if (last?.kind === "process") last.steps.push(step);
    else items.push({ kind: "process", id: "proc:" + step.id, active: false, steps: [step], live: null, summary: "", anchor });
  };
  const thinkStep = (m: ChatMessage, anchor = m.id) => {
    const text = visibleThinking(m);
    const withheld = (m.thinking ?? "").trim() === WITHHELD_THINKING;
    if (text) {
      addStep({ kind: "think", id: "think:" + m.id, text, ...(m.thinkingMs ? { durationMs: m.thinkingMs } : {}), ...(m.streaming ? { streaming: true } : {}) }, anchor);
    } else if (!emptyThinkAdded && !visibleInRound && (m.reasoningTokens || m.thinkingMs || withheld)) {
      emptyThinkAdded = true;
      addStep({ kind: "think", id: "think:" + m.id, text: "", ...(m.thinkingMs ? { durationMs: m.thinkingMs } : {}) }, anchor);
    }
  };
  const askStep = (m: ChatMessage, q: ChatMessage | undefined, anchor = m.id) => {
    const ask = q?.ask ?? m.ask;
    const state: AnswerState = m.tool && rejected(m.tool) ? "failed" : (ask?.state ?? "pending");
    addStep(
      { kind: "ask", id: "ask:" + m.id, question: ask?.question ?? "", answer: { state, ...(ask?.picked ? { picked: ask.picked } : {}) }, ...(m.tool ? { tool: m.tool } : {}) },
      anchor,
    );
  };

  let i = 0;
  while (i < ms.length) {
    const m = ms[i];
    if (m.absorbed || used.has(m.id)) {
      i++;
      continue;
    }
    if (toolOnly(m)) {
      let end = i + 1;
      while (end < ms.length && toolOnly(ms[end]) && !ms[end].absorbed && ms[end].tool!.turnId === m.tool!.turnId) end++;
      const group = ms.slice(i, end);
      const failedOrChanged = group.some((g) => rejected(g.tool!) || g.tool!.status === "interrupted" || (g.tool!.status === "done" && changes(g.tool!.display)));
      let groupHas = false;
      // the pane draws a tool group under its first message
      const anchor = group[0].id;
      for (const g of group) {
        thinkStep(g, anchor);
        const t = g.tool!;
        if (isAsk(t)) askStep(g, paired.get(g.id), anchor);
        else {
          addStep({ kind: "tool", id: "tool:" + g.id, tool: t, messageId: g.id }, anchor);
          if (isShown(t, failedOrChanged) && !hiddenQuery(t)) {
            built.receipts.push(g);
            groupHas = true;
          }
        }
      }
      if (groupHas && !receiptsEmitted) {
        receiptsEmitted = true;
        items.push({ kind: "tools", ms: built.receipts, anchor });
      }
      i = end;
      continue;
    }
    thinkStep(m);
    if (m.ask && !used.has(m.id)) askStep(m, undefined);
    if (m.tool) addStep({ kind: "tool", id: "tool:" + m.id, tool: m.tool, messageId: m.id }, m.id);
    if (showsSomething(m)) items.push({ kind: "msg", m });
    i++;
  }

  const procs = items.filter((x): x is ProcessItem => x.kind === "process");
  const user = round.user;
  const anyThink = procs.some((p) => p.steps.some((s) => s.kind === "think"));
  const thoughtMs = ms.find((m) => m.timing?.thought)?.timing?.thought ?? user?.timing?.thought;
  const last = ms[ms.length - 1];
  const finishedClean = !active && !ms.some((m) => m.failure || m.stopped || m.queued);
  const askedThinking = !!(user?.timing?.thinkingRequested || ms.some((m) => m.timing?.thinkingRequested));
  if (user && !anyThink && ((askedThinking && finishedClean) || thoughtMs)) {
    const step: Step = { kind: "think", id: "status:" + user.id, text: "", ...(thoughtMs ? { durationMs: thoughtMs } : { unavailable: true }) };
    if (procs[0]) procs[0].steps.unshift(step);
    else {
      const anchor = ms[0]?.id;
      if (anchor) {
        const p: ProcessItem = { kind: "process", id: "proc:" + step.id, active: false, steps: [step], live: null, summary: "", anchor };
        items.splice(1, 0, p);
        procs.unshift(p);
      }
    }
  }
  let live: string | null = null;
  if (active) {
    live = liveText(ms);
    if (procs.length === 0 && ms[0]) {
      const p: ProcessItem = { kind: "process", id: "proc:live:" + (user?.id ?? ms[0].id), active: true, steps: [], live, summary: "", anchor: ms[0].id };
      items.push(p);
      procs.push(p);
    }
  }
  const finished = !active && procs.length === 1;
  const turnMs = last?.timing?.end && last.timing.start ? last.timing.end - last.timing.start : undefined;
  procs.forEach((p, n) => {
    p.active = active && n === procs.length - 1;
    p.live = p.active ? live : null;
    p.summary = summaryOf(p.steps, built.receipts, { finished, clean: finishedClean, turnMs });
  });
  return items;
}

function liveText(ms: readonly ChatMessage[]): string | null {
  if (ms.some((m) => m.streaming && m.text)) return null;
  if (ms.some((m) => m.tool?.status === "running" && !isQuery(m.tool))) return null;
  if (ms.some((m) => m.draftState === "pending" || m.ask?.state === "pending" || m.queued)) return null;
  const running = ms.find((m) => m.tool?.status === "running" && isQuery(m.tool));
  const doneQueries = ms.filter((m) => m.tool && isQuery(m.tool) && m.tool.status === "done").length;
  const head = running ? "正在查" + scopeOf(running.tool!) : "正在想";
  return head + (doneQueries > 0 ? " · 已查 " + doneQueries + " 次" : "");
}

const CHANGE_WORDS: Record<string, string> = { create: "新建了", update: "改了", delete: "删了", complete: "完成了" };

export function summaryOf(
  steps: readonly Step[],
  receipts: readonly ChatMessage[],
  round: { finished: boolean; clean: boolean; turnMs?: number },
): string {
  const calls = steps.filter((s): s is Extract<Step, { kind: "tool" }> => s.kind === "tool").map((s) => s.tool);
  const queries = calls.filter((t) => isQuery(t));
  const queriesDone = queries.filter((t) => t.status === "done");
  const queriesUnfinished = queries.filter((t) => t.status !== "done" && t.status !== "running");
  const others = calls.filter((t) => !isQuery(t));
  const changed = others.filter((t) => t.status === "done" && changes(t.display));
  const failedCalls = others.filter((t) => t.status === "failed" || t.status === "interrupted").length;
  const rejectedCalls = others.filter((t) => t.status === "protocol").length;
  const unchanged = others.filter((t) => t.status === "done" && t.display?.unchanged && !t.display.declined);
  const declined = others.filter((t) => t.status === "done" && t.display?.declined);
  const first: string[] = [];
  if (queriesDone.length > 0) {
    const nouns = nounsOf(queriesDone);
    const titles = [...new Set(receipts.map((r) => r.tool?.display?.title).filter((x): x is string => !!x))];
    if (nouns) first.push("查了 " + queriesDone.length + " 次" + nouns);
    else if (titles.length > 0)
      first.push("查看了" + titles.slice(0, 2).map((x) => "「" + x + "」").join("") + (titles.length > 2 ? " 等 " + titles.length + " 项" : ""));
    else first.push("查了 " + queriesDone.length + " 次");
  }
  if (queriesUnfinished.length > 0) first.push(queriesUnfinished.length + " 次查询未完成");
  if (changed.length > 0) {
    const actions = new Set(changed.map((t) => t.display!.action));
    const word = actions.size === 1 ? (CHANGE_WORDS[[...actions][0]] ?? "改了") : "改了";
    const kinds = new Set(changed.map((t) => effKind(t.display!, t.name)));
    const countable = changed.every((t) => isCountable(effKind(t.display!, t.name), t.display!.action));
    first.push(
      (countable ? word + " " + changed.length + " 条" : kinds.size === 1 ? word + kindLabel([...kinds][0]) : "有改动") +
        (failedCalls + rejectedCalls > 0 ? "，" + (failedCalls + rejectedCalls) + " 次操作未完成" : ""),
    );
  } else if (failedCalls + rejectedCalls > 0) first.push("没改成");
  const unchangedCreates = unchanged.filter((t) => t.display!.action === "create").length;
  if (unchangedCreates > 0) first.push("已有 " + unchangedCreates + " 条，未重复新建");
  if (unchanged.length - unchangedCreates > 0) first.push(unchanged.length - unchangedCreates + " 条没有改动");
  if (declined.length > 0) first.push(declined.length + " 条未采纳");

  const parts: string[] = [];
  if (first.length > 0) parts.push(first.join("，"));
  const thinks = steps.filter((s): s is Extract<Step, { kind: "think" }> => s.kind === "think");
  if (first.length === 0 && thinks.length > 0) {
    const ms = thinks.reduce((n, s) => n + (s.durationMs ?? 0), 0);
    parts.push(round.finished && durationText(ms) ? "想了 " + durationText(ms) : "想了一下");
  }
  const asks = steps.filter((s): s is Extract<Step, { kind: "ask" }> => s.kind === "ask");
  if (asks.length === 1) parts.push("问了你 1 个问题，" + answerText(asks[0].answer));
  else if (asks.length > 1) parts.push("问了你 " + asks.length + " 个问题" + (asks.some((a) => a.answer.state === "pending") ? "，等你选" : ""));
  const receiptIds = new Set(receipts.map((r) => r.tool));
  const withoutReceipt = calls.filter((t) => !receiptIds.has(t));
  if (first.length === 0 && withoutReceipt.some((t) => t.status === "done"))
    parts.push("已调用 " + withoutReceipt.filter((t) => t.status === "done").length + " 次工具");
  const counted = receipts.filter((r) => calls.includes(r.tool!) && (changes(r.tool!.display) || r.tool!.display?.unchanged));
  if (
    queriesDone.length > 0 &&
    queriesUnfinished.length === 0 &&
    round.finished &&
    round.clean &&
    counted.length === 0 &&
    failedCalls + rejectedCalls === 0 &&
    withoutReceipt.every((t) => isQuery(t))
  )
    parts.push("没有改动");
  if (first.length > 0 && round.finished && durationText(round.turnMs)) parts.push(durationText(round.turnMs));
  return parts.length > 0 ? parts.join(" · ") : "想了一下";
}

/** Every round of the session as output items (messages of the pane, receipt groups, process blocks). */
export function buildProcess(session: ChatSession, busy: boolean): RoundItem[] {
  const rounds = cutRounds(session.messages.filter((m) => !m.absorbed));
  let activeAt = -1;
  if (busy) {
    for (let r = rounds.length - 1; r >= 0; r--) {
      if (rounds[r].user && !rounds[r].ms.some((m) => m.queued) && !rounds[r].user!.queued) {
        activeAt = r;
        break;
      }
    }
  }
  return rounds.flatMap((round, r) => buildRound(round, r === activeAt));
}
