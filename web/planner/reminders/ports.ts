// What the reminder store needs from outside the planner, one entry per dependency. The defaults
// reach the platform adapter and the shell; tests and the application replace them with
// `setReminderPorts` (preferences here, the chat store's `pushBrief` from the assistant).
import { portSlot } from "../../data/portSlot";
import { useNav } from "../../shell/navigation";
import type { AppView } from "../../shell/views";
import { shellInternals } from "../../shell/internals";
import { platform, type Platform, type Unsubscribe } from "../../shell/platform";

export type BriefCard = "morning" | "review";

export interface ReminderPorts {
  platform: Pick<
    Platform,
    | "capabilities"
    | "notify"
    | "notifyReminder"
    | "setTrayToday"
    | "setTrayCare"
    | "showMain"
    | "onReminderAction"
    | "onPauseReminders"
  >;
  /** The shell's 30 s tick, which keeps arriving while the page is hidden. */
  onShellTick(cb: () => void): Unsubscribe;
  /** The page's window gained focus. */
  onWindowFocus(cb: () => void): Unsubscribe;
  /** Whether the page is visible and its window focused now. */
  pageActive(): boolean;
  setView(view: AppView): void;
  prefs(): { focusOnDue: boolean; nickname: string };
  pushBrief(kind: BriefCard, time: string): void;
}

/** The ports of the page: the platform adapter and the shell. */
export function reminderDefaults(): ReminderPorts {
  return {
    platform,
    onShellTick: (cb) => shellInternals()?.listen("nysk://reminder-tick", () => cb()) ?? (() => {}),
    onWindowFocus(cb) {
      if (typeof window === "undefined") return () => {};
      window.addEventListener("focus", cb);
      return () => window.removeEventListener("focus", cb);
    },
    pageActive: () => typeof document !== "undefined" && document.visibilityState === "visible" && document.hasFocus(),
    setView: (view) => useNav.getState().setView(view),
    prefs: () => ({ focusOnDue: false, nickname: "" }),
    pushBrief: () => {},
  };
}

const slot = portSlot<ReminderPorts>(reminderDefaults);

export const setReminderPorts = slot.set;
export const reminderPorts = slot.get;
