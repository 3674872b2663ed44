// Test helpers: the page's reminder store as a fresh page would have it.
import { useReminders } from "./store";

/** The page's reminder store's state as new (its engine is never started by the tests using this). */
export function freshReminders(): void {
  useReminders.setState(useReminders.getInitialState(), true);
}
