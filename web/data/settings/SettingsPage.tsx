// The settings page with the sections other parts of the program put into it: the AI and privacy
// section over the assistant's stores, the sync card and the account's bindings, the
// interface-latency line.
import { lazy, Suspense, useCallback } from "react";
import { buildAttachmentsZip, clearAttachmentBlobs, getBlobStore } from "../../attachments";
import { useLocalAi, installLocalAi, refreshReadiness } from "../../assistant/localAi";
import { AiPrivacySection, type AiPrivacyPorts } from "../../assistant/settings/AiPrivacySection";
import { useChat, useMemory } from "../../assistant/stores";
import { RemindersSection } from "../../planner/reminders/RemindersSection";
import { stopReminders } from "../../planner/reminders/store";
import { useNav } from "../../shell/navigation";
import { clearAllData } from "../clearAll";
import { methodsOf } from "../cloud/loginRules";
import { useAccount } from "../cloud/useAccount";
import { cloudAccount } from "../cloud/account";
import { exportMyData, offerDownload, trimmedCount } from "../export";
import { getRepo, sealWrites } from "../repo";
import { AppSyncCard } from "../sync/AppSyncCard";
import { appSync } from "../sync/appSync";
import { SYNC_TEXT, useSyncStatus } from "../sync/status";
import { latencySummary, setTelemetryEnabled, telemetryEnabled, toolFailureLog } from "../telemetry";
import { flushAllStores } from "../../subsystems";
import { SettingsScreen } from "./SettingsScreen";

const kv = {
  get: async (key: string) => (await getRepo()).get(key),
  set: async (key: string, value: unknown) => (await getRepo()).set(key, value),
};

export function exportData() {
  return exportMyData({
    repo: getRepo,
    flushStores: () => flushAllStores(),
    attachmentsZip: (now) => buildAttachmentsZip(kv, getBlobStore(), now),
    toolFailurePersistErrors: () => toolFailureLog.persistErrorCount(),
    offer: offerDownload,
  });
}

export function clearEverything() {
  return clearAllData({
    stopWriters: [async () => void (await appSync.engine()?.stop()), stopReminders],
    sealWrites,
    clearAttachments: async () => void (await clearAttachmentBlobs(kv, getBlobStore())),
    clearRepository: async () => (await getRepo()).clear(),
    removeTokens: async () => cloudAccount.logout(),
    storage: localStorage,
    reload: () => location.reload(),
  });
}

const AccountBindings = lazy(async () => ({ default: (await import("../cloud/AccountBinding")).AccountBindings }));

function AiSection() {
  const readiness = useLocalAi();
  const facts = useMemory((s) => s.facts);
  const sessions = useChat((s) => s.sessions);
  const account = useAccount();
  const status = useSyncStatus((s) => s.status);
  const target = useNav((s) => s.searchTarget);
  const clearTarget = useCallback(() => useNav.getState().setSearchTarget(null), []);
  const phoneMethod = (methodsOf(account.methods) ?? []).some((m) => m.kind === "phone" && m.available);
  const ports: AiPrivacyPorts = {
    readiness,
    refreshReadiness: () => void refreshReadiness(),
    installLocalAi,
    facts,
    memory: {
      add: (text) => void useMemory.getState().add(text),
      update: (id, text) => useMemory.getState().update(id, text),
      remove: (id) => useMemory.getState().remove(id),
      restore: (fact) => useMemory.getState().restore(fact),
    },
    sessions,
    restoreSession: (id) => useChat.getState().restoreSession(id),
    purgeSession: (id) => useChat.getState().purgeSession(id),
    trimmed: trimmedCount(sessions, { trusted: false }),
    exportData,
    clearAll: clearEverything,
    telemetry: { enabled: telemetryEnabled, set: setTelemetryEnabled },
    phoneAvailable: !!account.identitySlots?.phone || phoneMethod,
    sync: account.enabled
      ? {
          status: { pushedTotal: status.pushedTotal, pending: status.pending },
          syncNow: () => void appSync.syncNow(),
          flowText: SYNC_TEXT.flowSync,
          pullText: SYNC_TEXT.flowPull,
        }
      : undefined,
    memoryTarget: target?.kind === "memory" ? target.id : null,
    clearMemoryTarget: clearTarget,
  };
  return <AiPrivacySection ports={ports} />;
}

export function SettingsPage() {
  return (
    <Suspense fallback={null}>
      <SettingsScreen
        hosts={{ AiSection, RemindersSection, SyncCard: AppSyncCard, AccountBindings, latencySummary: () => latencySummary() }}
      />
    </Suspense>
  );
}
