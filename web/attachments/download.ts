// Handing attachment bytes to the user: the system's default application, or a download.
import { getBlobStore } from "./getBlobStore";
import { blobKeyOf, DEFAULT_MIME, type AttachmentMeta } from "./meta";

export const DOWNLOAD_URL_LIFETIME_MS = 4_000;

/** Offers the bytes as a file download under `name`. */
export function downloadBlob(name: string, bytes: Uint8Array, mime: string = DEFAULT_MIME): void {
  const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mime }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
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
