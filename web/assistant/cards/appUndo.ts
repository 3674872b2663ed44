// The undo executor over the application's stores.
import { useSchedule } from "../../planner/scheduleStore";
import { useGoals } from "../../planner/goalsStore";
import { useToasts } from "../../ui/toasts";
import { eventSnapshots } from "../memory/snapshots";
import { useChat, useMemory } from "../stores";
import { createUndoExecutor } from "./undo";

export const appUndo = createUndoExecutor({
  schedule: () => useSchedule.getState(),
  goals: () => useGoals.getState(),
  memory: () => useMemory.getState(),
  snapshots: eventSnapshots,
  toast: (input) => useToasts.getState().push(input),
  conversations: () => {
    const chat = useChat.getState();
    return {
      has: (id) => {
        const s = chat.sessions.find((x) => x.id === id);
        return !s ? "missing" : s.deletedAt ? "deleted" : "live";
      },
      remove: (id) => chat.deleteSession(id, { silent: true }),
      restore: (id) => chat.restoreSession(id, { activate: false }),
      patch: (id, patch) => {
        if (patch.title !== undefined) chat.renameSession(id, patch.title);
        if (patch.archived !== undefined) chat.archiveSession(id, patch.archived);
        return true;
      },
    };
  },
});

export const runUndoDetailed = appUndo.runUndoDetailed;
export const runUndo = appUndo.runUndo;
