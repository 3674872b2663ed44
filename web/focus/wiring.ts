// The focus store's record for the application root: its ports to the adapter, toasts and the
// schedule's to-dos (every window), its load and flush, and the main window's hooks, ticker and
// focus-window bridge; the focus window's page is its view (the main window's focus page is
// imported when first shown).
import { storeFlush } from "../data/flushStores";
import { useApp } from "../data/prefs";
import { getRepo, writeQueue } from "../data/repo";
import { useSchedule } from "../planner/scheduleStore";
import { useNav } from "../shell/navigation";
import { platform } from "../shell/platform";
import { lazyView, type Subsystem } from "../shell/subsystem";
import { useToasts } from "../ui/toasts";
import { FocusMiniWindow } from "./FocusMiniWindow";
import { focusMiniBridge } from "./focusMiniBridge";
import { flushFocus, startFocusTicker, stopRunningFocus, useFocus } from "./focusStore";
import { installFocusMainWiring } from "./focusToast";
import { setFocusPorts } from "./ports";

const FocusView = lazyView(async () => (await import("./FocusView")).FocusView);

function connectFocus(): void {
  setFocusPorts({
    platform,
    getRepo,
    writeQueue,
    pushToast: (input) => useToasts.getState().push(input),
    openTodoTitle: (id) => useSchedule.getState().todos.find((t) => t.id === id && !t.done)?.title ?? null,
    todoTitle: (id) => {
      const s = useSchedule.getState();
      return (s.todos.find((t) => t.id === id) ?? s.trash.find((t) => t.id === id))?.title ?? null;
    },
    onScheduleChange: (cb) => useSchedule.subscribe((a, b) => (a.todos !== b.todos || a.trash !== b.trash) && cb()),
    setView: (view) => useNav.getState().setView(view),
  });
}

export const focusSubsystem: Subsystem = {
  name: "focus",
  windows: ["main", "focus"],
  connect: connectFocus,
  load: () => useFocus.getState().hydrate(),
  flush: [storeFlush("focus", flushFocus)],
  wire: ({ platform: p }) => {
    const hooks = installFocusMainWiring(() => useApp.getState().focusAutoNext);
    const stopTicker = startFocusTicker();
    const stopBridge = focusMiniBridge();
    const offQuit = p.onQuitRequested(() => void stopRunningFocus());
    return () => {
      offQuit();
      stopBridge();
      stopTicker();
      hooks();
    };
  },
  views: { focusWindow: FocusMiniWindow, pages: { focus: { component: FocusView, workspace: true } } },
};
