import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./shell/AppRoot";
import { DesktopShell } from "./shell/desk/DesktopShell";
import { markWindowKind } from "./shell/router";
import { collectViews, connectAll } from "./shell/subsystem";
import { SUBSYSTEMS } from "./subsystems";
import { installUndoShortcut } from "./ui/toasts";
import "./styles.css";

// Shared services for lazily loaded chunks (one instance per page).
export { platform } from "./shell/platform";
export { useToasts } from "./ui/toasts";
export { undoHistory } from "./ui/undoHistory";
export { applyTheme } from "./ui/theme";
export { getRepo, writeQueue } from "./data/repo";
export { useApp } from "./data/prefs";
export { useNav } from "./shell/navigation";
export { useSchedule } from "./planner/scheduleStore";
export { useReminders } from "./planner/reminders";
export { useFocus, startFocusTicker } from "./focus/focusStore";
export { useChat, useMemory } from "./assistant/stores";
export { useAttachments } from "./attachments";
export { flushAllStores } from "./subsystems";
export { useAccount } from "./data/cloud/useAccount";
export { useSyncStatus } from "./data/sync/status";

const kind = markWindowKind();
connectAll(SUBSYSTEMS, kind);
installUndoShortcut();

function FocusRoot() {
  const View = collectViews(SUBSYSTEMS).focusWindow;
  return View ? <View /> : <div className="focus-root" data-testid="focus-root" />;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>{kind === "focus" ? <FocusRoot /> : <AppRoot kind={kind} subsystems={SUBSYSTEMS} Shell={DesktopShell} />}</StrictMode>,
);

// The first frame after the first render: what start-up measurements read.
requestAnimationFrame(() => requestAnimationFrame(() => performance.mark("nysk:first-frame")));
