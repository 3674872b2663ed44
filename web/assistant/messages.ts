// Message records of the agent conversation and the events of one streamed model reply.

export interface TextBlock {
  type: "text";
  text: string;
}
export interface ThinkingBlock {
  type: "thinking";
  thinking: string;
}
export interface ImageBlock {
  type: "image";
  data?: string;
  mimeType?: string;
}
export interface ToolCallBlock {
  type: "toolCall";
  id: string;
  name: string;
  arguments: Record<string, unknown>;
}

export interface Usage {
  input: number;
  output: number;
  cacheRead: number;
  cacheWrite: number;
  totalTokens: number;
  reasoning?: number;
  cost: { input: number; output: number; cacheRead: number; cacheWrite: number; total: number };
}

export type StopReason = "pending" | "stop" | "length" | "toolUse" | "error" | "aborted";

export interface AssistantMessage {
  role: "assistant";
  content: (ThinkingBlock | TextBlock | ToolCallBlock)[];
  api: "openai-completions";
  provider: "openai";
  model: string;
  usage: Usage;
  stopReason: StopReason;
  errorMessage?: string;
  timestamp: number;
  private?: boolean;
}

export interface UserMessage {
  role: "user";
  content: string | (TextBlock | ImageBlock)[];
  timestamp: number;
  private?: boolean;
}

export interface ToolResultMessage {
  role: "toolResult";
  toolCallId: string;
  toolName: string;
  content: TextBlock[];
  details: unknown;
  isError: boolean;
  timestamp: number;
  private?: boolean;
}

export type AgentMessage = UserMessage | AssistantMessage | ToolResultMessage;

export type AssistantMessageEvent =
  | { type: "start"; partial: AssistantMessage }
  | { type: "thinking_start" | "text_start" | "toolcall_start"; contentIndex: number; partial: AssistantMessage }
  | {
      type: "thinking_delta" | "text_delta" | "toolcall_delta";
      contentIndex: number;
      delta: string;
      partial: AssistantMessage;
    }
  | { type: "thinking_end" | "text_end"; contentIndex: number; content: string; partial: AssistantMessage }
  | { type: "toolcall_end"; contentIndex: number; toolCall: ToolCallBlock; partial: AssistantMessage }
  | { type: "done"; reason: "stop" | "length" | "toolUse"; message: AssistantMessage }
  | { type: "error"; reason: "error" | "aborted"; error: AssistantMessage };

export type AssistantMessageStream = AsyncIterable<AssistantMessageEvent>;

export function emptyUsage(): Usage {
  return {
    input: 0,
    output: 0,
    cacheRead: 0,
    cacheWrite: 0,
    totalTokens: 0,
    cost: { input: 0, output: 0, cacheRead: 0, cacheWrite: 0, total: 0 },
  };
}

export function newAssistantMessage(model: string, now = Date.now()): AssistantMessage {
  return {
    role: "assistant",
    content: [],
    api: "openai-completions",
    provider: "openai",
    model,
    usage: emptyUsage(),
    stopReason: "pending",
    timestamp: now,
  };
}

/** The text of a message: a string content as is, else its text blocks joined. */
export function messageText(message: AgentMessage): string {
  if (typeof message.content === "string") return message.content;
  let out = "";
  for (const block of message.content) if (block.type === "text") out += block.text;
  return out;
}

export function toolCallsOf(message: AgentMessage): ToolCallBlock[] {
  if (message.role !== "assistant") return [];
  return message.content.filter((b): b is ToolCallBlock => b.type === "toolCall");
}

/** The final message of a finished stream. */
export function finalMessage(event: AssistantMessageEvent): AssistantMessage | null {
  if (event.type === "done") return event.message;
  if (event.type === "error") return event.error;
  return null;
}
