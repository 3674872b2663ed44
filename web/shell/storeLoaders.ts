// What the application root loads and starts, in order. Each store adds its entry when it
// lands; the lists may be empty.
import type { WindowKind } from "./windows";

export interface StoreLoader {
  name: string;
  /** "main" loads only in the main window; "both" in the main window and the mini bar. */
  windows: "both" | "main";
  load: () => Promise<unknown>;
}

/** Started after every load has settled; may return a stop function. */
export interface StartStep {
  name: string;
  windows: "both" | "main";
  run: () => unknown;
}

// preferences, schedule, sign-in methods; then (main) chats, memory, goals, focus
export const STORE_LOADERS: StoreLoader[] = [];

// reminder engine, orphan collector (main); account refresh (both); sync wiring (main)
export const START_STEPS: StartStep[] = [];

export function forWindow<T extends { windows: "both" | "main" }>(list: T[], kind: WindowKind): T[] {
  return list.filter((e) => e.windows === "both" || kind === "main");
}
