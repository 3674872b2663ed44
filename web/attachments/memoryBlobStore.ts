import { sortedKeys, type BlobStore } from "./blobStore";
import { assertBlobKey } from "./ids";

export class MemoryBlobStore implements BlobStore {
  private readonly blobs = new Map<string, Uint8Array>();

  async write(key: string, bytes: Uint8Array): Promise<void> {
    assertBlobKey(key);
    this.blobs.set(key, bytes.slice());
  }

  async read(key: string): Promise<Uint8Array | null> {
    assertBlobKey(key);
    return this.blobs.get(key) ?? null;
  }

  async remove(key: string): Promise<void> {
    assertBlobKey(key);
    this.blobs.delete(key);
  }

  async clear(): Promise<number> {
    const count = this.blobs.size;
    this.blobs.clear();
    return count;
  }

  async list(): Promise<string[]> {
    return sortedKeys(this.blobs.keys());
  }
}
