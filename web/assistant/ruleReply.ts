// Replies without any model, used for every chat turn when no cloud service is configured.
import type { Draft } from "./draft";

export interface RuleReply {
  text: string;
  draft?: Draft;
}

export const REPLY_MEMORY = "好,这件事想让我长期记住的话,确认一下:";
export const REPLY_TODO = "好,帮你整理成一条待办,确认一下:";
export const REPLY_EVENT = "好,帮你整理成一条日程,确认一下细节:";
export const REPLY_FEELINGS = "听起来这几天压得有点紧。要我帮你把明天的事先顺一遍吗?也可以只是说说,我听着。";
export const REPLY_GREETING = "在的。想记点什么、排个日程,或者聊聊今天的安排,都可以直接说。";
export const MEMORY_NOTE = "写入后可在 设置 · AI 与隐私 里随时查看、修改或删除";

const MEMORY = /(?:记住|记好|以后记得)[,，:：\s]*([\s\S]{2,})/u;
const PLANNER_WORDS = ["记", "安排", "会议", "开会", "提醒", "待办", "日程", "约", "去", "买", "交", "回复"];
const FEELING_WORDS = ["累", "烦", "难受", "焦虑", "压力", "睡不着"];
const PLANNER_MAX_CHARS = 60;
const MEMORY_TITLE_CHARS = 80;

/** The quick-add parser's draft of a line of text. */
export type QuickAddDraft = (text: string) => Draft;

export function ruleReply(text: string, quickAddDraft: QuickAddDraft): RuleReply {
  const memory = MEMORY.exec(text);
  if (memory) {
    const title = [...memory[1]]
      .slice(0, MEMORY_TITLE_CHARS)
      .join("")
      .replace(/[。.!]+$/u, "")
      .trim();
    return { text: REPLY_MEMORY, draft: { kind: "memory", title, note: MEMORY_NOTE } };
  }
  if (PLANNER_WORDS.some((w) => text.includes(w)) && [...text].length <= PLANNER_MAX_CHARS) {
    const draft = quickAddDraft(text);
    return { text: draft.kind === "todo" ? REPLY_TODO : REPLY_EVENT, draft };
  }
  if (FEELING_WORDS.some((w) => text.includes(w))) return { text: REPLY_FEELINGS };
  return { text: REPLY_GREETING };
}

export interface TypingClock {
  random(): number;
  sleep(ms: number, signal?: AbortSignal): Promise<void>;
}

function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    }
    signal?.addEventListener("abort", done, { once: true });
  });
}

const defaultClock: TypingClock = { random: () => Math.random(), sleep };

/** Gives the reply out two code points at a time, 16 to 42 ms apart, until the signal aborts. */
export async function* simulateTyping(
  text: string,
  signal?: AbortSignal,
  clock: TypingClock = defaultClock,
): AsyncGenerator<string> {
  const chars = [...text];
  for (let i = 0; i < chars.length; i += 2) {
    if (signal?.aborted) return;
    yield chars.slice(i, i + 2).join("");
    await clock.sleep(16 + Math.floor(clock.random() * 27), signal);
  }
}
