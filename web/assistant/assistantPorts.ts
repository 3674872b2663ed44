// One record of ports per chat session: the scoped and persisting repository, the current turn,
// confirmation and question requests, receipts, notices, telemetry, clock, network and persona.
import type { ItemSource } from "../planner/records";
import type { ScheduleState } from "../planner/scheduleStore";
import type { GoalsState } from "../planner/goalsStore";
import type { FocusRecord } from "../focus/focusRules";
import type { RemindersState } from "../planner/reminders/store";
import type { ToastInput } from "../ui/toasts";
import type { NetPort } from "./channels";
import { personaCard } from "./context";
import type { Draft } from "./draft";
import type { MemoryState } from "./memory/memoryStore";
import type { AssistantPorts, TelemetryPort } from "./ports";
import { createAssistantRepo, type AssistantRepo } from "./repo/assistantRepo";
import { persistingRepo, type Flushers } from "./repo/persisting";
import { scopeRepo } from "./repo/privacyScope";
import type { Registries } from "./repo/registries";
import { ruleParse } from "./repo/ruleParse";
import type { ReceiptCard } from "./tools/results";

export interface CurrentTurn {
  text: string;
  sessionId: string;
  sessionTitle: string;
  private?: boolean;
}

export interface PortsDeps {
  schedule(): ScheduleState;
  memory(): MemoryState;
  goals?(): GoalsState;
  focusRecords?(): readonly FocusRecord[];
  reminders?(): RemindersState;
  flush: Flushers;
  registries: Registries;
  net: NetPort;
  prefs(): { privacyMode: boolean; nickname: string; replyLang: "zh" | "en" };
  hasAccount(): boolean;
  toast(input: ToastInput): unknown;
  /** Adds a batch of receipt cards to that session's chat. */
  receipts(sessionId: string, text: string, cards: ReceiptCard[]): void;
  /** Marks a tool call of that session undone (the chat store). */
  markUndone(sessionId: string, callId: string): void;
  manage?(params: Record<string, unknown>, signal: AbortSignal | undefined, seesPrivate: boolean): Promise<unknown>;
  reportAiError?(code: string, origin: string): void;
  logToolFailure?(entry: { tool: string; name: string; message: string; stack?: string }): void;
  timeZone?(): string | undefined;
  now?(): number;
}

export type SessionPorts = AssistantPorts & {
  repo: AssistantRepo;
  clock: { now(): number; timeZone(): string };
  persona: { card(): string; nickname(): string | undefined; replyLang(): "zh" | "en" };
  receipt: { cards(text: string, cards: ReceiptCard[]): void };
  telemetry: TelemetryPort;
};

const letters = (s: string) => s.replace(/[^A-Za-z]/g, "");

export function telemetryPort(deps: Pick<PortsDeps, "reportAiError" | "logToolFailure">): TelemetryPort {
  const report = (code: string, origin: string) => deps.reportAiError?.(code, origin);
  return {
    toolFailure(place, error) {
      const tool = letters(place.split(":")[0]).toUpperCase() || "UNKNOWN";
      report("TOOL_FAILURE TOOL_" + tool + " " + error.name, "tool");
      deps.logToolFailure?.({ tool: place, name: error.name, message: error.message, stack: error.stack });
    },
    schemaReject(tool, field, text) {
      const f = field.replace(/[^A-Za-z0-9]/g, "").slice(0, 40) || "other";
      report("SCHEMA_REJECT TOOL_" + tool.toUpperCase() + " FIELD_" + f, "schema");
      deps.logToolFailure?.({ tool: "schema:" + tool, name: "SCHEMA_REJECT", message: text });
    },
    badTimeZone(zone, place) {
      report("BAD_TIMEZONE TZ_" + (zone.replace(/[^A-Za-z0-9]/g, "_").slice(0, 48) || "empty"), "env:" + place);
    },
  };
}

export function createAssistantPorts(deps: PortsDeps) {
  const turns = new Map<string, CurrentTurn>();
  const now = () => (deps.now ?? Date.now)();
  const telemetry = telemetryPort(deps);
  const base = createAssistantRepo({
    schedule: deps.schedule,
    memory: deps.memory,
    goals: deps.goals,
    focusRecords: deps.focusRecords,
    reminders: deps.reminders,
    flushReminders: deps.flush.reminders,
    now,
  });

  const sourceOf = (key: string): ItemSource | undefined => {
    const turn = turns.get(key);
    if (!turn) return undefined;
    return {
      kind: "chat",
      text: turn.text,
      sessionId: turn.sessionId,
      sessionTitle: turn.sessionTitle,
      at: new Date(now()).toISOString(),
      ...(turn.private ? { private: true as const } : {}),
    };
  };

  function portsFor(sessionKey = ""): SessionPorts {
    const seesPrivate = () => turns.get(sessionKey)?.private === true;
    const scoped = persistingRepo(scopeRepo(base, deps.schedule, seesPrivate), deps.flush);
    const repo: AssistantRepo = {
      ...scoped,
      createEvent: (draft: Draft) => scoped.createEvent(draft as never, sourceOf(sessionKey)),
      createTodo: (draft: Draft) => scoped.createTodo(draft as never, sourceOf(sessionKey)),
      setReminder: (draft: Draft) => scoped.setReminder(draft as never, sourceOf(sessionKey)),
    };
    const prefs = deps.prefs;
    return {
      repo,
      ...(deps.manage ? { manage: (params, signal) => deps.manage!(params, signal, seesPrivate()) } : {}),
      ruleParse,
      telemetry,
      notice: { say: (text: string) => void deps.toast({ text, icon: "bell" }) },
      receipt: { cards: (text, cards) => deps.receipts(sessionKey, text, cards) },
      clock: {
        now,
        timeZone: () => deps.timeZone?.() || Intl.DateTimeFormat().resolvedOptions().timeZone || "Asia/Shanghai",
      },
      confirm: {
        request: (draft) => deps.registries.requestConfirm(draft, sessionKey),
        notifyUndoable(text, undo, toolCallId) {
          deps.toast({
            text,
            icon: "check",
            undo: true,
            actionLabel: "撤销",
            onAction: async () => {
              try {
                const answer = await undo();
                if (answer === false) return void deps.toast({ text: "这一步已经变了，无法撤销", icon: "bell" });
                if (toolCallId) deps.markUndone(sessionKey, toolCallId);
              } catch (error) {
                const e = error instanceof Error ? error : new Error(String(error));
                telemetry.toolFailure("undo", { name: e.name, message: e.message, stack: e.stack });
                deps.toast({ text: "撤销没能完成，请稍后再试", icon: "bell" });
              }
            },
          });
        },
      },
      ask: { request: (q, options, multi) => deps.registries.requestAsk(q, options, multi, sessionKey) },
      net: deps.net,
      persona: {
        card: () => personaCard(prefs().replyLang),
        nickname: () => prefs().nickname.trim() || undefined,
        replyLang: () => prefs().replyLang,
      },
      accountState: { privacyMode: () => prefs().privacyMode, hasAccount: deps.hasAccount },
    };
  }

  return {
    portsFor,
    setTurn(sessionKey: string, turn: CurrentTurn): void {
      turns.set(sessionKey, turn);
    },
    clearTurn(sessionKey: string): void {
      turns.delete(sessionKey);
    },
    currentTurn: (sessionKey: string) => turns.get(sessionKey),
  };
}

export type AssistantPortsFactory = ReturnType<typeof createAssistantPorts>;
