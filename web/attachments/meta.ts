// Attachment metadata, size limits and byte formatting.
export type AttachmentOwnerKind = "event" | "todo";

export interface AttachmentOwner {
  kind: AttachmentOwnerKind;
  id: string;
}

export interface AttachmentMeta {
  id: string;
  owner: AttachmentOwner;
  name: string;
  bytes: number;
  mime: string;
  addedAt: string;
  blobId?: string;
}

/** Key of the metadata document in the key-value store. */
export const ATTACHMENTS_KEY = "attachments";
export const DEFAULT_MIME = "application/octet-stream";
export const MB = 1_048_576;
export const MAX_ATTACHMENT_BYTES = 10 * MB;
export const MAX_ATTACHMENTS_PER_ITEM = 10;
export const MAX_ITEM_BYTES = 50 * MB;
export const MAX_TOTAL_BYTES = 200 * MB;

/** The key the bytes are stored under. */
export function blobKeyOf(meta: AttachmentMeta): string {
  return meta.blobId ?? meta.id;
}

export function ownerKey(owner: AttachmentOwner): string {
  return owner.kind + ":" + owner.id;
}

export function sameOwner(a: AttachmentOwner, b: AttachmentOwner): boolean {
  return a.kind === b.kind && a.id === b.id;
}

export function formatBytes(n: number): string {
  if (!Number.isFinite(n) || n < 0) return "0 B";
  if (n < 1024) return `${n} B`;
  if (n < MB) return `${Math.round(n / 1024)} KB`;
  const mb = n / MB;
  const shown = n >= 100 * MB ? Math.round(mb) : Math.round(mb * 10) / 10;
  return `${shown} MB`;
}

export interface LimitFile {
  name?: string;
  size: number;
}

export type LimitResult = { ok: true } | { ok: false; reason: string };

const sum = (items: readonly AttachmentMeta[]) => items.reduce((total, m) => total + m.bytes, 0);

/** First failing limit wins. `ownerItems` and `allItems` exclude the attachment being replaced. */
export function checkAttachmentLimits(
  file: LimitFile,
  ownerItems: readonly AttachmentMeta[],
  allItems: readonly AttachmentMeta[],
): LimitResult {
  const name = file.name || "这个文件";
  const size = file.size;
  if (size > MAX_ATTACHMENT_BYTES)
    return {
      ok: false,
      reason: `「${name}」有 ${formatBytes(size)},超过单个附件 ${formatBytes(MAX_ATTACHMENT_BYTES)} 的上限 —— 这个没加上`,
    };
  if (ownerItems.length >= MAX_ATTACHMENTS_PER_ITEM)
    return {
      ok: false,
      reason: `这条已经有 ${ownerItems.length} 个附件,上限 ${MAX_ATTACHMENTS_PER_ITEM} 个 —— 「${name}」没加上`,
    };
  const ownerTotal = sum(ownerItems) + size;
  if (ownerTotal > MAX_ITEM_BYTES)
    return {
      ok: false,
      reason: `这条的附件加上「${name}」会有 ${formatBytes(ownerTotal)},超过每条 ${formatBytes(MAX_ITEM_BYTES)} 的上限 —— 这个没加上`,
    };
  const total = sum(allItems) + size;
  if (total > MAX_TOTAL_BYTES)
    return {
      ok: false,
      reason: `本机所有附件加上「${name}」会有 ${formatBytes(total)},超过 ${formatBytes(MAX_TOTAL_BYTES)} 的上限 —— 这个没加上;删几个旧的再试`,
    };
  return { ok: true };
}
