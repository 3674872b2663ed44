// What is attached to one assistant message: its confirmation card, the receipts of its tool group.
import type { ChatMessage, ChatSession } from "../chat/types";
import "./cards.css";
import { useChat } from "../stores";
import { ToolBatchCard } from "./ToolBatchCard";
import type { BatchEntry } from "./batch";
import type { UndoOrigin } from "./undo";

export { ToolCard, ToolArgs, ToolArgumentValues } from "./ToolCard";
export { ToolBatchCard } from "./ToolBatchCard";
export * from "./labels";
export { iconOf, kindIcon } from "./icons";
export { runUndo, runUndoDetailed } from "./appUndo";

export interface TurnCardsProps {
  message: ChatMessage;
  session: ChatSession;
}

const toolOnly = (m: ChatMessage) => m.role === "assistant" && !!m.tool && !m.text && !m.draft && !m.ask && !m.brief;

/** The run of tool-only messages sharing a turn that `index` belongs to: [first, end). */
export function toolGroupAt(messages: readonly ChatMessage[], index: number): [number, number] {
  const m = messages[index];
  const same = (x: ChatMessage | undefined) => !!x && !x.absorbed && toolOnly(x) && x.tool!.turnId === m.tool!.turnId;
  let first = index;
  while (first > 0 && same(messages[first - 1])) first--;
  let end = index + 1;
  while (end < messages.length && same(messages[end])) end++;
  return [first, end];
}

export function originOf(session: ChatSession, m: ChatMessage): UndoOrigin {
  const priv = !!(m.private || m.tool?.private);
  return priv ? { private: true, sessionId: session.id, sessionTitle: session.title } : {};
}

export function TurnCards({ message, session }: TurnCardsProps) {
  const messages = session.messages.filter((m) => !m.absorbed);
  const index = messages.findIndex((m) => m.id === message.id);
  if (index < 0 || !message.tool) return null;
  const [first, end] = toolOnly(message) ? toolGroupAt(messages, index) : [index, index + 1];
  if (first !== index) return null;
  const group = messages.slice(first, end);
  const cards: BatchEntry[] = group.map((m) => ({ id: m.id, tool: m.tool! }));
  const laterUser = messages.slice(end).some((m) => m.role === "user");
  const chat = useChat.getState();
  return (
    <div className="turn-cards">
      <ToolBatchCard
        cards={cards}
        laterUser={laterUser}
        onToggle={(id, open) => chat.setToolOpen(id, open)}
        onUndone={(id, result) => chat.markToolUndone(id, result)}
        origin={originOf(session, message)}
      />
    </div>
  );
}
