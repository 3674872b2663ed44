// What is attached to one assistant message: the process block of its round, the round's receipts,
// its confirmation card, its brief card.
import { useMemo } from "react";
import type { ChatMessage, ChatSession } from "../chat/types";
import { useChat } from "../stores";
import "./cards.css";
import { ToolBatchCard } from "./ToolBatchCard";
import { ToolCard } from "./ToolCard";
import { DraftConfirmCard } from "./DraftConfirmCard";
import { BriefCard } from "./BriefCard";
import { ProcessLog } from "./ProcessLog";
import { buildProcess } from "./process";
import { originOf } from "./appUndo";

export { ToolCard, ToolArgs, ToolArgumentValues } from "./ToolCard";
export { ToolBatchCard } from "./ToolBatchCard";
export { DraftConfirmCard } from "./DraftConfirmCard";
export { ProcessLog } from "./ProcessLog";
export * from "./labels";
export { iconOf, kindIcon } from "./icons";
export { runUndo, runUndoDetailed, originOf } from "./appUndo";

export interface TurnCardsProps {
  message: ChatMessage;
  session: ChatSession;
}

const toolOnly = (m: ChatMessage) => !!m.tool && !m.text && !m.draft && !m.ask && !m.brief;

/** The user message before `id`, for "重新说一次". */
function askedBy(session: ChatSession, id: string): ChatMessage | undefined {
  const at = session.messages.findIndex((m) => m.id === id);
  return session.messages.slice(0, at).filter((m) => m.role === "user").pop();
}

export function TurnCards({ message, session }: TurnCardsProps) {
  const busy = useChat((s) => s.busyIds.includes(session.id));
  const items = useMemo(() => buildProcess(session, busy), [session, busy]);
  const chat = useChat.getState();
  const origin = originOf(session, message);
  const at = session.messages.findIndex((m) => m.id === message.id);
  const laterUser = session.messages.slice(at + 1).some((m) => m.role === "user");
  const mine = items.filter((x) => x.kind !== "msg" && x.anchor === message.id);
  const standaloneTool = message.tool && !toolOnly(message) ? message.tool : undefined;
  if (mine.length === 0 && !message.draft && !standaloneTool && !message.brief) return null;
  return (
    <div className="turn-cards">
      {mine.map((x) =>
        x.kind === "process" ? (
          <ProcessLog key={x.id} item={x} />
        ) : x.kind === "tools" ? (
          <ToolBatchCard
            key={"tools:" + x.anchor}
            cards={x.ms.map((m) => ({ id: m.id, tool: m.tool! }))}
            laterUser={laterUser}
            judged
            onToggle={(id, open) => chat.setToolOpen(id, open)}
            onUndone={(id, result) => chat.markToolUndone(id, result)}
            origin={origin}
          />
        ) : null,
      )}
      {standaloneTool ? (
        <ToolCard
          data={standaloneTool}
          open={standaloneTool.open}
          onToggle={(open) => chat.setToolOpen(message.id, open)}
          onUndone={(result) => chat.markToolUndone(message.id, result)}
          origin={origin}
        />
      ) : null}
      {message.draft && message.draftState ? (
        <DraftConfirmCard
          draft={message.draft}
          state={message.draftState}
          onConfirm={(final) => chat.decideDraft(message.id, true, final)}
          onCancel={() => chat.decideDraft(message.id, false)}
          onResay={() => {
            const u = askedBy(session, message.id);
            if (u) chat.setDraft(u.text);
          }}
        />
      ) : null}
      {message.brief ? <BriefCard message={message} /> : null}
    </div>
  );
}
