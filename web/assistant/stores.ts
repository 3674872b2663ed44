// The assistant of the main window: its stores and turn runner over the application's modules.
import { cloudAccount, settingsCloudBase } from "../data/cloud/account";
import { useAccount } from "../data/cloud/useAccount";
import { useApp } from "../data/prefs";
import { logToolFailure, probeLatency, reportAiError } from "../data/telemetry";
import { flushReminders, useReminders } from "../planner/reminders/store";
import { track } from "../data/telemetry/wiring";
import { useFocus } from "../focus/focusStore";
import { flushGoals, useGoals } from "../planner/goalsStore";
import { flushSchedule, useSchedule } from "../planner/scheduleStore";
import { useNav } from "../shell/navigation";
import { useToasts } from "../ui/toasts";
import { createAssistant } from "./assistant";
import { localAiBaseUrl, useLocalAi } from "./localAi";
import { memoryIds } from "./memory/facts";
import { appManageStores } from "./manageStores";
import { appStoreDeps } from "./storeDeps";
import { withUndoExpectation } from "./cards/expect";

export const assistant = createAssistant({
  store: appStoreDeps,
  schedule: () => useSchedule.getState(),
  flushSchedule,
  goals: () => useGoals.getState(),
  flushGoals,
  focusRecords: () => useFocus.getState().records,
  reminders: () => useReminders.getState(),
  flushReminders,
  firstToken: () => probeLatency("first_token"),
  toast: (input) => useToasts.getState().push(input),
  prefs: () => {
    const a = useApp.getState();
    return {
      thinkingEnabled: a.thinkingEnabled,
      privacyMode: a.privacyMode,
      nickname: a.nickname,
      replyLang: a.replyLang,
      offline: useNav.getState().offline,
    };
  },
  net: {
    online: () => typeof navigator === "undefined" || navigator.onLine !== false,
    fetch: (...args) => fetch(...args),
  },
  cloudBase: () => settingsCloudBase() || undefined,
  token: () => cloudAccount.getToken(),
  refresh: () => cloudAccount.refresh(),
  hasAccount: () => useAccount.getState().authed,
  signOut: () => useAccount.getState().logout(),
  syncAccount: () =>
    void useAccount
      .getState()
      .syncMe()
      .catch(() => {}),
  localAddress: () => localAiBaseUrl(),
  onRoute: (reason, kind) => useNav.getState().noteRoute({ reason, kind: kind ?? "none" }),
  track: (name, props) => track(name, props),
  reportAiError: (code, origin) => reportAiError(code, origin),
  logToolFailure: (e) => void logToolFailure(e.tool, e.name, e.message, e.stack).catch(() => {}),
  addDraft: (draft) =>
    useSchedule.getState().addDraft(draft as Parameters<ReturnType<typeof useSchedule.getState>["addDraft"]>[0]),
  buildTools: (ports, onArgs, code) => code.buildTools(ports, onArgs),
  memoryIds,
  onReceipt: (sessionId, messageId, display) =>
    void import("./cards/appUndo").then((m) => m.enterReceipt(sessionId, messageId, display)),
  withUndoExpectation: (display) =>
    withUndoExpectation(display, {
      schedule: () => useSchedule.getState(),
      goals: () => useGoals.getState(),
      memory: () => assistant.memory.getState(),
      prefs: () => useApp.getState() as unknown as Record<string, unknown>,
      care: () => useReminders.getState(),
    }),
  manage: (chat, code) => code.createManageExecutor(appManageStores(chat)),
});

// Installing the local model or switching privacy mode on makes the next turn build a new session.
useApp.subscribe((s, p) => {
  if (s.privacyMode && !p.privacyMode) assistant.runner.raiseGeneration();
});
useLocalAi.subscribe((s, p) => {
  if (s.ready && !p.ready) assistant.runner.raiseGeneration();
});

export const useChat = assistant.chat;
export const useMemory = assistant.memory;
export const flushChat = () => useChat.getState().flushChat();
export const flushMemory = () => useMemory.getState().flushMemory();
