// Helpers for the assistant's manage tool: public views, content windows, message filter.
import type { AttachmentMeta } from "./meta";
import type { AttachmentFile } from "./store";

export const TEXT_WINDOW_SIZE = 1_000;
export const BASE64_WINDOW_BYTES = 1_500;

export interface ContentWindow {
  content: string;
  encoding: "utf8" | "base64";
  nextContentOffset: number | null;
}

export type AttachmentPublicView = Omit<AttachmentMeta, "blobId">;

export function attachmentPublicView(meta: AttachmentMeta): AttachmentPublicView {
  const { id, owner, name, bytes, mime, addedAt } = meta;
  return { id, owner, name, bytes, mime, addedAt };
}

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/** A window of UTF-16 code units that never ends between the halves of a surrogate pair. */
export function textWindow(text: string, offset = 0, size = TEXT_WINDOW_SIZE): ContentWindow {
  const start = Math.min(Math.max(0, offset), text.length);
  let end = Math.min(start + size, text.length);
  if (end > start && end < text.length && isHigh(text.charCodeAt(end - 1)) && isLow(text.charCodeAt(end))) {
    // A one-unit window holding only a high half takes the whole pair, so reading always moves on.
    end = end - 1 > start ? end - 1 : end + 1;
  }
  return { content: text.slice(start, end), encoding: "utf8", nextContentOffset: end >= text.length ? null : end };
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(i, Math.min(i + 0x8000, bytes.length)));
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array | null {
  try {
    const binary = atob(text);
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}

const TEXTUAL_MIME = /(?:json|xml|yaml|javascript|octet-stream)(?:\s*;|$)/i;
const CONTROL_TEXT = /[\u0000-\u0008\u000E-\u001F]/;

export function isTextualMime(mime: string): boolean {
  return mime.toLowerCase().startsWith("text/") || TEXTUAL_MIME.test(mime);
}

/** Text windows for text, Base64 windows of 1,500 bytes otherwise; null when "utf8" was asked and fails. */
export function readAttachmentContent(
  bytes: Uint8Array,
  mime: string,
  encoding?: "utf8" | "base64",
  offset = 0,
): ContentWindow | null {
  if (encoding === "utf8" || (encoding === undefined && isTextualMime(mime))) {
    let text: string | null = null;
    try {
      text = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes);
    } catch {
      if (encoding === "utf8") return null;
    }
    if (text !== null && (encoding !== undefined || !CONTROL_TEXT.test(text))) return textWindow(text, offset);
  }
  const start = Math.min(Math.max(0, offset), bytes.length);
  const end = Math.min(start + BASE64_WINDOW_BYTES, bytes.length);
  return {
    content: bytesToBase64(bytes.subarray(start, end)),
    encoding: "base64",
    nextContentOffset: end >= bytes.length ? null : end,
  };
}

export interface ManagedMessage {
  id: string;
  role: "user" | "assistant" | string;
  text?: string;
  private?: boolean;
  streaming?: boolean;
  queued?: boolean;
  absorbed?: boolean;
  ask?: { question?: string };
}

/** The messages a manage call may read, as {id, role, text}. */
export function manageMessageView(
  messages: readonly ManagedMessage[],
  seesPrivate: boolean,
): { id: string; role: string; text: string }[] {
  const out: { id: string; role: string; text: string }[] = [];
  let seenUser = false;
  let latestUserPrivate = false;
  for (const m of messages) {
    if (m.role === "user") {
      seenUser = true;
      latestUserPrivate = m.private === true;
    }
    // Before any user message there is no turn to vouch for a message, so it counts as private.
    const isPrivate = latestUserPrivate || m.private === true || !seenUser;
    if (isPrivate && !seesPrivate) continue;
    if (m.streaming || m.queued || m.absorbed) continue;
    const text = m.text || m.ask?.question || "";
    if (!text) continue;
    out.push({ id: m.id, role: m.role, text });
  }
  return out;
}

/** A file-like value from the assistant's content; null for invalid Base64. */
export function fileFromContent(
  name: string,
  mime: string,
  content: string,
  encoding: "utf8" | "base64",
): AttachmentFile | null {
  const bytes = encoding === "base64" ? base64ToBytes(content) : new TextEncoder().encode(content);
  if (!bytes) return null;
  return {
    name,
    type: mime,
    size: bytes.length,
    arrayBuffer: async () => bytes.slice().buffer,
  };
}
