// The reminder store's record for the application root: the preferences it reads, its day lists'
// flush, and the engine's start (main window only). The page is imported when first shown.
import { useApp } from "../../data/prefs";
import { lazyView, type Subsystem } from "../../shell/subsystem";
import { setReminderPorts } from "./ports";
import { flushReminders, startReminders } from "./store";

const RemindersView = lazyView(async () => (await import("./RemindersView")).RemindersView);

export const remindersSubsystem: Subsystem = {
  name: "reminders",
  windows: ["main"],
  connect() {
    setReminderPorts({
      prefs: () => {
        const { focusOnDue, nickname } = useApp.getState();
        return { focusOnDue, nickname };
      },
    });
  },
  flush: [{ key: "reminders", label: "提醒记录", run: flushReminders }],
  start: () => startReminders(),
  views: { pages: { reminders: { component: RemindersView, workspace: true } } },
};
