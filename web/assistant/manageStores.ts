// The stores the manage executor works on, for the main window's assistant.
import { flushAttachments, useAttachments } from "../attachments/store";
import { flushApp, useApp } from "../data/prefs";
import { logToolFailure } from "../data/telemetry";
import { openFocusMini } from "../focus/focusMiniBridge";
import { flushFocus, useFocus } from "../focus/focusStore";
import { flushGoals, useGoals } from "../planner/goalsStore";
import { flushReminders, saveCareRules, saveReminderPause, useReminders } from "../planner/reminders/store";
import { flushSchedule, useSchedule } from "../planner/scheduleStore";
import { flushPlanner } from "../planner/today/tags";
import { platform } from "../shell/platform";
import type { ChatState } from "./chat/chatStore";
import type { ManageStores } from "./tools/manage/kit";

export function appManageStores(chat: () => ChatState): ManageStores {
  return {
    schedule: () => useSchedule.getState(),
    goals: () => useGoals.getState(),
    prefs: () => useApp.getState(),
    reminders: () => useReminders.getState(),
    focus: () => useFocus.getState(),
    chat,
    attachments: () => useAttachments.getState(),
    loadAttachments: () => useAttachments.getState().hydrate(),
    save: {
      schedule: flushSchedule,
      goals: flushGoals,
      planner: flushPlanner,
      prefs: flushApp,
      reminderRules: saveCareRules,
      reminderPause: saveReminderPause,
      reminders: flushReminders,
      focus: flushFocus,
      chat: () => chat().flushChat(),
      attachments: flushAttachments,
    },
    capabilities: () => platform.capabilities,
    openFocusMini: () => openFocusMini(),
    logFailure: (place, e) => void logToolFailure(place, e.name, e.message, e.stack).catch(() => {}),
    now: () => Date.now(),
    timeZone: () => Intl.DateTimeFormat().resolvedOptions().timeZone,
  };
}
