// Joins the reminder store to the application: the preferences it reads and the root's start
// step (main window only). Imported once by the page.
import { useApp } from "../../data/prefs";
import { START_STEPS } from "../../shell/storeLoaders";
import { setReminderPorts } from "./ports";
import { startReminders } from "./store";

setReminderPorts({
  prefs: () => {
    const { focusOnDue, nickname } = useApp.getState();
    return { focusOnDue, nickname };
  },
});

START_STEPS.unshift({ name: "reminders", windows: "main", run: () => startReminders() });
