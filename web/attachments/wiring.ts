// Joins the attachment store and the orphan collector to the page's other stores.
import { getRepo, writeQueue } from "../data/repo";
import { useSchedule } from "../planner/scheduleStore";
import { START_STEPS, STORE_LOADERS } from "../shell/storeLoaders";
import { useToasts } from "../ui/toasts";
import { undoHistory } from "../ui/undoHistory";
import { startOrphanCollector } from "./orphans";
import { configureAttachmentPorts } from "./ports";
import { useAttachments } from "./store";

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

STORE_LOADERS.push({ name: "attachments", windows: "main", load: () => useAttachments.getState().hydrate() });
START_STEPS.push({ name: "orphan collector", windows: "main", run: () => startOrphanCollector() });
