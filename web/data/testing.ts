// Test helpers: the page's preferences as a fresh page would have them.
import { prefsPorts, useApp } from "./prefs";

/** The page's preferences store as new, over the default ports. */
export function freshPrefs(): void {
  prefsPorts.reset();
  useApp.setState(useApp.getInitialState(), true);
}
