// The stores global search reads and the ones opening a hit changes.
import { useNav } from "../../shell/navigation";
import { useMemo } from "react";
import { faded, type MemoryFact } from "../../assistant/memory/facts";
import { useChat, useMemory } from "../../assistant/stores";
import { useAttachments } from "../../attachments/store";
import { useGoals } from "../goalsStore";
import { useSchedule } from "../scheduleStore";
import type { SearchNav } from "./navigation";
import type { SearchFact, SearchSources } from "./search";

const factsCache = new WeakMap<readonly MemoryFact[], SearchFact[]>();

function searchFacts(facts: readonly MemoryFact[]): SearchFact[] {
  let out = factsCache.get(facts);
  if (!out) factsCache.set(facts, (out = facts.map((f) => ({ id: f.id, text: f.text, faded: (now: number) => faded(f, now) }))));
  return out;
}

/** The seven sources of the index from the stores; a new object only when one of them changed. */
export function useSearchSources(): SearchSources {
  const todos = useSchedule((s) => s.todos);
  const events = useSchedule((s) => s.events);
  const sessions = useChat((s) => s.sessions);
  const goals = useGoals((s) => s.goals);
  const habits = useGoals((s) => s.habits);
  const facts = useMemory((s) => s.facts);
  const attachments = useAttachments((s) => s.items);
  return useMemo(
    () => ({ todos, events, sessions, goals, habits, facts: searchFacts(facts), attachments }),
    [todos, events, sessions, goals, habits, facts, attachments],
  );
}

/** Opening a hit through the app, schedule and chat stores. */
export const searchNav: SearchNav = {
  setView: (view) => useNav.getState().setView(view),
  setPane: (pane) => useNav.getState().setPane(pane),
  setAnchor: (day) => useSchedule.getState().setAnchor(day),
  setActiveSession: (id) => useChat.getState().setActive(id),
  clearSettingsFocus: () => useNav.getState().setSettingsFocus(null),
  searchTarget: () => useNav.getState().searchTarget,
  setSearchTarget: (target) => useNav.getState().setSearchTarget(target),
};
