// The memory tool: searches the remembered facts and, after a confirmation card, adds, changes or
// forgets one; and the routine that stores the facts memory extraction observed.
import type { AgentTool } from "../agent";
import type { Draft } from "../draft";
import type { MemoryHit } from "../repo/assistantRepo";
import {
  toolCrashResult,
  toolDeclined,
  toolError,
  toolOk,
  toolProtocolError,
  writeRefused,
  type ReceiptCard,
  type ToolResult,
} from "./results";
import { memoryParameters, TOOL_LABELS } from "./schemas";
import type { ToolPorts } from "./toolPorts";

type Params = Record<string, unknown>;
type MemoryPorts = Pick<ToolPorts, "repo" | "confirm"> & {
  receipt?: { cards(text: string, cards: ReceiptCard[]): void };
};

const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const repoOf = (ports: Pick<ToolPorts, "repo">) =>
  ports.repo as unknown as Record<string, ((...a: unknown[]) => Promise<unknown>) | undefined>;

/** The search size: floored, and 5 when missing or below 1. */
export function topKOf(value: unknown): number {
  const k = typeof value === "number" && Number.isFinite(value) ? Math.floor(value) : 5;
  return k >= 1 ? k : 5;
}

const notReached = (verb: string) =>
  toolError(
    "(做不到:这条记忆没被" +
      verb +
      "到 —— 库里没有这个 id,**一个字都没有动**。别按记忆里的 id 写:先 memory(action=search) 查一次,用回执里那个 id 再来)",
    "没能" + verb + "那条记忆 —— 什么都没动",
  );

/** Stores facts found by memory extraction, each with an undoable card. */
export async function saveObservedMemories(ports: MemoryPorts, texts: readonly string[]): Promise<string[]> {
  const repo = repoOf(ports);
  const ids: string[] = [];
  const cards: ReceiptCard[] = [];
  for (const text of texts) {
    const id = (await repo.addMemory!(text, "observed")) as string | null;
    if (!id) continue;
    ids.push(id);
    cards.push({ kind: "memory", action: "create", title: text, undo: { kind: "memory", id, op: "remove" } });
  }
  if (!cards.length) return ids;
  if (ports.receipt) ports.receipt.cards("顺手记下了 " + cards.length + " 条 —— 卡上有撤销", cards);
  else
    cards.forEach((card, i) =>
      ports.confirm?.notifyUndoable?.("记住了:" + card.title, () => repo.deleteMemory!(ids[i])),
    );
  return ids;
}

export function memoryTool(ports: ToolPorts): AgentTool {
  const repo = repoOf(ports);
  const call = <T>(name: string, ...args: unknown[]) => repo[name]!(...args) as Promise<T>;
  const privacyOn = () => {
    try {
      const state = ports.accountState as { privacyMode?: () => boolean } | undefined;
      return state?.privacyMode ? state.privacyMode() !== false : true;
    } catch {
      return true;
    }
  };
  const confirm = async (draft: Draft) => (ports.confirm ? ports.confirm.request(draft) : { accepted: false as const });
  const readFact = async (id: string): Promise<{ id: string; text: string; snapshot?: unknown } | null> => {
    if (!repo.getMemory) return null;
    try {
      return (await call<{ id: string; text: string; snapshot?: unknown } | null>("getMemory", id)) ?? null;
    } catch {
      return null;
    }
  };

  async function search(p: Params): Promise<ToolResult> {
    const q = str(p.query);
    const k = topKOf(p.topK);
    const hits = (await call<MemoryHit[]>("searchMemory", q, k)) ?? [];
    const total = repo.countMemory ? await call<number>("countMemory").catch(() => undefined) : undefined;
    const title = q ? "记忆:" + q : "记忆";
    if (!hits.length) {
      const text =
        total === 0
          ? "还没有记着任何事"
          : (total !== undefined ? "我记着 " + total + " 条," : "") +
            (q ? "按「" + q + "」没找到" : "没有找到") +
            (total === undefined ? "(总共多少条我这儿拿不到)" : "");
      return toolOk(text, {
        display: {
          kind: "memory",
          action: "search",
          asked: !!p.asked,
          title,
          note: total !== undefined ? "没有找到 / 共 " + total + " 条" : "没有找到",
        },
      });
    }
    const origin = q ? "按「" + q + "」找出的" : "最近的";
    const head =
      total === undefined
        ? "这是" + origin + " " + hits.length + " 条(总共多少条我这儿拿不到,别说成全部)"
        : "我记着 " +
          total +
          " 条,这是" +
          origin +
          " " +
          hits.length +
          " 条" +
          (hits.length >= k && total > hits.length ? "(只取了前 " + k + " 条)" : "");
    const text = head + ":\n" + hits.map((h) => "[id=" + h.id + "] " + h.text).join("\n");
    const result = toolOk(text, {
      display: {
        kind: "memory",
        action: "search",
        asked: !!p.asked,
        title,
        note: "找到 " + hits.length + " 条" + (total !== undefined ? " / 共 " + total + " 条" : ""),
        items: hits.map((h) => ({ id: h.id, title: h.text, kind: "memory" })),
      },
    });
    (result.details as Record<string, unknown>).hits = hits;
    return result;
  }

  async function add(p: Params): Promise<ToolResult> {
    const content = str(p.content);
    if (!content) return toolProtocolError("缺少要记住的内容");
    const answer = await confirm({ kind: "memory", title: content });
    if (!answer.accepted)
      return toolDeclined("用户没有让我记住这条", { kind: "memory", action: "create", title: content });
    const title = ("final" in answer && answer.final?.title) || content;
    const id = await call<string | null>("addMemory", title);
    if (!id) return toolError("(做不到:这条记忆没记上 —— 别当成已经记下了)", "没能记下这条 —— 你再说一遍吧");
    return toolOk("已记住:" + title + (privacyOn() ? "(这条以后会随对话发给云端)" : ""), {
      id,
      display: { kind: "memory", action: "create", title, undo: { kind: "memory", id, op: "remove" } },
    });
  }

  async function update(p: Params): Promise<ToolResult> {
    const id = str(p.id);
    if (!id) return toolProtocolError("缺少 id");
    const content = str(p.content);
    if (!content) return toolProtocolError("缺少新的内容");
    const answer = await confirm({ kind: "memory", title: content });
    if (!answer.accepted)
      return toolDeclined("用户没有采纳这次修改", { kind: "memory", action: "update", title: content });
    const title = ("final" in answer && answer.final?.title) || content;
    const old = await readFact(id);
    const outcome = await call("updateMemory", id, title);
    if (writeRefused(ports, "memory", "updateMemory", outcome)) return notReached("改");
    return toolOk("已更新这条记忆", {
      id,
      display: {
        kind: "memory",
        action: "update",
        title,
        ...(old ? { undo: { kind: "memory", id, op: "patch", patch: { text: old.text } } } : { undoable: false }),
      },
    });
  }

  async function remove(p: Params): Promise<ToolResult> {
    const id = str(p.id);
    if (!id) return toolProtocolError("缺少 id");
    // The card names the fact being forgotten, so the user sees what goes.
    const old = await readFact(id);
    const answer = await confirm({ kind: "memory", title: old?.text || "这条记忆", forget: true });
    if (!answer.accepted)
      return toolDeclined("用户保留了这条记忆", { kind: "memory", action: "delete", title: old?.text || "这条记忆" });
    const outcome = await call("deleteMemory", id);
    if (writeRefused(ports, "memory", "deleteMemory", outcome)) return notReached("忘");
    return toolOk("已忘掉这条", {
      id,
      display: {
        kind: "memory",
        action: "delete",
        title: "已忘掉一条记忆",
        ...(old
          ? {
              undo: {
                kind: "memory",
                id,
                op: "restore",
                patch: (old.snapshot ?? { id, text: old.text }) as Record<string, unknown>,
              },
            }
          : { undoable: false }),
      },
    });
  }

  return {
    name: "memory",
    label: TOOL_LABELS.memory,
    description:
      "关于用户的长期记忆(怎么称呼他、作息习惯、在意的人和事、最近的烦心事),或者查找。「记住…」就是 add。系统提示里已有的事不用再查,但那里只有最新的 8 条:" +
      "「你记得什么」「记得我哪些事」要用 search 答(query 空 = 最新的),并说出总数。add、update、delete 都会先给用户一张确认卡。",
    parameters: memoryParameters,
    executionMode: "sequential",
    async execute(_id, params) {
      const action = String(params.action ?? "");
      try {
        if (action === "search") return await search(params);
        if (action === "add") return await add(params);
        if (action === "update") return await update(params);
        if (action === "delete") return await remove(params);
        return toolProtocolError("action 只能是 add、update、delete、search");
      } catch (e) {
        return toolCrashResult(ports, "memory", "记忆", e, {
          kind: "memory",
          action: action === "add" ? "create" : action || "search",
          ...(typeof params.content === "string" ? { title: params.content } : {}),
        });
      }
    },
  };
}
