// Request and answer between the mini bar and the main window for a new item.

export const ADD_DRAFT_EVENT = "nysk://add-draft";
export const ADD_DRAFT_DONE_EVENT = "nysk://add-draft-done";
export const MINI_ADD_TIMEOUT = "MINI_ADD_TIMEOUT";
export const MINI_ADD_FAILED = "MINI_ADD_FAILED";
export const MINI_ADD_WAIT_MS = 3000;

export interface EventBus {
  listen(event: string, handler: (payload: unknown) => void): () => void;
  emit(event: string, payload?: unknown): Promise<void>;
}

export type AddDraftHandler = (draft: unknown, source: unknown) => unknown;

export function newRequestId(now = Date.now(), random = Math.random()): string {
  return "req-" + now + "-" + random.toString(36).slice(2, 8).padEnd(6, "0");
}

export function requestAddDraft(bus: EventBus, draft: unknown, source: unknown): Promise<string> {
  const reqId = newRequestId();
  return new Promise<string>((resolve, reject) => {
    let settled = false;
    let unlisten: () => void = () => {};
    const finish = () => {
      settled = true;
      clearTimeout(timer);
      unlisten();
    };
    const timer = setTimeout(() => {
      if (settled) return;
      finish();
      reject(new Error(MINI_ADD_TIMEOUT));
    }, MINI_ADD_WAIT_MS);
    unlisten = bus.listen(ADD_DRAFT_DONE_EVENT, (payload) => {
      const p = payload as { reqId?: unknown; id?: unknown; error?: unknown } | null;
      if (settled || !p || p.reqId !== reqId) return;
      finish();
      if (typeof p.id === "string" && p.id) resolve(p.id);
      else reject(new Error(typeof p.error === "string" && p.error ? p.error : MINI_ADD_FAILED));
    });
    if (settled) unlisten();
    bus.emit(ADD_DRAFT_EVENT, { reqId, draft, source }).catch((err: unknown) => {
      if (settled) return;
      finish();
      reject(err instanceof Error ? err : new Error(String(err)));
    });
  });
}

export function answerAddDraft(bus: EventBus, handler: AddDraftHandler): () => void {
  return bus.listen(ADD_DRAFT_EVENT, (payload) => {
    const p = payload as { reqId?: unknown; draft?: unknown; source?: unknown } | null;
    if (!p || !p.reqId) return;
    let answer: Record<string, unknown>;
    try {
      const id = handler(p.draft, p.source);
      answer = { reqId: p.reqId, id };
    } catch (err) {
      answer = { reqId: p.reqId, error: String(err instanceof Error ? err.message : err).slice(0, 120) };
    }
    void bus.emit(ADD_DRAFT_DONE_EVENT, answer).catch((err: unknown) => {
      console.error("[mini] add-draft answer not sent", err);
    });
  });
}
