// A chat session's title after its first cloud turn: one completion, then a cleaned first line.
import { completeText, type ChatChannel } from "../channels";
import { messageText, type AgentMessage } from "../messages";

export const TITLE_ASK_CHARS = 16;
export const TITLE_MAX_CHARS = 24;
export const TITLE_INPUT_CHARS = 400;
export const NO_REPLY_TEXT = "(这一轮你没回文字)";

export function titlePrompt(userPart: string, replyPart: string): string {
  return [
    "给下面这段对话起一个标题,放在对话列表里,让他一眼认出这段在办什么事。规则:",
    "- 不超过 " + TITLE_ASK_CHARS + " 个字;用他自己的说法,不加评价;",
    "- 只输出标题本身:不要引号、书名号、句号,不要写「标题:」,不要解释;",
    "- 他只说了一个字或一个数(比如「1」),就照你的回答写他在问什么。",
    "",
    "他说:" + userPart,
    "你回:" + (replyPart || NO_REPLY_TEXT),
  ].join("\n");
}

const PAIRS: [string, string][] = [
  ["「", "」"],
  ["『", "』"],
  ["“", "”"],
  ["‘", "’"],
  ['"', '"'],
  ["'", "'"],
  ["《", "》"],
  ["【", "】"],
  ["[", "]"],
  ["(", ")"],
  ["（", "）"],
];
const TRAILING = /[。.!！?？,，;；:：、\s]+$/u;
const REFUSALS = ["好的", "好呀", "好啊", "抱歉", "对不起", "不好意思", "我无法", "我不能", "作为"];

function wrapped(text: string): boolean {
  const cs = [...text];
  if (cs.length < 2) return false;
  const pair = PAIRS.find(([o, c]) => cs[0] === o && cs[cs.length - 1] === c);
  if (!pair) return false;
  const [open, close] = pair;
  if (open === close) return !cs.slice(1, -1).includes(open);
  let depth = 0;
  for (let i = 0; i < cs.length; i++) {
    if (cs[i] === open) depth++;
    else if (cs[i] === close) depth--;
    if (depth === 0) return i === cs.length - 1;
  }
  return false;
}

/** The title in a model answer, or null when it is empty, too long or not a title. */
export function cleanTitle(answer: string): string | null {
  const text = answer.replace(/<think>[\s\S]*?(?:<\/think>|$)/g, "");
  let title =
    text
      .split(/\r?\n/)
      .map((l) => l.trim())
      .find((l) => l !== "") ?? "";
  const labelled = /标题(?:是|为)?\s*[:：]\s*(.+)$/u.exec(title);
  if (labelled) title = labelled[1];
  title = title
    .replace(/\*\*|__|`/g, "")
    .replace(/^#+\s*/u, "")
    .replace(/\s+/g, " ")
    .replace(TRAILING, "")
    .trim();
  while (wrapped(title)) title = [...title].slice(1, -1).join("").replace(TRAILING, "").trim();
  if (!title || [...title].length > TITLE_MAX_CHARS) return null;
  if (REFUSALS.some((r) => title.startsWith(r))) return null;
  return title;
}

/** The first exchange of a conversation as the title prompt's two parts. */
export function firstExchange(messages: readonly AgentMessage[]): { user: string; reply: string } | null {
  const first = messages.findIndex((m) => m.role === "user" && messageText(m).trim() !== "");
  if (first < 0) return null;
  const replies: string[] = [];
  for (const m of messages.slice(first + 1)) {
    if (m.role === "user") break;
    if (m.role === "assistant") replies.push(messageText(m));
  }
  const cut = (s: string) => [...s.trim()].slice(0, TITLE_INPUT_CHARS).join("");
  return { user: cut(messageText(messages[first])), reply: cut(replies.join("")) };
}

export async function titleSession(
  messages: AgentMessage[],
  channel: ChatChannel,
  onTitle: (title: string) => void,
  report: (place: string, error: unknown) => void,
): Promise<string | null> {
  try {
    const exchange = firstExchange(messages);
    if (!exchange) return null;
    const answer = await completeText(
      channel,
      { messages: [{ role: "user", content: titlePrompt(exchange.user, exchange.reply) }] },
      { task: "T4_MEMORY", alias: "nysk-lite", turnId: crypto.randomUUID(), signal: new AbortController().signal },
      (message) => {
        const error = new Error(message);
        error.name = "CompleteFailed";
        report("agent:title:complete", error);
      },
    );
    const title = answer ? cleanTitle(answer) : null;
    if (title) onTitle(title);
    return title;
  } catch (error) {
    report("agent:title", error);
    return null;
  }
}
