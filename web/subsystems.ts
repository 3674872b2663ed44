// The front end's one list of subsystems. The application root reads it for everything it does:
// `connect` (before the first render), loading (all at once), starting (in this order, each
// awaited), the main window's wiring (in this order), the flushes before an export and at quit,
// and the views the shells show. Nothing joins the page by being imported.
//
// Order: the loads run together, so only the start steps and the wiring care. The main window
// starts the reminder engine, then the orphan collector, then the launch record and the memory
// probe; both windows then refresh the signed-in user; sync wiring comes last. Quit is wired last
// so that the focus store has stopped a running session before the stores are flushed.
//
// Adding a store or a view:
//   1. In your folder's wiring.ts, export a `Subsystem` record: `name`, the `windows` it runs in,
//      and whichever of `connect` (set your ports with your portSlot's `set`), `load` (hydrate),
//      `flush` (`storeFlush(key, flushX)` for each store with a write queue), `start` (background
//      work; return its stop), `wire` (main-window listeners; return their removal) and `views`
//      (`pages: { today: { component, workspace: true } }`, `chatPane`, `signIn`, `onboarding`,
//      `searchButton`, `miniBar`, `focusWindow`) it needs.
//   2. Import the record here and put it in `SUBSYSTEMS` where its start and wiring belong.
//   3. Tests build a fresh store with the store's factory and its own ports; web/subsystems.test.ts
//      checks that every store with a write queue is flushed at quit.
import { assistantSubsystem } from "./assistant/wiring";
import { accountSubsystem, prefsSubsystem } from "./data/wiring";
import { syncSubsystem } from "./data/sync/install";
import { telemetrySubsystem, track } from "./data/telemetry/wiring";
import { attachmentsSubsystem } from "./attachments/wiring";
import { flushStores, STORE_ORDER } from "./data/flushStores";
import { answerQuitAfterFlush, QUIT_READY } from "./data/quit";
import { focusSubsystem } from "./focus/wiring";
import { remindersSubsystem } from "./planner/reminders/wiring";
import { goalsSubsystem, scheduleSubsystem } from "./planner/wiring";
import { installFocusRestore } from "./shell/focusRestore";
import { shellInternals } from "./shell/internals";
import { miniSubsystem } from "./shell/mini/wiring";
import { onboardingSubsystem } from "./shell/onboarding/wiring";
import { recordLaunch, startMemoryProbe } from "./shell/probes";
import { storeFlushes, type Subsystem } from "./shell/subsystem";
import { updatesSubsystem } from "./updates/wiring";
import { settingsSubsystem } from "./data/settings/wiring";

const launchSubsystem: Subsystem = {
  name: "launch",
  windows: ["main"],
  start() {
    recordLaunch(track);
    return startMemoryProbe(track);
  },
};

const shellSubsystem: Subsystem = {
  name: "shell",
  windows: ["main"],
  wire: () => installFocusRestore(),
};

const quitSubsystem: Subsystem = {
  name: "quit",
  windows: ["main"],
  wire: ({ platform }) =>
    answerQuitAfterFlush({
      onQuitRequested: (cb) => platform.onQuitRequested(cb),
      quitReady: async () => {
        await shellInternals()?.emit(QUIT_READY);
      },
      flushStores: flushAllStores,
    }),
};

export const SUBSYSTEMS: readonly Subsystem[] = [
  prefsSubsystem,
  telemetrySubsystem,
  scheduleSubsystem,
  goalsSubsystem,
  assistantSubsystem,
  focusSubsystem,
  remindersSubsystem,
  attachmentsSubsystem,
  launchSubsystem,
  accountSubsystem,
  syncSubsystem,
  updatesSubsystem,
  settingsSubsystem,
  onboardingSubsystem,
  miniSubsystem,
  shellSubsystem,
  quitSubsystem,
];

/** Writes every store of the list now; answers the labels of those whose write failed. */
export function flushAllStores(list: readonly Subsystem[] = SUBSYSTEMS): Promise<string[]> {
  return flushStores(storeFlushes(list, STORE_ORDER));
}
