// Root of the main window and the mini bar: loads the stores, starts the main window's
// background work and wires the native events to the stores.
import { useEffect, useRef, useState } from "react";
import { Toaster } from "../ui/Toaster";
import { UpdateBanner } from "../updates/UpdateBanner";
import { appPorts, appViews } from "./appPorts";
import { fallbackGateInput, useEntryGate } from "./entryGate";
import { chatSendMode, sayRouting } from "./gate";
import { MINI_ADD_FAILED } from "./miniHandover";
import { platform } from "./platform";
import type { Platform } from "./platformTypes";
import { forWindow, MAIN_WIRING, START_STEPS, STORE_LOADERS } from "./storeLoaders";

export type RootKind = "main" | "mini";

/** Loads every store of the window at once; a failed load does not stop the others. */
export async function loadStores(kind: RootKind): Promise<void> {
  const results = await Promise.allSettled(forWindow(STORE_LOADERS, kind).map((l) => l.load()));
  results.forEach((r, i) => {
    if (r.status === "rejected") console.error("[store] load failed:", forWindow(STORE_LOADERS, kind)[i].name, r.reason);
  });
}

/** Runs the start steps in order, each awaited; collects their stop functions. */
export async function runStartSteps(kind: RootKind, stops: Array<() => void>, alive: () => boolean): Promise<void> {
  for (const step of forWindow(START_STEPS, kind)) {
    if (!alive()) return;
    try {
      const stop = await step.run();
      if (typeof stop === "function") {
        if (alive()) stops.push(stop as () => void);
        else (stop as () => void)();
      }
    } catch (err) {
      console.error("[start] step failed:", step.name, err);
    }
  }
}

/** The main window's listeners of native and cross-window events; returns their removal. */
export function wireMainWindow(p: Platform, gateVisible: () => boolean): () => void {
  const offs: Array<() => void> = [];
  offs.push(
    p.onSayFromMini((raw) => {
      const text = raw.trim();
      if (!text) return;
      const r = appPorts.chatRouting?.() ?? { cloudEnabled: false, authed: false, localReady: false };
      const mode = chatSendMode(r.cloudEnabled, r.authed, r.localReady);
      appPorts.setView?.("today");
      if (sayRouting(gateVisible(), mode) === "draft") appPorts.setDraft?.(text);
      else void appPorts.send?.(text);
    }),
    p.onAddDraftFromMini((draft, source) => {
      if (!appPorts.addDraft) throw new Error(MINI_ADD_FAILED);
      return appPorts.addDraft(draft, source);
    }),
    p.onUndoCreateFromMini((kind, id, opts) => appPorts.undoCreateFromMini?.(kind, id, opts)),
    p.onOpenSettings(() => appPorts.setView?.("settings")),
    p.onQuitRequested(() => void appPorts.stopFocus?.()),
  );
  for (const wire of MAIN_WIRING) {
    try {
      const off = wire();
      if (typeof off === "function") offs.push(off as () => void);
    } catch (err) {
      console.error("[start] wiring failed", err);
    }
  }
  const onKey = (e: KeyboardEvent) => {
    if (!e.ctrlKey || (e.key !== "n" && e.key !== "N")) return;
    e.preventDefault();
    void appPorts.newSession?.();
    appPorts.setView?.("today");
  };
  window.addEventListener("keydown", onKey);
  offs.push(() => window.removeEventListener("keydown", onKey));
  return () => offs.forEach((off) => off());
}

/** Keeps the app store's offline flag opposite to the browser's online flag. */
export function followOnline(): () => void {
  const update = () => appPorts.setOffline?.(!navigator.onLine);
  update();
  window.addEventListener("online", update);
  window.addEventListener("offline", update);
  return () => {
    window.removeEventListener("online", update);
    window.removeEventListener("offline", update);
  };
}

function useGateInputOrFallback(loaded: boolean) {
  const useInput = appPorts.useGateInput;
  const fallback = fallbackGateInput(loaded);
  return useInput ? useInput() : fallback;
}

export function AppRoot({ kind, adapter = platform }: { kind: RootKind; adapter?: Platform }) {
  const [loaded, setLoaded] = useState(false);
  const gate = useEntryGate(useGateInputOrFallback(loaded));
  const gateRef = useRef(gate.visible);
  gateRef.current = gate.visible;

  useEffect(() => {
    let alive = true;
    const stops: Array<() => void> = [];
    void (async () => {
      await loadStores(kind);
      if (!alive) return;
      setLoaded(true);
      await runStartSteps(kind, stops, () => alive);
    })();
    return () => {
      alive = false;
      stops.forEach((stop) => stop());
    };
  }, [kind]);

  useEffect(() => (kind === "main" ? wireMainWindow(adapter, () => gateRef.current) : undefined), [kind, adapter]);
  useEffect(() => followOnline(), []);

  if (kind === "mini") {
    const MiniBar = appViews.MiniBar;
    return MiniBar ? <MiniBar /> : <div className="mini-root" data-testid="mini-root" />;
  }
  if (gate.visible && appViews.SignIn) {
    const SignIn = appViews.SignIn;
    return (
      <>
        <SignIn forced={gate.forced} />
        <Toaster />
      </>
    );
  }
  const Shell = appViews.DesktopShell;
  return Shell ? (
    <Shell gateVisible={gate.visible} />
  ) : (
    <>
      <div className="desk" data-testid="main-root">
        <UpdateBanner />
      </div>
      <Toaster />
    </>
  );
}
