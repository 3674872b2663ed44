// Attachment ids and blob keys: the same rule the shell checks again.
export const ATTACHMENT_ID_PATTERN = /^[A-Za-z0-9_-]{1,64}$/;

export function isAttachmentId(value: unknown): value is string {
  return typeof value === "string" && ATTACHMENT_ID_PATTERN.test(value);
}

/** Throws the blob stores' error for a key that breaks the rule. */
export function assertBlobKey(key: string): void {
  if (!isAttachmentId(key)) throw new Error("附件 id 不合法:" + key);
}

function randomPart(): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return uuid.replace(/-/g, "").slice(0, 12);
  let out = "";
  while (out.length < 12) out += Math.random().toString(36).slice(2);
  return out.slice(0, 12);
}

/** "a" + epoch milliseconds in base 36 + "_" + 12 random characters. */
export function newAttachmentId(now: number = Date.now()): string {
  return "a" + now.toString(36) + "_" + randomPart();
}
