// Joins the assistant's stores to the page: the main window loads and flushes them, and the
// application root hands chat text over.
import { appPorts } from "../shell/appPorts";
import { STORE_LOADERS } from "../shell/storeLoaders";
import { flushChat, flushMemory, useChat, useMemory } from "./stores";

STORE_LOADERS.push(
  { name: "chat", windows: "main", load: () => useChat.getState().hydrate() },
  { name: "memory", windows: "main", load: () => useMemory.getState().hydrate() },
);

appPorts.setDraft = (text) => useChat.getState().setDraft(text);
appPorts.send = (text) => useChat.getState().send(text);
appPorts.newSession = () => useChat.getState().newSession();

void import("../data/flushStores").then((m) => {
  m.STORE_FLUSHES.chat = flushChat;
  m.STORE_FLUSHES.memory = flushMemory;
});
