// Compaction of a long conversation into a summary plus its newest part.
import { completeText, type ChatChannel } from "./channels";
import { messageText, type AgentMessage } from "./messages";
import { SUMMARY_MARKER, summaryWindowOf, toWireMessages } from "./wire";

export const COMPACTION = {
  enabled: true,
  reserveTokens: 16_384,
  keepRecentTokens: 20_000,
  byteWall: 80_000,
  minMessages: 6,
};

export const SUMMARY_HEADING = "[早先对话的摘要]";
export const COMPACTION_PROMPT =
  "把下面这段用户与生活管家的对话压缩成简明摘要,只输出摘要本身。保留:用户的偏好与习惯、正在关心/烦恼的事、已确认的安排与承诺、未完成的话题。丢弃:寒暄、重复、已完成且无后续的琐事。用中文,不超过 300 字,不要加标题。";

const IMAGE_CHARS = 4800;

/** Characters a message contributes to the token estimate. */
export function messageChars(message: AgentMessage): number {
  if (typeof message.content === "string") return message.content.length;
  let n = 0;
  for (const block of message.content) {
    if (block.type === "text") n += block.text.length;
    else if (block.type === "image") n += IMAGE_CHARS;
    else if (block.type === "thinking") n += block.thinking.length;
    else if (block.type === "toolCall") n += block.name.length + JSON.stringify(block.arguments ?? {}).length;
  }
  return n;
}

export function estimateMessage(message: AgentMessage): number {
  return Math.ceil(messageChars(message) / 4);
}

function reportedUsage(message: AgentMessage): number {
  if (message.role !== "assistant" || message.stopReason === "error" || message.stopReason === "aborted") return 0;
  const u = message.usage;
  return u.totalTokens || u.input + u.output + u.cacheRead + u.cacheWrite;
}

/** The last reported usage plus estimates of what came after it, else the sum of all estimates. */
export function estimateTokens(messages: AgentMessage[]): number {
  for (let i = messages.length - 1; i >= 0; i--) {
    const usage = reportedUsage(messages[i]);
    if (usage > 0) return usage + messages.slice(i + 1).reduce((n, m) => n + estimateMessage(m), 0);
  }
  return messages.reduce((n, m) => n + estimateMessage(m), 0);
}

const utf8 = new TextEncoder();
const jsonBytes = (value: unknown) => utf8.encode(JSON.stringify(value)).length;

/** Index where the kept newest part starts, or -1 when nothing older would remain to summarise. */
export function keptStart(messages: AgentMessage[], contextWindow: number): number {
  let tokens = Math.min(COMPACTION.keepRecentTokens, Math.floor(contextWindow / 4));
  let bytes = Math.floor(COMPACTION.byteWall * 0.6);
  let start = messages.length;
  for (let i = messages.length - 1; i >= 0; i--) {
    tokens -= Math.ceil(messageChars(messages[i]) / 3) + 8;
    bytes -= jsonBytes(messages[i]);
    start = i;
    const kept = messages.length - i;
    if ((tokens <= 0 || bytes <= 0) && kept >= 2) break;
  }
  while (start < messages.length && messages[start].role !== "user") start++;
  return start;
}

export function needsCompaction(messages: AgentMessage[], contextWindow: number): boolean {
  if (!COMPACTION.enabled || messages.length < COMPACTION.minMessages) return false;
  return (
    jsonBytes(messages) > COMPACTION.byteWall || estimateTokens(messages) > contextWindow - COMPACTION.reserveTokens
  );
}

const summaryShape = {
  textOf: messageText,
  withContent: (m: AgentMessage, text: string): AgentMessage =>
    m.role === "user" ? { ...m, content: text } : ({ ...m, content: [{ type: "text", text }] } as AgentMessage),
  marker: (): AgentMessage => ({ role: "user", content: SUMMARY_MARKER, timestamp: Date.now() }),
};

export interface CompactionInput {
  messages: AgentMessage[];
  channel: ChatChannel;
  signal: AbortSignal;
  contextWindow: number;
  onFailure(message: string): void;
  now?: () => number;
}

/** The compacted conversation, or null when it stays as it is. */
export async function compactHistory(input: CompactionInput): Promise<AgentMessage[] | null> {
  const { messages } = input;
  if (!needsCompaction(messages, input.contextWindow)) return null;
  const start = keptStart(messages, input.contextWindow);
  const older = messages.slice(0, start);
  const kept = messages.slice(start);
  if (older.length === 0 || kept.length === 0) return null;
  const windowed = summaryWindowOf(older, summaryShape);
  const wire = [...toWireMessages(windowed), { role: "user" as const, content: COMPACTION_PROMPT }];
  const summary = await completeText(
    input.channel,
    { messages: wire },
    { task: "T4_MEMORY", turnId: crypto.randomUUID(), alias: "nysk-lite", signal: input.signal },
    input.onFailure,
  );
  if (!summary) return null;
  const head: AgentMessage = {
    role: "user",
    content: SUMMARY_HEADING + "\n" + summary,
    timestamp: (input.now ?? Date.now)(),
  };
  return [head, ...kept];
}
