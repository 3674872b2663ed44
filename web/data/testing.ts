// Test helpers: the page's preferences as a fresh page would have them.
import { prefsDefaults, prefsPorts, useApp } from "./prefs";

/** The page's preferences store as new, over the default ports. */
export function freshPrefs(): void {
  prefsPorts.set(prefsDefaults());
  useApp.setState(useApp.getInitialState(), true);
}
