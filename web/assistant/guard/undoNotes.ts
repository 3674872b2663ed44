// Undo notes: the agent's history learns that the user undid a receipt.
import type { AgentMessage, ToolResultMessage } from "../messages";

export interface UndoResult {
  reverted: "all" | "some" | "none";
  detail?: string;
  because?: "gone" | "edited";
}

const NOTE_HEAD = "\n[之后] 用户";

export function undoNoteText(result: UndoResult): string {
  if (result.reverted === "some")
    return (
      "\n[之后] 用户撤销了这一步,但只改回了一部分 —— " +
      (result.detail ?? "") +
      "。上面这个结果已经不全作数:再被问到时以现在的数据为准,需要就先查。"
    );
  if (result.reverted === "none")
    return (
      "\n[之后] 用户点了撤销,但什么都没有改回 —— " +
      (result.detail ?? "") +
      "。上面这个结果里的值不一定还是现在的:再被问到时以现在的数据为准,需要就先查;不要说「已经改回去了」。"
    );
  return "\n[之后] 用户撤销了这一步 —— 上面这个结果已经不作数(已经改回去了)。再被问到时以现在的数据为准,需要就先查,别照上面的结果回答。";
}

export const nextTurnUndoNote = (n: number) =>
  "(界面补充,不是用户的原话:上一轮之后,用户撤销了 " +
  n +
  " 步 —— 结果后面标着「[之后] 用户撤销了这一步」的那几条已经不作数。回答前以现在的数据为准,需要就先查。)";

export function undoLabel(result: UndoResult): string {
  if (result.reverted === "some") return "撤销了一部分";
  if (result.reverted === "none") return result.because === "gone" ? "没有撤销 · 已经不在了" : "没有撤销 · 你后来改过";
  return "已撤销";
}

/** The notes of every session, over the conversations the assistant cache holds. */
export function createUndoNotes(conversationOf: (sessionId: string) => AgentMessage[] | undefined) {
  const counts = new Map<string, number>();
  return {
    addUndoNote(sessionId: string, toolCallId: string, result: UndoResult): "added" | "already" | false {
      const history = conversationOf(sessionId);
      if (!history) return false;
      let target: ToolResultMessage | undefined;
      for (let i = history.length - 1; i >= 0 && !target; i--) {
        const m = history[i];
        if (m.role === "toolResult" && m.toolCallId === toolCallId) target = m;
      }
      if (!target) return false;
      if (target.content.some((b) => b.type === "text" && b.text.startsWith(NOTE_HEAD))) return "already";
      target.content.push({ type: "text", text: undoNoteText(result) });
      if (result.reverted !== "none") counts.set(sessionId, (counts.get(sessionId) ?? 0) + 1);
      return "added";
    },
    takeUndoCount(sessionId: string): number {
      const n = counts.get(sessionId) ?? 0;
      counts.delete(sessionId);
      return n;
    },
  };
}
