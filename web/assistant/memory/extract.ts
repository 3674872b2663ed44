// Memory extraction after an ordinary turn: one completion, then filters that keep only
// short facts with evidence in the user's own words.
import { completeText, type ChatChannel } from "../channels";
import { messageText, type AgentMessage } from "../messages";

export const EXTRACT_MIN_CHARS = 20;
export const EXTRACT_MAX_FACTS = 2;
export const EXTRACT_LINE_MAX = 60;
export const EXTRACT_EXISTING = 20;

export const EXTRACTION_PROMPT = [
  "只根据下面这一条用户原话,抽取值得长期记住的**关于用户本人**的事实(称呼、作息、家人朋友、偏好口味、健康禁忌、正在烦恼或期待的事)。规则:",
  "- 只抽用户明确说过、在真实生活中成立的个人事实;没有原话证据就输出「无」,不根据助手回复、旧会话、已有记忆或常识补全;",
  "- 数数、测试、示例、角色扮演、假设与引用中的内容都不当作用户的真实个人事实;",
  "- 不抽一次性的日程或待办;",
  "- 不要抽已经在「你记得的事」里出现过的;",
  "- 🔴 **一次观察不许写成跨次数的结论**:你只看见一次,就不许写「习惯 / 总是 / 会 / 每次」。",
  "  把那一次如实写下来:「他把任务按工时拆开排」—— 不要写成「用户习惯用工时方式安排任务」(那是替他下结论),",
  "  也不要写成「这次他用了工时方式」(那退化成流水账,和没记一样);",
  "  🔴 **正文里不要写日期,也不要写「今天」「这次」这类时间词** —— 是哪一天我们自己记着,你写反而会写错;",
  "- 🔴 **他要你做的一件事,不是一条关于他的事实 —— 一次性的请求一条都不要抽。**",
  "  「把那个对话删掉」「忘掉我刚说的那个号码」这类:做完就完了,记下来**不会改变你将来任何一次回答**;",
  "  **他那件事没办成的时候尤其不许记** —— 那时留下的唯一痕迹会变成「他想要过 X」;",
  "- ✅ 例外只有一种:**关于「以后别记什么」的长期偏好**(「以后别记我的体重」)。",
  "  它改变的是你**将来每一次**抽取,所以必须记 —— 记的是那条偏好本身,不是被他叫停的那个内容;",
  "- 他**亲口说的**事实(「我对花生过敏」)照原样写,不要加日期、不要降级措辞 —— 那是事实,一次就够;",
  "- 每条一行,不超过 30 字,不要编号、不要解释;",
  "- 没有值得记的就输出:无",
].join("\n");

const NOT_REAL = /(测试|合成文本|假设|假如|比如|例如|角色扮演|模拟.{0,8}场景|\bQA\b|\btest(ing)?\b)/i;
const LIST_MARK = /^[-*\d.、\s]+/u;
const ACK = /^(?:好的?|好吧|ok(ay)?|嗯+|哦+|收到|行|可以|是的?|对|明白了?|知道了|了解|谢谢|感谢|thanks?|yes|no)$/i;
const DICTATED =
  /(?:回复|回他|回她|回一句|回个|回答|告诉他|告诉她|跟他说|跟她说|转告|只回复|只回答|只输出|请回复)[\s:：,，"“'‘「『]*$/u;

const chars = (s: string) => [...s];

/** Lower case, one leading 用户/我/他/她 removed, only letters and digits kept. */
export function normaliseFact(text: string): string {
  return text
    .toLowerCase()
    .replace(/^(?:用户|我|他|她)/u, "")
    .replace(/[^\p{L}\p{N}]/gu, "");
}

export function hasEvidence(line: string, userText: string): boolean {
  const l = normaliseFact(line);
  const t = normaliseFact(userText);
  if (chars(l).length < 2 || chars(t).length < 2) return false;
  if (t.includes(l)) return true;
  const cs = chars(l);
  const pairs = cs.slice(1).map((c, i) => cs[i] + c);
  const hits = pairs.filter((p) => t.includes(p)).length;
  return hits >= Math.min(2, pairs.length);
}

function dictated(line: string, userText: string): boolean {
  const needle = line.trim();
  if (!needle) return false;
  for (let at = userText.indexOf(needle, 1); at > 0; at = userText.indexOf(needle, at + 1)) {
    if (DICTATED.test(userText.slice(0, at))) return true;
  }
  return false;
}

export function isFiller(line: string, userText: string, lastReply: string): boolean {
  const n = normaliseFact(line);
  if (chars(n).length < 4) return true;
  if (ACK.test(n)) return true;
  if (lastReply && n === normaliseFact(lastReply)) return true;
  return dictated(line, userText);
}

/** The fact lines of a model answer that survive every filter, at most two. */
export function pickFacts(answer: string, userText: string, lastReply: string, existing: readonly string[]): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  for (const raw of answer.split(/\r?\n/)) {
    const line = raw.replace(LIST_MARK, "").trim();
    if (!line || line === "无" || chars(line).length > EXTRACT_LINE_MAX) continue;
    if (!hasEvidence(line, userText)) continue;
    if (isFiller(line, userText, lastReply)) continue;
    if (existing.some((e) => e && (line.includes(e) || e.includes(line)))) continue;
    const key = line.replace(/\s+/g, "");
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(line);
    if (out.length === EXTRACT_MAX_FACTS) break;
  }
  return out;
}

export function lastUserText(messages: readonly AgentMessage[]): string {
  for (let i = messages.length - 1; i >= 0; i--)
    if (messages[i].role === "user") return messageText(messages[i]).trim();
  return "";
}

function lastReplyText(messages: readonly AgentMessage[]): string {
  for (let i = messages.length - 1; i >= 0; i--)
    if (messages[i].role === "assistant") return messageText(messages[i]).trim();
  return "";
}

/** Whether a user text is worth an extraction call at all. */
export function extractable(text: string): boolean {
  return chars(text).length >= EXTRACT_MIN_CHARS && !NOT_REAL.test(text);
}

export interface ExtractionDeps {
  /** Texts of the newest facts that have not faded. */
  existing(limit: number): Promise<string[]>;
  save(lines: string[]): Promise<unknown>;
  report(place: string, error: unknown): void;
}

function completeFailed(message: string): Error {
  const error = new Error(message);
  error.name = "CompleteFailed";
  return error;
}

export async function extractMemory(
  messages: AgentMessage[],
  channel: ChatChannel,
  deps: ExtractionDeps,
): Promise<string[]> {
  try {
    const userText = lastUserText(messages);
    if (!extractable(userText)) return [];
    const existing = await deps.existing(EXTRACT_EXISTING);
    const answer = await completeText(
      channel,
      { messages: [{ role: "user", content: userText + "\n\n" + EXTRACTION_PROMPT }] },
      { task: "T4_MEMORY", alias: "nysk-lite", turnId: crypto.randomUUID(), signal: new AbortController().signal },
      (message) => deps.report("agent:memoryExtract:complete", completeFailed(message)),
    );
    if (!answer) return [];
    const lines = pickFacts(answer, userText, lastReplyText(messages), existing);
    if (lines.length > 0) await deps.save(lines);
    return lines;
  } catch (error) {
    deps.report("agent:memoryExtract", error);
    return [];
  }
}
