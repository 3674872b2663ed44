// Fresh chat stores over an in-memory repository, for tests.
import { MemoryRepo } from "../../data/memoryRepo";
import { writeQueue as serialQueue } from "../../data/repo";
import type { ToastInput } from "../../ui/toasts";
import { createChatStore, type ChatDeps } from "./chatStore";

export function chatKit(over: Partial<ChatDeps> = {}, repo = new MemoryRepo()) {
  const toasts: ToastInput[] = [];
  const prefs = { thinkingEnabled: false, privacyMode: false };
  const store = createChatStore({
    getRepo: async () => repo,
    writeQueue: serialQueue,
    toast: (t) => toasts.push(t),
    prefs: () => prefs,
    ...over,
  });
  return { store, repo, toasts, prefs };
}
