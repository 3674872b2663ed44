// The stores' entry points that the application root and the browser adapter call.
// Each store sets its entries here when it lands; an unset entry means the feature is
// not built into this page yet.
import type { ComponentType } from "react";
import type { GateInput } from "./gate";
import type { UndoCreateOptions } from "./platformTypes";

export type AppView = "today" | "reminders" | "focus" | "goals" | "habits" | "settings";

export interface AppPorts {
  /** Schedule store: adds an item from a draft, returns its id. */
  addDraft?: (draft: unknown, source: unknown) => unknown;
  /** Mini bar: removes an item it created (or the item that replaced it). */
  undoCreateFromMini?: (kind: string, id: string, opts: UndoCreateOptions) => void;
  /** App store. */
  setView?: (view: AppView) => void;
  setOffline?: (offline: boolean) => void;
  /** Chat store. */
  setDraft?: (text: string) => void;
  send?: (text: string) => unknown;
  newSession?: () => unknown;
  /** Account store and local-model readiness, for routing text from the mini bar. */
  chatRouting?: () => { cloudEnabled: boolean; authed: boolean; localReady: boolean };
  /** Focus store. */
  stopFocus?: () => unknown;
  /** Telemetry. */
  track?: (name: string, props?: Record<string, unknown>) => void;
  /** Preferences and account stores as one gate input (a hook, called on every render). */
  useGateInput?: () => GateInput;
  /** Preferences store: the user has been let in once. */
  markEntered?: () => void;
}

export interface AppViews {
  DesktopShell?: ComponentType<{ gateVisible: boolean }>;
  SignIn?: ComponentType<{ forced: boolean }>;
  MiniBar?: ComponentType;
  FocusMiniRoot?: ComponentType;
}

export const appPorts: AppPorts = {};
export const appViews: AppViews = {};
