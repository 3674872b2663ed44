// The assistant's record for the application root: the chat sessions and memory facts (main
// window), their flushes, the reminder engine's brief cards, and the main window's hand-over of
// text from the mini bar and Ctrl+N.
import { useAccount } from "../data/cloud/useAccount";
import { storeFlush } from "../data/flushStores";
import { wireNewChatKey, wireSayFromMini } from "../shell/AppRoot";
import { setReminderPorts } from "../planner/reminders/ports";
import { useNav } from "../shell/navigation";
import type { Subsystem } from "../shell/subsystem";
import { useLocalAi } from "./localAi";
import { createElement, type ComponentProps } from "react";
import { ChatPanel, ChatSessionList } from "./pane";
import { TurnCards } from "./cards";
import { flushChat, flushMemory, useChat, useMemory } from "./stores";

export const assistantSubsystem: Subsystem = {
  name: "assistant",
  windows: ["main"],
  connect() {
    setReminderPorts({ pushBrief: (kind, time) => useChat.getState().pushBrief(kind, time) });
  },
  load: () => Promise.all([useChat.getState().hydrate(), useMemory.getState().hydrate()]),
  flush: [storeFlush("chat", flushChat), storeFlush("memory", flushMemory)],
  views: {
    chatPane: (p: ComponentProps<typeof ChatPanel>) => createElement(ChatPanel, { ...p, cards: TurnCards }),
    sessionList: ChatSessionList,
  },
  wire({ platform, gateVisible }) {
    const offSay = wireSayFromMini(platform, gateVisible, {
      routing: () => {
        const a = useAccount.getState();
        return { cloudEnabled: a.enabled, authed: a.authed, localReady: useLocalAi.getState().ready };
      },
      setDraft: (text) => useChat.getState().setDraft(text),
      send: (text) => useChat.getState().send(text),
      setView: (view) => useNav.getState().setView(view),
    });
    const offKey = wireNewChatKey(
      () => useChat.getState().newSession(),
      (view) => useNav.getState().setView(view),
    );
    return () => {
      offKey();
      offSay();
    };
  },
};
