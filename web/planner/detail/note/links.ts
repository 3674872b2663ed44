// Attachment links in note text: "[附件:name](attach:id)", resolved only against the attachment list.
import { isAttachmentId, type AttachmentMeta } from "../../../attachments";

export const NOTE_MAX_CHARS = 2_000;
export const NOTE_COUNTER_FROM = NOTE_MAX_CHARS - 200;
export const NOTE_AUTOSAVE_MS = 600;

const escapeName = (name: string) => name.replace(/\r\n|\r|\n/g, " ").replace(/[\\[\]]/g, (c) => "\\" + c);

export function attachmentLink(meta: Pick<AttachmentMeta, "id" | "name">): string {
  return "[附件:" + escapeName(meta.name) + "](attach:" + meta.id + ")";
}

const LINK = /^\[附件:((?:\\.|[^\\\]\r\n])*)\]\(attach:([^\s)]+)\)$/;

export function parseAttachmentLink(text: string): { name: string; id: string } | null {
  const m = LINK.exec(text);
  if (!m) return null;
  return { name: m[1].replace(/\\(.)/g, "$1"), id: m[2] };
}

export interface ChipView {
  meta?: AttachmentMeta;
  name: string;
  removed: boolean;
}

/** The chip for a link: the stored attachment with that exact id, or "已移除" when there is none. */
export function chipViewOf(link: { name: string; id: string }, items: readonly AttachmentMeta[]): ChipView {
  const meta = isAttachmentId(link.id) ? items.find((m) => m.id === link.id) : undefined;
  return meta ? { meta, name: meta.name, removed: false } : { name: link.name, removed: true };
}

/** Characters over the limit, 0 when within. */
export function noteOver(text: string): number {
  return Math.max(0, text.length - NOTE_MAX_CHARS);
}

/** The counter under the editor, shown above 1,800 characters. */
export function noteCounterText(length: number): string | null {
  if (length <= NOTE_COUNTER_FROM) return null;
  const over = Math.max(0, length - NOTE_MAX_CHARS);
  const count = length + " / " + NOTE_MAX_CHARS.toLocaleString("en-US");
  return over ? "超出 " + over + " 字 · 这些字还没保存 " + count : count;
}
