// The OpenAI chat wire format, conversion of the conversation into it, and its size limits.
import { messageText, type AgentMessage } from "./messages";

export type WireToolCall = { id: string; type: "function"; function: { name: string; arguments: string } };

export type WireMessage =
  | { role: "user"; content: string }
  | { role: "assistant"; content: string | null; tool_calls?: WireToolCall[] }
  | { role: "tool"; tool_call_id: string; content: string }
  | { role: "system"; content: string };

export interface WireTool {
  type: "function";
  function: { name: string; description: string; parameters: unknown };
}

export const MAX_TOOL_CALLS = 32;
export const MAX_MESSAGE_CHARS = 8000;
export const MAX_MESSAGES = 120;
export const TRUNCATION_MARKER = "…(这条太长,后面省略了)";

export const SUMMARY_WINDOW_CHARS = 6000;
export const SUMMARY_MARKER = "[…中间对话省略…]";

export interface WindowReport {
  messages: WireMessage[];
  droppedCalls: number;
  droppedOversizeArgs: number;
  truncated: number;
  droppedResults: number;
  droppedOldest: number;
}

export function windowHistory(
  input: WireMessage[],
  maxCalls = MAX_TOOL_CALLS,
  maxChars = MAX_MESSAGE_CHARS,
  maxMessages = MAX_MESSAGES,
): WindowReport {
  let truncated = 0;
  let droppedCalls = 0;
  let droppedOversizeArgs = 0;
  let droppedResults = 0;
  let droppedOldest = 0;
  const cutIds = new Set<string>();
  const last = input.length - 1;

  let messages: WireMessage[] = input.map((message, i) => {
    let out = message;
    const keepWhole = i === last && message.role === "user";
    if (!keepWhole && typeof message.content === "string" && message.content.length > maxChars) {
      out = { ...out, content: message.content.slice(0, maxChars - TRUNCATION_MARKER.length) + TRUNCATION_MARKER };
      truncated++;
    }
    if (out.role === "assistant" && out.tool_calls) {
      const fitting = out.tool_calls.filter((call) => {
        if (call.function.arguments.length <= maxChars) return true;
        cutIds.add(call.id);
        droppedOversizeArgs++;
        return false;
      });
      for (const call of fitting.slice(maxCalls)) {
        cutIds.add(call.id);
        droppedCalls++;
      }
      const kept = fitting.slice(0, maxCalls);
      if (kept.length !== out.tool_calls.length) {
        out = { ...out, tool_calls: kept };
        // An empty call list is not valid on the wire.
        if (kept.length === 0) delete out.tool_calls;
      }
    }
    return out;
  });

  messages = messages.filter((m) => {
    if (m.role === "tool" && cutIds.has(m.tool_call_id)) {
      droppedResults++;
      return false;
    }
    return true;
  });

  if (messages.length > maxMessages) {
    droppedOldest = messages.length - maxMessages;
    messages = messages.slice(droppedOldest);
    const known = new Set<string>();
    for (const m of messages) if (m.role === "assistant") for (const call of m.tool_calls ?? []) known.add(call.id);
    messages = messages.filter((m) => {
      if (m.role === "tool" && !known.has(m.tool_call_id)) {
        droppedResults++;
        return false;
      }
      return true;
    });
  }
  return { messages, droppedCalls, droppedOversizeArgs, truncated, droppedResults, droppedOldest };
}

/** One agent message in wire form, or null for kinds that are never sent. */
export function toWireMessage(message: AgentMessage): WireMessage | null {
  if (message.role === "user") return { role: "user", content: messageText(message) };
  if (message.role === "toolResult") {
    return { role: "tool", tool_call_id: message.toolCallId, content: messageText(message) };
  }
  if (message.role === "assistant") {
    const text = messageText(message);
    const out: WireMessage = { role: "assistant", content: text === "" ? null : text };
    const calls: WireToolCall[] = [];
    if (typeof message.content !== "string") {
      for (const block of message.content) {
        if (block.type !== "toolCall") continue;
        calls.push({
          id: block.id,
          type: "function",
          function: { name: block.name, arguments: JSON.stringify(block.arguments ?? {}) },
        });
      }
    }
    if (calls.length > 0) out.tool_calls = calls;
    return out;
  }
  return null;
}

export function toWireMessages(messages: AgentMessage[]): WireMessage[] {
  const converted: WireMessage[] = [];
  for (const m of messages) {
    const wire = toWireMessage(m);
    if (wire) converted.push(wire);
  }
  const report = windowHistory(converted, MAX_TOOL_CALLS, MAX_MESSAGE_CHARS, MAX_MESSAGES);
  const calls = report.droppedCalls;
  const oversize = report.droppedOversizeArgs;
  if (calls + oversize + report.droppedResults + report.truncated + report.droppedOldest > 0) {
    console.warn(
      `[agent] 历史里有越界的内容,发出去之前裁掉 ${calls} 个调用(超条数)+ ${oversize} 个调用(参数超长)、${report.droppedResults} 条孤儿结果(上限 32)、截短 ${report.truncated} 条正文(上限 8000 字符)、从最前面裁掉 ${report.droppedOldest} 条(整份上限 120 条)`,
    );
  }
  return report.messages;
}

/** Keeps the first and last halves of `text` around the marker so the result is at most `limit` long. */
export function cutMiddle(text: string, limit: number, marker = SUMMARY_MARKER): string {
  const half = Math.floor((limit - marker.length) / 2);
  return text.slice(0, half) + marker + text.slice(text.length - half);
}

export interface SummaryWindowShape<T> {
  textOf(message: T): string;
  withContent(message: T, content: string): T;
  marker(): T;
  /** Whether a lone message with string content is cut to the whole window. */
  single?(message: T): boolean;
}

/** Fits messages into the summary window: the first, a marker, then the newest that fit. */
export function summaryWindowOf<T>(messages: T[], shape: SummaryWindowShape<T>): T[] {
  const limit = SUMMARY_WINDOW_CHARS;
  const total = messages.reduce((sum, m) => sum + shape.textOf(m).length, 0);
  if (total <= limit) return messages;
  if (messages.length === 1 && shape.single?.(messages[0])) {
    return [shape.withContent(messages[0], cutMiddle(shape.textOf(messages[0]), limit))];
  }
  const half = limit / 2;
  const cut = messages.map((m) => {
    const text = shape.textOf(m);
    return text.length > half ? shape.withContent(m, cutMiddle(text, half)) : m;
  });
  const first = cut[0];
  let room = limit - shape.textOf(first).length - SUMMARY_MARKER.length;
  const newest: T[] = [];
  for (let i = cut.length - 1; i >= 1; i--) {
    const size = shape.textOf(cut[i]).length;
    if (size > room && newest.length >= 2) break;
    newest.unshift(cut[i]);
    room -= size;
  }
  return [first, shape.marker(), ...newest];
}

const wireShape: SummaryWindowShape<WireMessage> = {
  textOf: (m) => (typeof m.content === "string" ? m.content : JSON.stringify(m.content)),
  withContent: (m, content) => ({ ...m, content }) as WireMessage,
  marker: () => ({ role: "user", content: SUMMARY_MARKER }),
  single: (m) => typeof m.content === "string",
};

export function summaryWindow(messages: WireMessage[]): WireMessage[] {
  return summaryWindowOf(messages, wireShape);
}
