// A general agent loop: model call, the reply's tool calls one after another, again until no tool is asked for.
import type { TSchema } from "@sinclair/typebox";
import { checkToolArguments } from "./checkArgs";
import {
  finalMessage,
  newAssistantMessage,
  toolCallsOf,
  type AgentMessage,
  type AssistantMessage,
  type AssistantMessageStream,
  type AssistantMessageEvent,
  type TextBlock,
  type ToolResultMessage,
  type UserMessage,
} from "./messages";
import { ABORTED } from "./ports";

export interface ToolResult {
  content: TextBlock[];
  details?: unknown;
}

export interface AgentTool {
  name: string;
  label?: string;
  description: string;
  parameters: TSchema;
  executionMode?: "sequential";
  execute(toolCallId: string, params: Record<string, unknown>, signal: AbortSignal): Promise<ToolResult>;
}

export interface ModelDescriptor {
  id: string;
  name: string;
  api: "openai-completions";
  provider: "openai";
  baseUrl: string;
  reasoning: boolean;
  input: string[];
  cost: { input: number; output: number; cacheRead: number; cacheWrite: number };
  contextWindow: number;
  maxTokens: number;
}

export const MODEL_DESCRIPTOR: ModelDescriptor = {
  id: "nysk-chat",
  name: "Nysk",
  api: "openai-completions",
  provider: "openai",
  baseUrl: "",
  reasoning: false,
  input: ["text"],
  cost: { input: 0, output: 0, cacheRead: 0, cacheWrite: 0 },
  contextWindow: 128_000,
  maxTokens: 2048,
};

export type StreamFn = (
  model: ModelDescriptor,
  context: { messages: AgentMessage[]; tools: AgentTool[] },
  signal: AbortSignal,
) => AssistantMessageStream | Promise<AssistantMessageStream>;

export type AgentEvent =
  | { type: "agent_start" }
  | { type: "turn_start" }
  | { type: "message_start"; message: AgentMessage }
  | { type: "message_update"; assistantMessageEvent: AssistantMessageEvent; message: AssistantMessage }
  | { type: "message_end"; message: AgentMessage }
  | { type: "tool_execution_start"; toolCallId: string; toolName: string; args: Record<string, unknown> }
  | { type: "tool_execution_end"; toolCallId: string; toolName: string; result: ToolResult; isError: boolean }
  | { type: "turn_end"; message: AgentMessage; toolResults: ToolResultMessage[] }
  | { type: "agent_end"; messages: AgentMessage[] };

export type AgentListener = (event: AgentEvent, signal: AbortSignal) => void;

export interface AgentState {
  model: ModelDescriptor;
  tools: AgentTool[];
  messages: AgentMessage[];
  isStreaming: boolean;
  streamMessage: AssistantMessage | null;
  pendingToolCalls: Set<string>;
  error?: string;
}

const errorResult = (text: string): ToolResult => ({ content: [{ type: "text", text }], details: {} });

export class Agent {
  state: AgentState;
  private listeners = new Set<AgentListener>();
  private controller: AbortController | null = null;

  constructor(
    private streamFn: StreamFn,
    model: ModelDescriptor = MODEL_DESCRIPTOR,
  ) {
    this.state = {
      model,
      tools: [],
      messages: [],
      isStreaming: false,
      streamMessage: null,
      pendingToolCalls: new Set(),
    };
  }

  subscribe(listener: AgentListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  abort(): void {
    this.controller?.abort();
  }

  get running(): boolean {
    return this.controller !== null;
  }

  async prompt(input: string | UserMessage): Promise<void> {
    if (this.controller) throw new Error("Agent is already running");
    const message: UserMessage =
      typeof input === "string"
        ? { role: "user", content: [{ type: "text", text: input }], timestamp: Date.now() }
        : input;
    const controller = new AbortController();
    this.controller = controller;
    try {
      await this.run(message, controller.signal);
    } finally {
      this.controller = null;
      this.state.isStreaming = false;
      this.state.streamMessage = null;
      this.state.pendingToolCalls.clear();
    }
  }

  private emit(event: AgentEvent, signal: AbortSignal): void {
    for (const listener of this.listeners) {
      try {
        listener(event, signal);
      } catch (error) {
        console.error("[agent] 事件监听出错", error);
      }
    }
  }

  private append(message: AgentMessage, signal: AbortSignal): void {
    this.emit({ type: "message_start", message }, signal);
    this.state.messages.push(message);
    this.emit({ type: "message_end", message }, signal);
  }

  private async run(user: UserMessage, signal: AbortSignal): Promise<void> {
    this.emit({ type: "agent_start" }, signal);
    this.emit({ type: "turn_start" }, signal);
    this.append(user, signal);
    try {
      for (;;) {
        const reply = await this.modelCall(signal);
        if (reply.stopReason === "error" || reply.stopReason === "aborted") {
          this.state.error = reply.errorMessage;
          this.end(reply, [], signal);
          return;
        }
        const calls = toolCallsOf(reply);
        if (calls.length === 0) {
          this.end(reply, [], signal);
          return;
        }
        const results = await this.runTools(calls, signal);
        this.emit({ type: "turn_end", message: reply, toolResults: results }, signal);
        if (signal.aborted) {
          this.emit({ type: "agent_end", messages: this.state.messages }, signal);
          return;
        }
      }
    } catch (error) {
      const failed = newAssistantMessage(this.state.model.id);
      failed.content = [{ type: "text", text: "" }];
      failed.stopReason = signal.aborted ? "aborted" : "error";
      failed.errorMessage = error instanceof Error ? error.message : String(error);
      this.state.error = failed.errorMessage;
      this.append(failed, signal);
      this.end(failed, [], signal);
    }
  }

  private end(message: AgentMessage, results: ToolResultMessage[], signal: AbortSignal): void {
    this.emit({ type: "turn_end", message, toolResults: results }, signal);
    this.emit({ type: "agent_end", messages: this.state.messages }, signal);
  }

  private async modelCall(signal: AbortSignal): Promise<AssistantMessage> {
    const messages = this.state.messages.filter(
      (m) => m.role === "user" || m.role === "assistant" || m.role === "toolResult",
    );
    const stream = await this.streamFn(this.state.model, { messages, tools: this.state.tools }, signal);
    this.state.isStreaming = true;
    let started = false;
    let result: AssistantMessage | null = null;
    for await (const event of stream) {
      if (event.type === "start") {
        started = true;
        this.state.streamMessage = event.partial;
        this.emit({ type: "message_start", message: event.partial }, signal);
        continue;
      }
      if (event.type === "done" || event.type === "error") {
        result = finalMessage(event);
        break;
      }
      this.emit({ type: "message_update", assistantMessageEvent: event, message: event.partial }, signal);
    }
    this.state.isStreaming = false;
    this.state.streamMessage = null;
    if (!result) throw new Error("stream ended without a result");
    if (!started) this.emit({ type: "message_start", message: result }, signal);
    this.state.messages.push(result);
    this.emit({ type: "message_end", message: result }, signal);
    return result;
  }

  private async runTools(calls: ReturnType<typeof toolCallsOf>, signal: AbortSignal): Promise<ToolResultMessage[]> {
    const results: ToolResultMessage[] = [];
    for (const call of calls) {
      this.state.pendingToolCalls.add(call.id);
      this.emit(
        { type: "tool_execution_start", toolCallId: call.id, toolName: call.name, args: call.arguments },
        signal,
      );
      let result: ToolResult;
      let isError = false;
      const tool = this.state.tools.find((t) => t.name === call.name);
      if (!tool) {
        result = errorResult(`Tool ${call.name} not found`);
        isError = true;
      } else {
        const checked = checkToolArguments(tool.name, tool.parameters, call.arguments);
        if (!checked.ok) {
          result = errorResult(checked.message);
          isError = true;
        } else if (signal.aborted) {
          result = errorResult(ABORTED);
          isError = true;
        } else {
          try {
            result = await tool.execute(call.id, checked.value, signal);
          } catch (error) {
            result = errorResult(error instanceof Error ? error.message : String(error));
            isError = true;
          }
        }
      }
      this.state.pendingToolCalls.delete(call.id);
      this.emit({ type: "tool_execution_end", toolCallId: call.id, toolName: call.name, result, isError }, signal);
      const message: ToolResultMessage = {
        role: "toolResult",
        toolCallId: call.id,
        toolName: call.name,
        content: result.content,
        details: result.details,
        isError,
        timestamp: Date.now(),
      };
      results.push(message);
      this.append(message, signal);
      if (signal.aborted) break;
    }
    return results;
  }
}
