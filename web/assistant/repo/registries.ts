// Confirmation and question requests from tools, answered by the chat pane of the same session.
import type { Draft } from "../draft";
import type { AskAnswer, ConfirmAnswer } from "../ports";

type ConfirmHandler = (id: string, draft: Draft) => void;
type AskHandler = (id: string, question: string, options: unknown[], multi: boolean) => void;

interface Pending<T> {
  session: string;
  resolve(answer: T): void;
}

export function createRegistries() {
  let counter = 0;
  const confirmHandlers = new Map<string, ConfirmHandler>();
  const askHandlers = new Map<string, AskHandler>();
  const confirms = new Map<string, Pending<ConfirmAnswer>>();
  const asks = new Map<string, Pending<AskAnswer>>();

  const register = <H>(map: Map<string, H>, handler: H, session: string) => {
    map.set(session, handler);
    return () => {
      if (map.get(session) === handler) map.delete(session);
    };
  };

  return {
    registerConfirmHandler: (handler: ConfirmHandler, session = "") => register(confirmHandlers, handler, session),
    registerAskHandler: (handler: AskHandler, session = "") => register(askHandlers, handler, session),

    requestConfirm(draft: Draft, session = ""): Promise<ConfirmAnswer> {
      const handler = confirmHandlers.get(session);
      if (!handler) return Promise.resolve({ accepted: false, reason: "no-ui" });
      const id = "cf" + ++counter;
      return new Promise((resolve) => {
        confirms.set(id, { session, resolve });
        handler(id, draft);
      });
    },

    requestAsk(question: string, options: unknown[], multi: boolean, session = ""): Promise<AskAnswer> {
      const handler = askHandlers.get(session);
      if (!handler) return Promise.resolve({ answered: false });
      const id = "ask" + ++counter;
      return new Promise((resolve) => {
        asks.set(id, { session, resolve });
        handler(id, question, options, multi);
      });
    },

    answerConfirmRequest(id: string, answer: ConfirmAnswer): boolean {
      const entry = confirms.get(id);
      if (!entry) return false;
      confirms.delete(id);
      entry.resolve(answer);
      return true;
    },

    answerAskRequest(id: string, answer: AskAnswer): boolean {
      const entry = asks.get(id);
      if (!entry) return false;
      asks.delete(id);
      entry.resolve(answer);
      return true;
    },

    cancelPending(reason = "stopped", session?: string): void {
      for (const [id, entry] of confirms)
        if (session === undefined || entry.session === session) {
          confirms.delete(id);
          entry.resolve({ accepted: false, reason });
        }
      for (const [id, entry] of asks)
        if (session === undefined || entry.session === session) {
          asks.delete(id);
          entry.resolve({ answered: false });
        }
    },
  };
}

export type Registries = ReturnType<typeof createRegistries>;
