// The front end's one list of subsystems. The application root reads it for everything it does:
// `connect` (before the first render), loading (all at once), starting (in this order, each
// awaited), the main window's wiring (in this order), the flushes before an export and at quit,
// and the views the shells show. Nothing joins the page by being imported; each window imports
// only the records that run in it (`subsystemsFor`).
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
//   2. Put the record in `SUBSYSTEMS` where its start and wiring belong: imported here when its
//      module runs in the mini bar, else as a `lazySubsystem` entry naming the same windows, so
//      that the small windows' pages never load it. Views of a record imported here are
//      `lazyView`s.
//   3. Give each store a factory (`createXStore(ports)`) and one page instance; no production
//      module has a reset helper. Tests build a fresh store with the factory and its own ports, or put the
//      page's instance back with a helper in the folder's testing.ts; web/subsystems.test.ts
//      checks that every store with a write queue is flushed at quit.
import { accountSubsystem, prefsSubsystem } from "./data/wiring";
import { flushStores, STORE_ORDER } from "./data/flushStores";
import { answerQuitAfterFlush, QUIT_READY } from "./data/quit";
import { goalsSubsystem, scheduleSubsystem } from "./planner/wiring";
import { installFocusRestore } from "./shell/focusRestore";
import { shellInternals } from "./shell/internals";
import { miniSubsystem } from "./shell/mini/wiring";
import { recordLaunch, startMemoryProbe } from "./shell/probes";
import {
  lazySubsystem,
  resolveEntries,
  storeFlushes,
  type Subsystem,
  type SubsystemEntry,
} from "./shell/subsystem";
import { resolveWindowKind, type WindowKind } from "./shell/windows";

const launchSubsystem: Subsystem = {
  name: "launch",
  windows: ["main"],
  async start() {
    const { track } = await import("./data/telemetry/wiring");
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

const main = ["main"] as const;

export const SUBSYSTEMS: readonly SubsystemEntry[] = [
  prefsSubsystem,
  lazySubsystem(main, async () => (await import("./data/telemetry/wiring")).telemetrySubsystem),
  scheduleSubsystem,
  goalsSubsystem,
  lazySubsystem(main, async () => (await import("./assistant/wiring")).assistantSubsystem),
  lazySubsystem(["main", "focus"], async () => (await import("./focus/wiring")).focusSubsystem),
  lazySubsystem(main, async () => (await import("./planner/reminders/wiring")).remindersSubsystem),
  lazySubsystem(main, async () => (await import("./attachments/wiring")).attachmentsSubsystem),
  launchSubsystem,
  accountSubsystem,
  lazySubsystem(main, async () => (await import("./data/sync/install")).syncSubsystem),
  lazySubsystem(main, async () => (await import("./updates/wiring")).updatesSubsystem),
  lazySubsystem(main, async () => (await import("./data/settings/wiring")).settingsSubsystem),
  lazySubsystem(main, async () => (await import("./shell/onboarding/wiring")).onboardingSubsystem),
  miniSubsystem,
  shellSubsystem,
  quitSubsystem,
];

const resolved = new Map<WindowKind, Promise<Subsystem[]>>();

/** The records of the subsystems that run in `kind`, in list order (imported once per page). */
export function subsystemsFor(kind: WindowKind): Promise<Subsystem[]> {
  let list = resolved.get(kind);
  if (!list) resolved.set(kind, (list = resolveEntries(SUBSYSTEMS, kind)));
  return list;
}

/** Writes every store of the page's window now; answers the labels of those whose write failed. */
export async function flushAllStores(list?: readonly Subsystem[]): Promise<string[]> {
  const records = list ?? (await subsystemsFor(resolveWindowKind(location.hash)));
  return flushStores(storeFlushes(records, STORE_ORDER));
}
