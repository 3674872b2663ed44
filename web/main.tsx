import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { appViews } from "./shell/appPorts";
import { AppRoot } from "./shell/AppRoot";
import { markWindowKind } from "./shell/router";
import { installDataWiring } from "./data/wiring";
import { installUndoShortcut } from "./ui/toasts";
import "./styles.css";
import "./planner/wiring";
import "./attachments/wiring";
import "./focus/wiring";
import "./planner/reminders/wiring";
import "./updates/wiring";

// Shared services for lazily loaded chunks (one instance per page).
export { platform } from "./shell/platform";
export { useToasts } from "./ui/toasts";
export { undoHistory } from "./ui/undoHistory";
export { applyTheme } from "./ui/theme";
export { getRepo, writeQueue } from "./data/repo";
export { useApp } from "./data/prefs";
export { useSchedule } from "./planner/scheduleStore";
export { useReminders } from "./planner/reminders";
export { useFocus, startFocusTicker } from "./focus/focusStore";

const kind = markWindowKind();
if (kind !== "focus") installDataWiring();
installUndoShortcut();

function FocusRoot() {
  const View = appViews.FocusMiniRoot;
  return View ? <View /> : <div className="focus-root" data-testid="focus-root" />;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>{kind === "focus" ? <FocusRoot /> : <AppRoot kind={kind} />}</StrictMode>,
);

// The first frame after the first render: what start-up measurements read.
requestAnimationFrame(() => requestAnimationFrame(() => performance.mark("nysk:first-frame")));
