// One chat session's assistant: routes each model call, runs the agent loop, compacts and marks private turns.
import { Agent, MODEL_DESCRIPTOR, type AgentEvent, type AgentTool, type StreamFn } from "./agent";
import { cloudChannel, DEFAULT_ALIAS, jsonResponse, localChannel, LOCAL_MODEL, type ChatChannel } from "./channels";
import { rejectedField } from "./checkArgs";
import { compactHistory } from "./compaction";
import { decodeChatStream } from "./decodeChatStream";
import { toolCallsOf, type AgentMessage, type UserMessage } from "./messages";
import { reportFailure, TURN_BUSY, turnPorts, type AssistantPorts, type TurnPorts } from "./ports";
import { chooseRoute, noChannelStream, type Route, type RouteReason } from "./routing";
import { ruleFallback } from "./ruleFallback";
import { toWireMessages, type WireMessage, type WireTool } from "./wire";

export const STEP_LIMIT_BODY = {
  code: "AGENT_STEP_LIMIT",
  message: "这轮步骤较多，已停止继续调用。已经完成的修改保留，可以继续下一轮。",
};

export type ArgsListener = (toolCallId: string, toolName: string, params: Record<string, unknown>) => void;

/** Pieces of a turn that other modules provide (tool list, context, prompts, memory, titles). */
export interface SessionParts {
  buildTools?(ports: TurnPorts, onArgs?: ArgsListener): AgentTool[];
  assembleContext?(ports: TurnPorts, text: string): Promise<unknown> | unknown;
  buildLocalSystemPrompt?(ports: TurnPorts): Promise<string> | string;
  multiStepNote?: string;
  extractMemory?(messages: AgentMessage[], channel: ChatChannel): Promise<unknown>;
  titleSession?(messages: AgentMessage[], channel: ChatChannel, onTitle: (title: string) => void): Promise<unknown>;
}

export interface SessionOptions {
  cloudBase?: string;
  localBase?: string;
  getToken?: () => string | null | undefined;
  refresh?: () => Promise<boolean>;
  onRoute?: (reason: RouteReason, kind: "cloud" | "local" | null, turnId: string) => void;
  onArgs?: ArgsListener;
  maxModelSteps?: number;
  ports: AssistantPorts;
  parts?: SessionParts;
}

export interface SendOptions {
  private?: boolean;
  thinking?: boolean;
  note?: string;
  onTitle?: (title: string) => void;
}

function toWireTool(tool: AgentTool): WireTool {
  return {
    type: "function",
    function: { name: tool.name, description: tool.description, parameters: tool.parameters },
  };
}

function isPrivate(m: AgentMessage): boolean {
  return m.private === true;
}

export class AssistantSession {
  readonly agent: Agent;
  tools: AgentTool[] = [];
  readonly maxModelSteps: number;
  private readonly cloud: ChatChannel | null;
  private readonly local: ChatChannel | null;
  private controller: AbortController | null = null;
  private busy = false;
  private steps = 0;
  private text = "";
  private turnId = "";
  private thinking = false;
  private context: unknown = undefined;
  private systemPrompt = "";
  private privateTurn = false;
  private view: TurnPorts | null = null;
  /** The context and prompt were just assembled for the turn's first call. */
  private assembled = false;

  constructor(private options: SessionOptions) {
    const net = options.ports.net;
    this.cloud = options.cloudBase
      ? cloudChannel(options.cloudBase, options.getToken ?? (() => null), options.refresh, net)
      : null;
    this.local = options.localBase ? localChannel(options.localBase, net) : null;
    this.maxModelSteps = options.maxModelSteps ?? 32;
    this.agent = new Agent(this.streamFn, MODEL_DESCRIPTOR);
    this.agent.subscribe((event) => this.watchRejections(event));
  }

  get running(): boolean {
    return this.busy;
  }

  abort(): void {
    this.controller?.abort();
    this.agent.abort();
  }

  private route(cloud: ChatChannel | null): Route {
    const ports = this.options.ports;
    const route = chooseRoute({
      cloud,
      local: this.local,
      net: ports.net,
      account: ports.accountState,
      private: this.privateTurn,
    });
    this.options.onRoute?.(route.reason, route.channel?.kind ?? null, this.turnId);
    return route;
  }

  /** The context and the local prompt, gathered again before each model call so it sees its own changes. */
  private async assemble(): Promise<void> {
    const parts = this.options.parts ?? {};
    const view = this.view;
    if (!view) return;
    this.context = await parts.assembleContext?.(view, this.text);
    let prompt = this.local ? ((await parts.buildLocalSystemPrompt?.(view)) ?? "") : "";
    if (prompt && this.tools.length > 0 && parts.multiStepNote) prompt += "\n\n" + parts.multiStepNote;
    this.systemPrompt = prompt;
  }

  private readonly streamFn: StreamFn = async (_model, context, signal) => {
    this.steps++;
    if (this.steps > this.maxModelSteps) {
      return decodeChatStream(jsonResponse(429, STEP_LIMIT_BODY), DEFAULT_ALIAS, { signal });
    }
    const route = this.route(this.cloud);
    if (!route.channel)
      return noChannelStream(route.reason, route.reason === "normal" ? DEFAULT_ALIAS : LOCAL_MODEL, signal);
    const channel = route.channel;
    if (this.assembled) this.assembled = false;
    else await this.assemble();
    const source = channel.kind === "cloud" ? context.messages.filter((m) => !isPrivate(m)) : context.messages;
    let messages: WireMessage[] = toWireMessages(source);
    if (channel.kind === "local" && this.systemPrompt)
      messages = [{ role: "system", content: this.systemPrompt }, ...messages];
    return channel.stream(
      {
        messages,
        tools: context.tools.map(toWireTool),
        ...(channel.kind === "cloud" ? { context: this.context } : {}),
      },
      { signal, task: "T1_COMPANION", turnId: this.turnId || crypto.randomUUID(), thinking: this.thinking },
    );
  };

  private watchRejections(event: AgentEvent): void {
    if (event.type !== "tool_execution_end" || !event.isError) return;
    const text = event.result.content.map((b) => b.text).join("");
    const hit = rejectedField(text, (name) => {
      const tool = this.tools.find((t) => t.name === name);
      const props = (tool?.parameters as { properties?: Record<string, unknown> } | undefined)?.properties;
      return tool ? Object.keys(props ?? {}) : null;
    });
    if (!hit) return;
    try {
      this.options.ports.telemetry?.schemaReject(hit.tool, hit.field, text);
    } catch {
      /* telemetry never breaks a turn */
    }
  }

  async send(text: string, options: SendOptions = {}): Promise<void> {
    if (this.busy) throw new Error(TURN_BUSY);
    this.busy = true;
    const controller = new AbortController();
    this.controller = controller;
    this.steps = 0;
    const signal = controller.signal;
    const parts = this.options.parts ?? {};
    const ports = this.options.ports;
    try {
      const view = turnPorts(ports, signal, () => this.text);
      this.tools = parts.buildTools?.(view, this.options.onArgs) ?? [];
      this.agent.state.tools = this.tools;
      this.turnId = crypto.randomUUID();
      this.thinking = options.thinking ?? false;
      this.text = text;
      this.privateTurn = options.private ?? ports.accountState.privacyMode();

      const start = this.route(this.cloud ?? this.local);
      if (start.channel) await this.compact(start.channel, signal);

      this.view = view;
      await this.assemble();
      this.assembled = true;
      if (signal.aborted) return;

      const before = this.agent.state.messages.length;
      const user: UserMessage = { role: "user", content: [{ type: "text", text }], timestamp: Date.now() };
      if (options.note)
        (user.content as { type: "text"; text: string }[]).push({ type: "text", text: "\n\n" + options.note });
      try {
        await this.agent.prompt(user);
      } finally {
        if (options.note) user.content = [{ type: "text", text }];
      }
      const added = this.agent.state.messages.slice(before);

      const usedTools = added.some((m) => m.role === "toolResult" || toolCallsOf(m).length > 0);
      if (!signal.aborted && start.channel?.kind === "local" && !usedTools) await ruleFallback(view, text);
      if (this.privateTurn) for (const m of added) m.private = true;

      const last = this.agent.state.messages[this.agent.state.messages.length - 1];
      const failed = last?.role === "assistant" && (last.stopReason === "error" || last.stopReason === "aborted");
      if (start.channel && !this.privateTurn && !signal.aborted && !failed) this.afterTurn(start.channel, options);
    } finally {
      this.busy = false;
      this.view = null;
      this.assembled = false;
      if (this.controller === controller) this.controller = null;
    }
  }

  private async compact(channel: ChatChannel, signal: AbortSignal): Promise<void> {
    const open = this.agent.state.messages.filter((m) => !isPrivate(m));
    const compacted = await compactHistory({
      messages: open,
      channel,
      signal,
      contextWindow: this.agent.state.model.contextWindow,
      onFailure: (message) => {
        const error = new Error(message);
        error.name = "CompleteFailed";
        reportFailure(this.options.ports, "agent:summarize", error);
      },
    }).catch((error) => {
      reportFailure(this.options.ports, "agent:summarize", error);
      return null;
    });
    if (compacted) this.agent.state.messages = compacted;
  }

  private afterTurn(channel: ChatChannel, options: SendOptions): void {
    const parts = this.options.parts ?? {};
    const open = this.agent.state.messages.filter((m) => !isPrivate(m));
    parts.extractMemory?.(open, channel).catch((error) => reportFailure(this.options.ports, "agent:memoryExtract", error));
    if (options.onTitle && channel.kind === "cloud") {
      parts
        .titleSession?.(open, channel, options.onTitle)
        .catch((error) => reportFailure(this.options.ports, "agent:title", error));
    }
  }
}
