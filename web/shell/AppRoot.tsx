// Root of the main window and the mini bar: loads the subsystems' stores, starts the main
// window's background work and wires the native events to the stores, all from one list.
import { Suspense, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Toaster } from "../ui/Toaster";
import { UpdateBanner } from "../updates/UpdateBanner";
import { useEntryGate, useGateInput } from "./entryGate";
import { chatSendMode, sayRouting, type GateInput } from "./gate";
import { useNav } from "./navigation";
import { platform } from "./platform";
import type { Platform } from "./platformTypes";
import { collectViews, loadAll, startAll, wireAll, type RootKind, type ShellViews, type Subsystem } from "./subsystem";
import type { AppView } from "./views";

export type { RootKind };

/** What the mini bar's text needs from the chat store and the account. */
export interface ChatHandOver {
  routing(): { cloudEnabled: boolean; authed: boolean; localReady: boolean };
  setDraft(text: string): void;
  send(text: string): unknown;
  setView(view: AppView): void;
}

/** Text from the mini bar: into the composer as a draft, or sent, by the entry gate and the sign-in state. */
export function wireSayFromMini(p: Platform, gateVisible: () => boolean, chat: ChatHandOver): () => void {
  return p.onSayFromMini((raw) => {
    const text = raw.trim();
    if (!text) return;
    const r = chat.routing();
    const mode = chatSendMode(r.cloudEnabled, r.authed, r.localReady);
    chat.setView("today");
    if (sayRouting(gateVisible(), mode) === "draft") chat.setDraft(text);
    else void chat.send(text);
  });
}

/** Ctrl+N: a new chat session on the today view. */
export function wireNewChatKey(newSession: () => unknown, setView: (view: AppView) => void): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (!e.ctrlKey || (e.key !== "n" && e.key !== "N")) return;
    e.preventDefault();
    void newSession();
    setView("today");
  };
  window.addEventListener("keydown", onKey);
  return () => window.removeEventListener("keydown", onKey);
}

/** Keeps the navigation store's offline flag opposite to the browser's online flag. */
export function followOnline(
  setOffline: (offline: boolean) => void = (o) => useNav.getState().setOffline(o),
): () => void {
  const update = () => setOffline(!navigator.onLine);
  update();
  window.addEventListener("online", update);
  window.addEventListener("offline", update);
  return () => {
    window.removeEventListener("online", update);
    window.removeEventListener("offline", update);
  };
}

export interface AppRootProps {
  kind: RootKind;
  subsystems: readonly Subsystem[];
  adapter?: Platform;
  /** The entry gate's input (a hook, called on every render). */
  useGate?: () => GateInput;
  markEntered?: () => void;
  /** The main window's frame while the gate is down (the application shell). */
  Shell?: (props: { gateVisible: boolean; views: ShellViews }) => ReactNode;
  /** The stores' loading when the page started it before the first render (else the root starts it). */
  loading?: Promise<void>;
}

/** Until the application shell is built: the current view's page, under the update banner. */
function PlaceholderShell({ views }: { views: ShellViews }) {
  const view = useNav((s) => s.view);
  const Page = views.pages[view]?.component;
  return (
    <>
      <div className="desk" data-testid="main-root" style={{ display: "flex", flexDirection: "column", height: "100vh" }}>
        <UpdateBanner />
        {Page ? (
          <div className="view-area" data-view={view} style={{ flex: 1, minHeight: 0 }}>
            <Page />
          </div>
        ) : null}
      </div>
      <Toaster />
    </>
  );
}

export function AppRoot({
  kind,
  subsystems,
  adapter = platform,
  useGate = useGateInput,
  markEntered,
  Shell,
  loading,
}: AppRootProps) {
  const [, setLoaded] = useState(false);
  const views = useMemo(() => collectViews(subsystems), [subsystems]);
  const gate = useEntryGate(useGate(), markEntered);
  const gateRef = useRef(gate.visible);
  gateRef.current = gate.visible;

  useEffect(() => {
    let alive = true;
    const stops: Array<() => void> = [];
    void (async () => {
      await (loading ?? loadAll(subsystems, kind));
      if (!alive) return;
      setLoaded(true);
      await startAll(subsystems, kind, stops, () => alive);
    })();
    return () => {
      alive = false;
      stops.forEach((stop) => stop());
    };
  }, [kind, subsystems, loading]);

  useEffect(
    () =>
      kind === "main" ? wireAll(subsystems, { platform: adapter, gateVisible: () => gateRef.current }) : undefined,
    [kind, adapter, subsystems],
  );
  useEffect(() => followOnline(), []);
  // One element across the root's renders, so the bar is not rendered again when the loads settle.
  // That render can come within the event of a letter typed at that moment, before the bar has seen it:
  // its controlled line then goes back to its state and the letter is lost.
  const miniBar = useMemo(() => {
    const MiniBar = views.miniBar;
    return MiniBar ? <MiniBar /> : <div className="mini-root" data-testid="mini-root" />;
  }, [views]);

  if (kind === "mini") return miniBar;
  if (gate.visible && views.signIn) {
    const SignIn = views.signIn;
    return (
      <>
        <Suspense fallback={null}>
          <SignIn forced={gate.forced} />
        </Suspense>
        <Toaster />
      </>
    );
  }
  return Shell ? <Shell gateVisible={gate.visible} views={views} /> : <PlaceholderShell views={views} />;
}
