// The assistant put together: memory and chat stores, the ports of each session, the turn
// runner and the chat store's turn. The application builds one; tests build their own. The
// session, agent and tool code is loaded when the composer takes the focus, or else by the first
// turn (or the first manage call).
import type { ScheduleState } from "../planner/scheduleStore";
import type { GoalsState } from "../planner/goalsStore";
import type { FocusRecord } from "../focus/focusRules";
import type { RemindersState } from "../planner/reminders/store";
import type { ToastInput } from "../ui/toasts";
import { createAssistantPorts } from "./assistantPorts";
import type { AgentTool } from "./agent";
import type { NetPort } from "./channels";
import { createChatStore, type ChatDeps, type ChatState } from "./chat/chatStore";
import { assembleContext, buildLocalSystemPrompt, MULTI_STEP_NOTE } from "./context";
import { createMemoryStore } from "./memory/memoryStore";
import { createIdCounter, type IdCounter } from "../planner/ids";
import { reportFailure, type TurnPorts } from "./ports";
import { createRegistries } from "./repo/registries";
import type { RouteReason } from "./routing";
import type { ArgsListener } from "./session";
import type { StoreDeps } from "./storeDeps";
import { createChatTurn, type ChatTurnDeps } from "./turn/chatTurn";
import { turnCodeLoader, type TurnCode } from "./turn/loadTurnCode";
import { createTurnRunner } from "./turn/runner";
import type { ReceiptCard } from "./tools/results";
import type { ExecuteManage } from "./tools/manage/executor";

export interface AssistantPrefs {
  thinkingEnabled: boolean;
  privacyMode: boolean;
  nickname: string;
  replyLang: "zh" | "en";
  offline: boolean;
}

export interface AssistantConfig {
  store: StoreDeps;
  schedule(): ScheduleState;
  flushSchedule(): Promise<void>;
  goals?(): GoalsState;
  flushGoals?(): Promise<void>;
  focusRecords?(): readonly FocusRecord[];
  reminders?(): RemindersState;
  flushReminders?(): Promise<void>;
  /** The first streamed piece of a turn (the latency probe). */
  firstToken?(): void;
  toast(input: ToastInput): unknown;
  prefs(): AssistantPrefs;
  net: NetPort;
  cloudBase(): string | undefined;
  token(): string | null | undefined;
  refresh(): Promise<boolean>;
  hasAccount(): boolean;
  signOut?(): void;
  syncAccount?(): void;
  localAddress(): Promise<string | null>;
  onRoute?(reason: RouteReason, kind: "cloud" | "local" | null, turnId: string): void;
  track?(name: string, props: Record<string, unknown>): void;
  reportAiError?(code: string, origin: string): void;
  logToolFailure?(entry: { tool: string; name: string; message: string; stack?: string }): void;
  /** The tool list of a turn; `code` is the turn's loaded code, with the application's tools. */
  buildTools?(ports: TurnPorts, onArgs: ArgsListener | undefined, code: TurnCode): AgentTool[];
  addDraft?(draft: unknown): unknown;
  onReceipt?: ChatTurnDeps["onReceipt"];
  withUndoExpectation?(display: ReceiptCard): ReceiptCard;
  typingClock?: ChatTurnDeps["typingClock"];
  storage?: ChatTurnDeps["storage"];
  memoryIds?: IdCounter;
  /** The manage executor over the chat store of this assistant; absent where manage is not offered. */
  manage?(chat: () => ChatState, code: TurnCode): ExecuteManage;
  /** Loads the turn's code; tests may stand in a failing load. */
  loadTurnCode?(): Promise<TurnCode>;
  now?(): number;
}

export function createAssistant(config: AssistantConfig) {
  const registries = createRegistries();
  const memory = createMemoryStore(config.store, config.memoryIds ?? createIdCounter(["m"]));
  const code = turnCodeLoader(config.loadTurnCode);
  const chatDeps: ChatDeps = {
    ...config.store,
    prepareTurn: () => void code.load().catch(() => {}),
    toast: config.toast,
    prefs: config.prefs,
    addMemory: (text) => memory.getState().add(text),
    removeMemory: (id) => memory.getState().remove(id),
    ...(config.addDraft ? { addDraft: config.addDraft } : {}),
    answerConfirm: (id, answer) => registries.answerConfirmRequest(id, answer),
    answerAsk: (id, answer) => registries.answerAskRequest(id, answer),
    ...(config.withUndoExpectation ? { withUndoExpectation: config.withUndoExpectation } : {}),
    ...(config.now ? { now: config.now } : {}),
  };
  const chat = createChatStore(chatDeps);
  const manage = config.manage;
  let executeManage: ExecuteManage | undefined;
  /** The manage executor, built over the turn's code at its first call. */
  const runManage = manage
    ? (params: Record<string, unknown>, signal: AbortSignal | undefined, seesPrivate: boolean) => {
        const run = (turnCode: TurnCode) =>
          (executeManage ??= manage(() => chat.getState(), turnCode))(params, signal, { seesPrivate });
        const loaded = code.loaded();
        return loaded ? run(loaded) : code.load().then(run);
      }
    : undefined;

  const ports = createAssistantPorts({
    schedule: config.schedule,
    memory: () => memory.getState(),
    goals: config.goals,
    focusRecords: config.focusRecords,
    reminders: config.reminders,
    flush: {
      schedule: config.flushSchedule,
      memory: () => memory.getState().flushMemory(),
      goals: config.flushGoals,
      reminders: config.flushReminders,
    },
    registries,
    net: config.net,
    prefs: config.prefs,
    hasAccount: config.hasAccount,
    toast: config.toast,
    receipts: (sessionId, text, cards) => chat.getState().pushUiBatch(text, cards, sessionId),
    markUndone: (sessionId, callId) => chat.getState().markToolUndoneByCall(sessionId, callId),
    reportAiError: config.reportAiError,
    logToolFailure: config.logToolFailure,
    ...(runManage ? { manage: runManage } : {}),
    now: config.now,
  });

  const runner = createTurnRunner({
    cloudBase: config.cloudBase,
    token: config.token,
    refresh: config.refresh,
    localAddress: config.localAddress,
    online: () => config.net.online(),
    privacyMode: () => config.prefs().privacyMode,
    hasAccount: config.hasAccount,
    ports,
    registries,
    onRoute: config.onRoute,
    track: config.track,
    now: config.now,
    code,
    parts: (p, turnCode) => ({
      ...(config.buildTools
        ? { buildTools: (ports: TurnPorts, onArgs?: ArgsListener) => config.buildTools!(ports, onArgs, turnCode) }
        : {}),
      assembleContext: (view) => assembleContext(view as never),
      buildLocalSystemPrompt: (view) => buildLocalSystemPrompt(view as never),
      multiStepNote: MULTI_STEP_NOTE,
      extractMemory: (messages, channel) =>
        turnCode.extractMemory(messages, channel, {
          existing: async (k) => (await p.repo.searchMemory("", k)).map((h) => h.text),
          save: async (lines) => void (await turnCode.saveObservedMemories(p, lines)),
          report: (place, error) => reportFailure(p, place, error),
        }),
      titleSession: (messages, channel, onTitle) =>
        turnCode.titleSession(messages, channel, onTitle, (place, error) => reportFailure(p, place, error)),
    }),
  });

  chatDeps.runTurn = createChatTurn({
    runner,
    registries,
    cloudConfigured: () => !!config.cloudBase(),
    offline: () => config.prefs().offline,
    privacyMode: () => config.prefs().privacyMode,
    refreshAccount: config.refresh,
    signOut: config.signOut,
    syncAccount: config.syncAccount,
    track: config.track,
    firstToken: config.firstToken,
    reportAiError: config.reportAiError,
    onReceipt: config.onReceipt,
    withUndoExpectation: config.withUndoExpectation,
    typingClock: config.typingClock,
    storage: config.storage,
    now: config.now,
  });
  chatDeps.stopTurn = (sessionId) => runner.stop(sessionId);
  chatDeps.forgetFrom = (sessionId, userId) => runner.truncateOrForget(sessionId, userId);
  chatDeps.noteUndone = (sessionId, callId, outcome) => void runner.undoNotes.addUndoNote(sessionId, callId, outcome);

  return { chat, memory, ports, runner, registries };
}

export type Assistant = ReturnType<typeof createAssistant>;
