// The archive of every attachment for the data export, and clearing every blob.
import type { BlobStore } from "./blobStore";
import { ATTACHMENTS_KEY, blobKeyOf, type AttachmentMeta } from "./meta";
import type { KvPort } from "./ports";
import { buildZip, type ZipEntry } from "./zip";

export function attachmentZipName(key: string, name?: string): string {
  return key + "__" + (name || key).replace(/[/\\]+/g, "_");
}

export interface AttachmentsZip {
  count: number;
  bytes: Uint8Array;
  missing: string[];
}

async function storedList(kv: KvPort): Promise<AttachmentMeta[]> {
  const doc = await kv.get(ATTACHMENTS_KEY);
  return Array.isArray(doc) ? (doc as AttachmentMeta[]) : [];
}

export async function buildAttachmentsZip(
  kv: KvPort,
  blobs: BlobStore,
  now: Date = new Date(),
): Promise<AttachmentsZip | null> {
  const items = await storedList(kv);
  const keys = await blobs.list();
  if (items.length === 0 && keys.length === 0) return null;
  const byKey = new Map<string, AttachmentMeta>();
  for (const meta of items) if (!byKey.has(blobKeyOf(meta))) byKey.set(blobKeyOf(meta), meta);

  const entries: ZipEntry[] = [];
  const exported = new Set<string>();
  const unreadable: string[] = [];
  for (const key of keys) {
    const data = await blobs.read(key);
    if (!data) {
      unreadable.push(key);
      continue;
    }
    const meta = byKey.get(key);
    const added = meta ? new Date(meta.addedAt) : now;
    entries.push({
      name: attachmentZipName(key, meta?.name),
      data,
      mtime: Number.isNaN(added.getTime()) ? now : added,
    });
    exported.add(key);
  }
  const missing = [...new Set([...items.filter((m) => !exported.has(blobKeyOf(m))).map((m) => m.id), ...unreadable])];
  const index = {
    app: "nysk",
    kind: "attachments",
    exportedAt: now.toISOString(),
    items,
    missing,
  };
  const indexEntry: ZipEntry = {
    name: "index.json",
    data: new TextEncoder().encode(JSON.stringify(index, null, 2)),
    mtime: now,
  };
  return { count: entries.length, bytes: buildZip([indexEntry, ...entries], now), missing };
}

/** Clears every blob and writes an empty attachment list; answers the store's count. */
export async function clearAttachmentBlobs(kv: KvPort, blobs: BlobStore): Promise<number> {
  const count = await blobs.clear();
  await kv.set(ATTACHMENTS_KEY, []);
  return count;
}
