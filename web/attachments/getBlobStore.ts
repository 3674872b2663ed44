import type { BlobStore } from "./blobStore";
import { IndexedDbBlobStore } from "./indexedDbBlobStore";
import { MemoryBlobStore } from "./memoryBlobStore";
import { NativeBlobStore } from "./nativeBlobStore";
import { shellInternals } from "../shell/internals";

let chosen: BlobStore | null = null;

function pick(): BlobStore {
  if (shellInternals()) return new NativeBlobStore();
  if (typeof indexedDB !== "undefined") return new IndexedDbBlobStore();
  return new MemoryBlobStore();
}

/** The page's one blob store: the shell's folder, IndexedDB in a browser, else memory. */
export function getBlobStore(): BlobStore {
  chosen ??= pick();
  return chosen;
}

/** Replaces the page's store (tests). */
export function setBlobStore(store: BlobStore | null): void {
  chosen = store;
}
