import { StrictMode, useLayoutEffect, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./shell/AppRoot";
import { useNav } from "./shell/navigation";
import { markWindowKind } from "./shell/router";
import { getRepo } from "./data/repo";
import { collectViews, connectAll, loadAll, preloadViews, viewComponents } from "./shell/subsystem";
import { subsystemsFor } from "./subsystems";
import { installUndoShortcut } from "./ui/toasts";
import "./styles.css";
import "./shell/firstFrame.css";

// No top-level await: the lazily imported records import from this chunk, and would wait on it.
const kind = markWindowKind();
// The window's first frame: the rail of firstFrame.css, drawn before this script ran.
if (kind === "main") requestAnimationFrame(() => requestAnimationFrame(() => performance.mark("nysk:first-frame")));
void mount();

let committed: () => void;
const firstCommit = new Promise<void>((done) => (committed = done));

/** Marks the first commit of the page's root, visible or not (a hidden window draws no frames). */
function Mounted({ children }: { children: ReactNode }) {
  useLayoutEffect(() => {
    performance.mark("nysk:mounted");
    committed();
  }, []);
  return children;
}

async function mount() {
  // The repository opens while the records are imported; the loads then share it.
  if (kind !== "focus") void getRepo().catch(() => {});
  const [subsystems, Shell] = await Promise.all([
    subsystemsFor(kind),
    kind === "main" ? import("./shell/desk/DesktopShell").then((m) => m.DesktopShell) : undefined,
  ]);
  connectAll(subsystems, kind);
  installUndoShortcut();
  // The stores load beside the first render rather than after its commit.
  const loading = kind !== "focus" ? loadAll(subsystems, kind) : undefined;
  // Once the loads have settled and the root has committed, the stores' data is drawn.
  if (kind === "main") void Promise.all([loading, firstCommit]).then(() => performance.mark("nysk:stores-loaded"));

  const views = collectViews(subsystems);
  // The page shown first starts loading with the first render, the others after the first frame.
  if (kind === "main") preloadViews([views.pages[useNav.getState().view]?.component]);
  const FocusView = views.focusWindow;
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <Mounted>
        {kind !== "focus" ? (
          <AppRoot kind={kind} subsystems={subsystems} Shell={Shell} loading={loading} />
        ) : FocusView ? (
          <FocusView />
        ) : (
          <div className="focus-root" data-testid="focus-root" />
        )}
      </Mounted>
    </StrictMode>,
  );

  // The frame after the first render.
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      performance.mark("nysk:first-render");
      if (kind === "main") preloadViews(viewComponents(views));
    }),
  );
}
