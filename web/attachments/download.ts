// Handing attachment bytes to the user: the system's default application, or a download.
import { offerDownload } from "../data/export";
import { getBlobStore } from "./getBlobStore";
import { blobKeyOf, DEFAULT_MIME, type AttachmentMeta } from "./meta";

/** Offers the bytes as a file download under `name`. */
export function downloadBlob(name: string, bytes: Uint8Array, mime: string = DEFAULT_MIME): void {
  offerDownload(name, bytes, mime);
}

/** Opens with the default application on the desktop; elsewhere downloads the bytes. */
export async function openAttachment(meta: AttachmentMeta): Promise<void> {
  const store = getBlobStore();
  const key = blobKeyOf(meta);
  if (store.open) return store.open(key, meta.name);
  const bytes = await store.read(key);
  if (!bytes) throw new Error("读不到附件「" + meta.name + "」");
  downloadBlob(meta.name, bytes, meta.mime);
}
