// Test helpers: the page's reminder store and ports as a fresh page would have them.
import { reminderDefaults, setReminderPorts } from "./ports";
import { useReminders } from "./store";

/** The page's reminder store's state as new (its engine is never started by the tests using this). */
export function freshReminders(): void {
  useReminders.setState(useReminders.getInitialState(), true);
}

/** The reminder ports back to the page's defaults. */
export function freshReminderPorts(): void {
  setReminderPorts(reminderDefaults());
}
