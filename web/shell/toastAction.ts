export interface ToastAction {
  id: string;
  verb: string;
}

/** "verb|id" from a toast activation; the id may itself hold "|"; an empty verb means "open". */
export function parseToastAction(payload: unknown): ToastAction | null {
  const text = typeof payload === "string" ? payload : String(payload ?? "");
  const [verb, ...rest] = text.split("|");
  const id = rest.join("|");
  if (!id) return null;
  return { id, verb: verb || "open" };
}
