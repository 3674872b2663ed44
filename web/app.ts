// The page's shared services in one module, for scripts run inside a page (the tests' probes):
// importing it gives the page's own instances, and loads what the page itself has not.
export { platform } from "./shell/platform";
export { useToasts } from "./ui/toasts";
export { undoHistory } from "./ui/undoHistory";
export { applyTheme } from "./ui/theme";
export { getRepo, writeQueue } from "./data/repo";
export { useApp } from "./data/prefs";
export { useNav } from "./shell/navigation";
export { useSchedule } from "./planner/scheduleStore";
export { useReminders } from "./planner/reminders";
export { useFocus, startFocusTicker } from "./focus/focusStore";
export { useChat, useMemory } from "./assistant/stores";
export { useAttachments } from "./attachments";
export { flushAllStores } from "./subsystems";
export { useAccount } from "./data/cloud/useAccount";
export { useSyncStatus } from "./data/sync/status";
