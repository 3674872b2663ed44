// The attachment store's record for the application root: its ports to the page's other stores,
// its load and flush, and the orphan collector (main window only).
import { storeFlush } from "../data/flushStores";
import { getRepo, writeQueue } from "../data/repo";
import { useSchedule } from "../planner/scheduleStore";
import type { Subsystem } from "../shell/subsystem";
import { useToasts } from "../ui/toasts";
import { undoHistory } from "../ui/undoHistory";
import { startOrphanCollector } from "./orphans";
import { configureAttachmentPorts } from "./ports";
import { flushAttachments, useAttachments } from "./store";

function connectAttachments(): void {
  configureAttachmentPorts({
    kv: {
      get: async (key) => (await getRepo()).get(key),
      set: async (key, value) => (await getRepo()).set(key, value),
    },
    writeQueue,
    schedule: {
      snapshot: () => {
        const s = useSchedule.getState();
        return { loaded: s.hydrated, events: s.events, todos: s.todos, trash: s.trash };
      },
      subscribe: (listener) => useSchedule.subscribe(listener),
      appendActivity: (owner, text, at) => {
        const s = useSchedule.getState();
        if (owner.kind === "event") {
          const e = s.events.find((x) => x.id === owner.id);
          if (e) s.updateEvent(e.id, { activity: [...(e.activity ?? []), { at, text }] });
        } else {
          const t = s.todos.find((x) => x.id === owner.id);
          if (t) s.updateTodo(t.id, { activity: [...(t.activity ?? []), { at, text }] });
        }
      },
      reapOrphanSlots: () => void useSchedule.getState().reapOrphanSlots(),
    },
    toasts: {
      push: (input) => void useToasts.getState().push(input),
      showing: () => useToasts.getState().toasts.length > 0,
    },
    undo: {
      pending: () => !!undoHistory.latestUndoable(undoHistory.lastInteraction()),
      heldOwners: () => new Set<string>(),
    },
  });
}

export const attachmentsSubsystem: Subsystem = {
  name: "attachments",
  windows: ["main"],
  connect: connectAttachments,
  load: () => useAttachments.getState().hydrate(),
  flush: [storeFlush("attachments", flushAttachments)],
  start: () => startOrphanCollector(),
};
