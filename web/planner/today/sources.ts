// The stores the today workspace reads, in one place: the pane and search target move to the
// navigation store with the shell; only this file changes then.
import { useNav } from "../../shell/navigation";
import { useApp } from "../../data/prefs";
import type { Pane } from "./layout";

export interface SearchTarget {
  kind: string;
  id: string;
  day?: string;
  messageId?: string;
}

export function usePane(): [Pane, (pane: Pane) => void] {
  const pane = useNav((s) => s.pane);
  const setPane = useNav((s) => s.setPane);
  return [pane, setPane];
}

export function useSearchTarget(): SearchTarget | null {
  return useNav((s) => s.searchTarget as SearchTarget | null);
}

/** Clears the search target if it is still the given one. */
export function clearSearchTarget(target: SearchTarget): void {
  if (useNav.getState().searchTarget === target) useNav.getState().setSearchTarget(null);
}

export function useWeekStart(): number {
  return useApp((s) => s.weekStart);
}

export function useListTags(): { listTags: string[]; prefsHydrated: boolean } {
  const listTags = useApp((s) => s.listTags);
  const prefsHydrated = useApp((s) => s.prefsHydrated);
  return { listTags, prefsHydrated };
}

export function saveListTags(listTags: string[]): void {
  useApp.getState().setPrefs({ listTags });
}
