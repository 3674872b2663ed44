// The assistant of the main window: its stores and turn runner over the application's modules.
import { cloudAccount, settingsCloudBase } from "../data/cloud/account";
import { useAccount } from "../data/cloud/useAccount";
import { useApp } from "../data/prefs";
import { flushSchedule, useSchedule } from "../planner/scheduleStore";
import { appPorts } from "../shell/appPorts";
import { useToasts } from "../ui/toasts";
import { createAssistant } from "./assistant";
import { localAiBaseUrl } from "./localAi";
import { memoryIds } from "./memory/facts";
import { appStoreDeps } from "./storeDeps";

export const assistant = createAssistant({
  store: appStoreDeps,
  schedule: () => useSchedule.getState(),
  flushSchedule,
  toast: (input) => useToasts.getState().push(input),
  prefs: () => {
    const a = useApp.getState();
    return { thinkingEnabled: a.thinkingEnabled, privacyMode: a.privacyMode, nickname: a.nickname, replyLang: a.replyLang, offline: a.offline };
  },
  net: { online: () => typeof navigator === "undefined" || navigator.onLine !== false, fetch: (...args) => fetch(...args) },
  cloudBase: () => settingsCloudBase() || undefined,
  token: () => cloudAccount.getToken(),
  refresh: () => cloudAccount.refresh(),
  hasAccount: () => useAccount.getState().authed,
  signOut: () => useAccount.getState().logout(),
  syncAccount: () => void useAccount.getState().syncMe().catch(() => {}),
  localAddress: () => localAiBaseUrl(),
  onRoute: (reason, kind) => useApp.getState().noteRoute({ reason, kind: kind ?? "none" }),
  track: (name, props) => appPorts.track?.(name, props),
  addDraft: (draft) => useSchedule.getState().addDraft(draft as Parameters<ReturnType<typeof useSchedule.getState>["addDraft"]>[0]),
  memoryIds,
});

export const useChat = assistant.chat;
export const useMemory = assistant.memory;
export const flushChat = () => useChat.getState().flushChat();
export const flushMemory = () => useMemory.getState().flushMemory();
