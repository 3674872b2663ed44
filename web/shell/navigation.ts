// Where the main window is: the current view, the today pane, the search target a view is to
// show, the settings section to focus, whether the chat's session list is open, the last model
// route, and whether the browser is online. Page state only: none of it is in the preferences
// document (the pane is kept per device in local storage).
import { create } from "zustand";
import { readLocal, writeLocal } from "../data/localKeys";
import { portSlot } from "../data/portSlot";
import type { AppView } from "./views";

export type Pane = "list" | "line" | "cal";
export const PANE_KEY = "nysk:pane";

export interface SearchTarget {
  kind: string;
  id: string;
  day?: string;
  messageId?: string;
}

export interface RouteNote {
  reason: string;
  kind: string;
}

export interface NavState {
  view: AppView;
  pane: Pane;
  searchTarget: SearchTarget | null;
  settingsFocus: "sync" | null;
  sessionListOpen: boolean;
  lastRoute: RouteNote | null;
  offline: boolean;

  setView(view: AppView): void;
  setPane(pane: Pane): void;
  setSearchTarget(target: SearchTarget | null): void;
  setSettingsFocus(value: "sync" | null): void;
  toggleSessionList(): void;
  setSessionListOpen(open: boolean): void;
  setLastRoute(route: RouteNote | null): void;
  noteRoute(route: RouteNote | null, turnId?: string): void;
  setOffline(offline: boolean): void;
}

export interface NavPorts {
  readLocal(key: string): string | null;
  writeLocal(key: string, value: string): void;
  /** Telemetry: a view switch starts a latency sample. */
  startLatency(kind: "view", name: string): void;
  online(): boolean;
}

function defaultPorts(): NavPorts {
  return {
    readLocal,
    writeLocal,
    startLatency: () => {},
    online: () => typeof navigator === "undefined" || navigator.onLine !== false,
  };
}

export const navPorts = portSlot<NavPorts>(defaultPorts);

function readPane(p: NavPorts): Pane {
  const v = p.readLocal(PANE_KEY);
  return v === "list" || v === "line" || v === "cal" ? v : "line";
}

export function createNavStore(ports: () => NavPorts = navPorts.get) {
  return create<NavState>()((set, get) => ({
    view: "today",
    pane: readPane(ports()),
    searchTarget: null,
    settingsFocus: null,
    sessionListOpen: true,
    lastRoute: null,
    offline: !ports().online(),

    setView(view) {
      set({ view });
      ports().startLatency("view", view);
    },
    setPane(pane) {
      set({ pane });
      ports().writeLocal(PANE_KEY, pane);
    },
    setSearchTarget: (target) => set({ searchTarget: target }),
    setSettingsFocus: (value) => set({ settingsFocus: value }),
    toggleSessionList: () => set({ sessionListOpen: !get().sessionListOpen }),
    setSessionListOpen: (open) => set({ sessionListOpen: open }),
    setLastRoute: (route) => set({ lastRoute: route }),
    noteRoute: (route) => set({ lastRoute: route }),
    setOffline: (offline) => set({ offline }),
  }));
}

export type NavStore = ReturnType<typeof createNavStore>;

export const useNav: NavStore = createNavStore();
