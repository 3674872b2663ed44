// The planner's records for the application root: the schedule (both windows; the main window
// answers the mini bar's new items and their undo) and goals and habits (main window). The views
// are imported when first shown, so that the mini bar's page does not load them.
import { createElement } from "react";
import { storeFlush } from "../data/flushStores";
import { getRepo, writeQueue } from "../data/repo";
import { createUndoCreateFromMini } from "../shell/mini/undoCreate";
import { MINI_ADD_FAILED } from "../shell/miniHandover";
import { lazyView, type Subsystem } from "../shell/subsystem";
import { resolveWindowKind } from "../shell/windows";
import { useToasts } from "../ui/toasts";
import { flushGoals, useGoals } from "./goalsStore";
import { setPlannerPorts } from "./ports";
import type { Draft, ItemSource } from "./records";
import { flushSchedule, useSchedule } from "./scheduleStore";

const TodayWorkspace = lazyView(async () => (await import("./today/TodayWorkspace")).TodayWorkspace);
const GoalsView = lazyView(async () => (await import("./goals/GoalsViews")).GoalsView);
const HabitsView = lazyView(async () => (await import("./goals/GoalsViews")).HabitsView);

/** The rail's search button. */
const RailSearchButton = lazyView(async () => {
  const { SearchButton } = await import("./search/GlobalSearch");
  return () => createElement(SearchButton, { className: "rbtn" });
});

const DRAFT_KINDS: ReadonlySet<unknown> = new Set(["event", "todo"]);

/** The mini bar's new item, added by the main window's schedule store; answers its id. */
export function addDraftFromMini(draft: unknown, source: unknown): string {
  const s = useSchedule.getState();
  const d = draft as Partial<Draft> | null;
  const usable =
    !!d && typeof d === "object" && typeof d.title === "string" && d.title.trim() !== "" && DRAFT_KINDS.has(d.kind);
  if (!s.hydrated || !usable) throw new Error(MINI_ADD_FAILED);
  const src = source && typeof source === "object" ? (source as ItemSource) : undefined;
  const id = s.addDraft(d as Draft, src);
  if (typeof id !== "string" || !id) throw new Error(MINI_ADD_FAILED);
  return id;
}

export const scheduleSubsystem: Subsystem = {
  name: "schedule",
  windows: ["main", "mini", "focus"],
  connect() {
    setPlannerPorts({
      getRepo,
      writeQueue,
      pushToast: (input) => useToasts.getState().push(input),
      dismissToasts: ({ scope, key }) => {
        const toasts = useToasts.getState();
        if (scope !== undefined) toasts.dismissScope(scope);
        if (key !== undefined) toasts.dismissKey(key);
      },
      windowKind: () => resolveWindowKind(location.hash),
    });
  },
  load: () => useSchedule.getState().hydrate(),
  flush: [storeFlush("schedule", flushSchedule)],
  wire: ({ platform }) => {
    const undoCreate = createUndoCreateFromMini(() => useSchedule.getState());
    const offAdd = platform.onAddDraftFromMini(addDraftFromMini);
    const offUndo = platform.onUndoCreateFromMini(undoCreate);
    return () => {
      offUndo();
      offAdd();
    };
  },
  views: { pages: { today: { component: TodayWorkspace, workspace: true } } },
};

export const goalsSubsystem: Subsystem = {
  name: "goals",
  windows: ["main"],
  load: () => useGoals.getState().hydrate(),
  flush: [storeFlush("goals", flushGoals)],
  views: {
    pages: { goals: { component: GoalsView, workspace: true }, habits: { component: HabitsView, workspace: true } },
    searchButton: RailSearchButton,
  },
};
