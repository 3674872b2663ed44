// The turn runner: the assistant cache of sessions, the local model address, and one turn of
// a session with the agent's events handed to the chat store's callbacks.
import type { AgentTool } from "../agent";
import type { AssistantPortsFactory, SessionPorts } from "../assistantPorts";
import type { NetPort } from "../channels";
import { armVisibleTextGuard, type GuardContext } from "../guard/visibleText";
import { createUndoNotes, nextTurnUndoNote } from "../guard/undoNotes";
import { messageText, toolCallsOf, type AgentMessage } from "../messages";
import { TURN_BUSY } from "../ports";
import type { Registries } from "../repo/registries";
import type { RouteReason } from "../routing";
import type { AssistantSession, ArgsListener, SessionParts } from "../session";
import type { ReceiptCard, ToolDetails } from "../tools/results";
import type { TurnCode, TurnCodeLoader } from "./loadTurnCode";

export const CACHE_LIMIT = 6;
export const HISTORY_LIMIT = 24;

export interface HistoryMessage {
  role: "user" | "assistant";
  text: string;
  private?: boolean;
}

export interface TurnCallbacks {
  onGuardArmed?(armed: Pick<GuardContext, "promptCorpus" | "identifiers">): void;
  onAssistantStart(): void;
  onAssistantEnd(reasoningTokens: number | undefined): void;
  onDelta(text: string): void;
  onThinking(text: string): void;
  onToolPlan(count: number): void;
  onToolStart(callId: string, name: string): void;
  onToolArgs(callId: string, name: string, args: Record<string, unknown>): void;
  onToolProtocol(callId: string, name: string, text: string, userMessage?: string): void;
  onToolInterrupted(callId: string, name: string): void;
  onToolEnd(callId: string, name: string, display: ReceiptCard | undefined, failed: boolean, userText?: string): void;
}

export interface TurnOptions {
  sessionId: string;
  userMessageId: string;
  sessionTitle: string;
  private?: boolean;
  thinking?: boolean;
  history?: HistoryMessage[];
  onTitle?(title: string): void;
}

export interface RunnerDeps {
  cloudBase(): string | undefined;
  token(): string | null | undefined;
  refresh(): Promise<boolean>;
  /** The local model's address from the readiness store; null when not installed or not started. */
  localAddress(): Promise<string | null>;
  online(): boolean;
  privacyMode(): boolean;
  hasAccount(): boolean;
  ports: AssistantPortsFactory;
  registries: Registries;
  /** The pieces of a session over the turn's loaded code. */
  parts(ports: SessionPorts, code: TurnCode): SessionParts;
  /** The session, agent and tool code, loaded when the first turn starts. */
  code: TurnCodeLoader;
  net?: NetPort;
  onRoute?(reason: RouteReason, kind: "cloud" | "local" | null, turnId: string): void;
  track?(name: string, props: Record<string, unknown>): void;
  now?(): number;
}

interface CacheEntry {
  ports: SessionPorts;
  localKey: string;
  session: AssistantSession;
  onArgs: ArgsListener | null;
  lastUse: number;
  lastUser?: { id: string; index: number };
}

export class TurnError extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = "TurnError";
  }
}

export function createTurnRunner(deps: RunnerDeps) {
  const now = () => (deps.now ?? Date.now)();
  const cache = new Map<string, CacheEntry>();
  const running = new Set<string>();
  const stopped = new Set<string>();
  let generation = 0;
  let cachedAddress: string | null = null;
  const undoNotes = createUndoNotes((id) => cache.get(id)?.session.agent.state.messages);

  const trim = () => {
    if (cache.size <= CACHE_LIMIT) return;
    const idle = [...cache.entries()].filter(([id]) => !running.has(id)).sort((a, b) => a[1].lastUse - b[1].lastUse);
    for (const [id] of idle) {
      if (cache.size <= CACHE_LIMIT) break;
      cache.delete(id);
    }
  };

  function getOrCreate(sessionId: string, address: string | null, code: TurnCode): CacheEntry {
    const localKey = (address ?? "") + "#" + generation;
    const old = cache.get(sessionId);
    if (old && old.localKey === localKey) {
      old.lastUse = now();
      return old;
    }
    const ports = old?.ports ?? deps.ports.portsFor(sessionId);
    const entry: CacheEntry = {
      ports,
      localKey,
      session: null as unknown as AssistantSession,
      onArgs: null,
      lastUse: now(),
    };
    entry.session = new code.AssistantSession({
      cloudBase: deps.cloudBase(),
      localBase: address ?? undefined,
      getToken: deps.token,
      refresh: deps.refresh,
      onRoute: deps.onRoute,
      onArgs: (id, name, args) => entry.onArgs?.(id, name, args),
      ports,
      parts: deps.parts(ports, code),
    });
    if (old) {
      entry.session.agent.state.messages = old.session.agent.state.messages;
      entry.lastUser = old.lastUser;
    }
    cache.set(sessionId, entry);
    trim();
    return entry;
  }

  const needsLocal = (isPrivate: boolean) => isPrivate || !deps.online() || deps.privacyMode() || !deps.hasAccount();

  function rebuild(history: HistoryMessage[]): AgentMessage[] {
    return history.map((h, i) =>
      h.role === "user"
        ? {
            role: "user",
            content: [{ type: "text", text: h.text }],
            timestamp: i,
            ...(h.private ? { private: true } : {}),
          }
        : ({
            role: "assistant",
            content: [{ type: "text", text: h.text }],
            api: "openai-completions",
            provider: "openai",
            model: "history",
            usage: {
              input: 0,
              output: 0,
              cacheRead: 0,
              cacheWrite: 0,
              totalTokens: 0,
              cost: { input: 0, output: 0, cacheRead: 0, cacheWrite: 0, total: 0 },
            },
            stopReason: "stop",
            timestamp: i,
            ...(h.private ? { private: true } : {}),
          } as AgentMessage),
    );
  }

  async function runChatTurn(text: string, cb: TurnCallbacks, options: TurnOptions): Promise<void> {
    const id = options.sessionId;
    if (running.has(id)) throw new Error(TURN_BUSY);
    running.add(id);
    stopped.delete(id);
    const isPrivate = options.private ?? deps.privacyMode();
    deps.ports.setTurn(id, { text, sessionId: id, sessionTitle: options.sessionTitle, private: isPrivate });
    let entry: CacheEntry | undefined;
    try {
      const loaded = deps.code.loaded();
      const loading = loaded ? undefined : deps.code.load();
      // A failed load throws below, after the address; until then it does not count as unhandled.
      loading?.catch(() => {});
      let address = cachedAddress;
      if (needsLocal(isPrivate)) {
        address = await deps.localAddress().catch(() => null);
        if (address) cachedAddress = address;
      }
      const turnCode = loaded ?? (await (loading as Promise<TurnCode>));
      if (stopped.has(id)) return;
      entry = getOrCreate(id, address, turnCode);
      const session = entry.session;
      const agent = session.agent;
      const undone = undoNotes.takeUndoCount(id);
      const note = undone > 0 && agent.state.messages.length > 0 ? nextTurnUndoNote(undone) : undefined;
      if (agent.state.messages.length === 0 && options.history?.length) agent.state.messages = rebuild(options.history);

      const open = new Map<string, string>();
      entry.onArgs = (callId, name, args) => cb.onToolArgs(callId, name, args);
      const ports = entry.ports;
      const current = entry;
      const unsubscribe = agent.subscribe((event) => {
        switch (event.type) {
          case "agent_start": {
            const parts = deps.parts(ports, turnCode);
            cb.onGuardArmed?.(
              armVisibleTextGuard(session.tools as AgentTool[], {
                persona: ports.persona,
                multiStepNote: parts.multiStepNote,
                track: deps.track,
              }),
            );
            break;
          }
          case "message_start":
            if (event.message.role === "assistant") cb.onAssistantStart();
            break;
          case "message_update": {
            const e = event.assistantMessageEvent;
            if (e.type === "text_delta") cb.onDelta(e.delta);
            else if (e.type === "thinking_delta") cb.onThinking(e.delta);
            break;
          }
          case "message_end": {
            const m = event.message;
            if (m.role === "user")
              current.lastUser = { id: options.userMessageId, index: agent.state.messages.length - 1 };
            if (m.role === "assistant") {
              const calls = toolCallsOf(m).length;
              if (calls > 0) cb.onToolPlan(calls);
              cb.onAssistantEnd(m.usage.reasoning);
            }
            break;
          }
          case "tool_execution_start":
            open.set(event.toolCallId, event.toolName);
            cb.onToolStart(event.toolCallId, event.toolName);
            break;
          case "tool_execution_end": {
            open.delete(event.toolCallId);
            const details = (event.result.details ?? {}) as ToolDetails;
            const kind = turnCode.outcomeOf(event.result, event.isError, stopped.has(id));
            const resultText = event.result.content.map((b) => b.text).join("");
            if (kind === "interrupted") cb.onToolInterrupted(event.toolCallId, event.toolName);
            else if (kind === "protocol") {
              console.warn("[tool] 协议错(模型会重试):" + resultText.slice(0, 200));
              cb.onToolProtocol(event.toolCallId, event.toolName, resultText, details.userMessage);
            } else {
              const failed = kind === "failed";
              cb.onToolEnd(
                event.toolCallId,
                event.toolName,
                details.display,
                failed,
                failed ? (details.userMessage ?? resultText) : undefined,
              );
            }
            break;
          }
        }
      });
      try {
        await session.send(text, { private: isPrivate, thinking: options.thinking, note, onTitle: options.onTitle });
      } finally {
        for (const [callId, name] of open) cb.onToolEnd(callId, name, undefined, true, turnCode.UNFINISHED_CALL_TEXT);
        unsubscribe();
        entry.onArgs = null;
        deps.ports.clearTurn(id);
      }
      const last = agent.state.messages[agent.state.messages.length - 1];
      if (last?.role === "assistant" && last.errorMessage) throw new TurnError(last.errorMessage);
    } finally {
      deps.registries.cancelPending("turn-ended", id);
      deps.ports.clearTurn(id);
      running.delete(id);
      if (entry) entry.lastUse = now();
      trim();
    }
  }

  return {
    runChatTurn,
    undoNotes,
    isRunning: (id: string) => running.has(id),
    wasStopped: (id: string) => stopped.has(id),
    conversation: (id: string) => cache.get(id)?.session.agent.state.messages,
    cachedIds: () => [...cache.keys()],
    truncateOrForget(sessionId: string | undefined, userMessageId: string): void {
      for (const [id, entry] of [...cache]) {
        if (sessionId !== undefined && id !== sessionId) continue;
        if (entry.lastUser?.id === userMessageId) {
          entry.session.agent.state.messages = entry.session.agent.state.messages.slice(0, entry.lastUser.index);
          entry.lastUser = undefined;
        } else {
          entry.session.abort();
          deps.registries.cancelPending("reset", id);
          cache.delete(id);
        }
      }
    },
    stop(sessionId?: string): void {
      const ids = sessionId !== undefined ? [sessionId] : [...running];
      for (const id of ids) {
        stopped.add(id);
        cache.get(id)?.session.abort();
        deps.registries.cancelPending("stopped", id);
      }
    },
    raiseGeneration(): void {
      generation++;
    },
  };
}

export type TurnRunner = ReturnType<typeof createTurnRunner>;

/** Agent text of a message, for tests and the history rebuild. */
export const textOf = messageText;
