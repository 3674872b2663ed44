import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { appViews } from "./shell/appPorts";
import { AppRoot } from "./shell/AppRoot";
import { markWindowKind } from "./shell/router";
import { installUndoShortcut } from "./ui/toasts";
import "./styles.css";

// Shared services for lazily loaded chunks (one instance per page).
export { platform } from "./shell/platform";
export { useToasts } from "./ui/toasts";
export { undoHistory } from "./ui/undoHistory";
export { applyTheme } from "./ui/theme";

const kind = markWindowKind();
installUndoShortcut();

function FocusRoot() {
  const View = appViews.FocusMiniRoot;
  return View ? <View /> : <div className="focus-root" data-testid="focus-root" />;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>{kind === "focus" ? <FocusRoot /> : <AppRoot kind={kind} />}</StrictMode>,
);
