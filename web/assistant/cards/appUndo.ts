// The undo executor over the application's stores.
import { useSchedule } from "../../planner/scheduleStore";
import { useGoals } from "../../planner/goalsStore";
import { useApp } from "../../data/prefs";
import { useReminders } from "../../planner/reminders/store";
import { useFocus } from "../../focus/focusStore";
import { deleteTag, renameTag, tagItems, type TagItem } from "../../planner/today/tags";
import { useToasts } from "../../ui/toasts";
import { eventSnapshots } from "../memory/snapshots";
import { useChat, useMemory } from "../stores";
import { undoHistory } from "../../ui/undoHistory";
import type { ReceiptCard } from "../tools/results";
import { headline } from "./labels";
import { createUndoExecutor, originOf } from "./undo";

export { originOf };

export const appUndo = createUndoExecutor({
  schedule: () => useSchedule.getState(),
  goals: () => useGoals.getState(),
  memory: () => useMemory.getState(),
  snapshots: eventSnapshots,
  prefs: () => useApp.getState() as unknown as Record<string, unknown> & { setPrefs(patch: Record<string, unknown>): void },
  care: () => useReminders.getState(),
  focus: () => useFocus.getState(),
  tags: {
    remove: (name) => deleteTag(name),
    rename: (from, to) => renameTag(from, to),
    restore: (name, owners) => tagItems(name, owners as TagItem[]),
  },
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



/** Enters an undoable receipt into the undo history, so that the undo shortcut can take it back. */
export function enterReceipt(sessionId: string, messageId: string, display: ReceiptCard): void {
  const undo = display.undo;
  if (!undo || display.undoable === false) return;
  const session = useChat.getState().sessions.find((s) => s.id === sessionId);
  const message = session?.messages.find((m) => m.id === messageId);
  const origin = session && message ? originOf(session, message) : {};
  undoHistory.pushUndo(headline(display) + (display.title ? "「" + display.title + "」" : ""), () => {
    const current = useChat.getState().sessions.find((s) => s.id === sessionId)?.messages.find((m) => m.id === messageId);
    if (current?.tool?.undone) return false;
    const result = runUndoDetailed(undo, origin);
    if (result !== false) useChat.getState().markToolUndone(messageId, result);
    return result !== false;
  }, { key: "receipt:" + messageId });
}
