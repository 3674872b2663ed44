import { StrictMode, useLayoutEffect, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./shell/AppRoot";
import { useNav } from "./shell/navigation";
import { markWindowKind } from "./shell/router";
import { shellInternals } from "./shell/internals";
import { getRepo } from "./data/repo";
import {
  collectViews,
  connectAll,
  eagerEntries,
  loadAll,
  preloadView,
  preloadViews,
  viewComponents,
} from "./shell/subsystem";
import { SUBSYSTEMS, subsystemsFor } from "./subsystems";
import { installUndoShortcut } from "./ui/toasts";
import "./styles.css";
import "./shell/firstFrame.css";

const LOAD_WAIT_MS = 400;
const FRAME_WAIT_MS = 250;
const COMPOSITED_FRAME_WAIT_MS = 1000;
const delay = (ms: number) => new Promise<void>((waited) => setTimeout(waited, ms));

const kind = markWindowKind();
// The window's first frame: the rail of firstFrame.css, drawn before this script ran.
const firstFrame = new Promise<void>((drawn) =>
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      if (kind === "main") performance.mark("nysk:first-frame");
      drawn();
    }),
  ),
);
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
  // Without compositing, a page paints its frames on the thread that runs its scripts. The main
  // window then imports the rest of its code once its first frame is drawn: parsed first, that code
  // would hold the frame back. A window that draws no frame (minimised at start) waits no longer
  // than FRAME_WAIT_MS. Composited, the frame is drawn while the code is parsed.
  const composited = kind === "main" && !!shellInternals()?.composited;
  const drawn =
    kind === "main" && !composited ? Promise.race([firstFrame, delay(FRAME_WAIT_MS)]) : Promise.resolve();
  const records = drawn.then(() => subsystemsFor(kind));
  // The page shown first (a record at hand names it) is imported once the first frame is drawn or, in a
  // window that draws none yet, the records are in; the first render waits for it, so the first commit
  // draws it.
  const startPage =
    kind === "main" ? collectViews(eagerEntries(SUBSYSTEMS, kind)).pages[useNav.getState().view] : undefined;
  const [subsystems, Shell] = await Promise.all([
    records,
    kind === "main" ? drawn.then(() => import("./shell/desk/DesktopShell")).then((m) => m.DesktopShell) : undefined,
    startPage && Promise.race([firstFrame, records]).then(() => preloadView(startPage.component)),
  ]);
  connectAll(subsystems, kind);
  installUndoShortcut();
  // The main window's first render waits for the loads, a few round trips, and draws their data:
  // begun first, it would hold their answers back until its commit and then render again. A slow
  // load holds it back no longer than LOAD_WAIT_MS. The mini bar's small page renders at once.
  const loading = kind !== "focus" ? loadAll(subsystems, kind) : undefined;
  if (kind === "main") await Promise.race([loading, delay(LOAD_WAIT_MS)]);
  // Composited, it also waits for the first frame, which the compositor draws while the code is
  // parsed: committed before that frame was done, the render's own frame followed it, and the first
  // frame's callbacks often came after the commit. A software compositor's first frame is slow, so
  // a window that draws none waits up to COMPOSITED_FRAME_WAIT_MS; its stores are loaded meanwhile.
  if (composited) await Promise.race([firstFrame, delay(COMPOSITED_FRAME_WAIT_MS)]);
  // Once the loads have settled and the root has committed, the stores' data is drawn.
  if (kind === "main") void Promise.all([loading, firstCommit]).then(() => performance.mark("nysk:stores-loaded"));

  const views = collectViews(subsystems);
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
      // The other pages' code.
      if (kind === "main") preloadViews(viewComponents(views));
    }),
  );
}
