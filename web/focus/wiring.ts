// Joins the focus store and the focus window to the application: the adapter, toasts, the
// schedule's to-dos and the root's loaders and views. Imported once by the page.
import { platform } from "../shell/platform";
import { appPorts, appViews } from "../shell/appPorts";
import { MAIN_WIRING, STORE_LOADERS } from "../shell/storeLoaders";
import { useToasts } from "../ui/toasts";
import { useSchedule } from "../planner/scheduleStore";
import { getRepo, writeQueue } from "../data/repo";
import { setFocusPorts } from "./ports";
import { startFocusTicker, stopRunningFocus, useFocus } from "./focusStore";
import { installFocusMainWiring } from "./focusToast";
import { focusMiniBridge } from "./focusMiniBridge";
import { FocusMiniWindow } from "./FocusMiniWindow";

// Until the preferences store offers `focusAutoNext`, auto-next stays off.
let autoNextOn: () => boolean = () => false;
export function setFocusAutoNextSource(fn: () => boolean): void {
  autoNextOn = fn;
}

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
  setView: (view) => appPorts.setView?.(view),
});

STORE_LOADERS.push({ name: "focus", windows: "main", load: () => useFocus.getState().hydrate() });
MAIN_WIRING.push(() => {
  const hooks = installFocusMainWiring(() => autoNextOn());
  const stopTicker = startFocusTicker();
  const stopBridge = focusMiniBridge();
  return () => {
    stopBridge();
    stopTicker();
    hooks();
  };
});
appPorts.stopFocus = stopRunningFocus;
appViews.FocusMiniRoot = FocusMiniWindow;
