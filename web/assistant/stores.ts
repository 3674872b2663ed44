// The assistant's default store instances of the main window.
import { useApp } from "../data/prefs";
import { useSchedule } from "../planner/scheduleStore";
import { useToasts } from "../ui/toasts";
import { createChatStore, type ChatDeps } from "./chat/chatStore";
import { useMemory } from "./memory/memoryStore";
import { appStoreDeps } from "./storeDeps";

export { useMemory };

/** The chat store's dependencies; the turn runner adds its own entries when it is wired. */
export const chatDeps: ChatDeps = {
  ...appStoreDeps,
  toast: (input) => useToasts.getState().push(input),
  prefs: () => useApp.getState(),
  addMemory: (text) => useMemory.getState().add(text),
  removeMemory: (id) => useMemory.getState().remove(id),
  addDraft: (draft) => useSchedule.getState().addDraft(draft as Parameters<ReturnType<typeof useSchedule.getState>["addDraft"]>[0]),
};

export const useChat = createChatStore(chatDeps);
export const flushChat = () => useChat.getState().flushChat();
export const flushMemory = () => useMemory.getState().flushMemory();
