import { asBytes, sortedKeys, type BlobStore } from "./blobStore";
import { assertBlobKey, isAttachmentId } from "./ids";

export const IDB_NAME = "nysk-attachments";
export const IDB_STORE = "blobs";

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("indexedDB request failed"));
  });
}

/** The browser's IndexedDB: database "nysk-attachments", object store "blobs". */
export class IndexedDbBlobStore implements BlobStore {
  private db: Promise<IDBDatabase> | null = null;

  constructor(private readonly factory: IDBFactory = indexedDB) {}

  private database(): Promise<IDBDatabase> {
    if (!this.db) {
      this.db = new Promise<IDBDatabase>((resolve, reject) => {
        const req = this.factory.open(IDB_NAME, 1);
        req.onupgradeneeded = () => {
          if (!req.result.objectStoreNames.contains(IDB_STORE)) req.result.createObjectStore(IDB_STORE);
        };
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error ?? new Error("indexedDB open failed"));
      });
      this.db.catch(() => (this.db = null));
    }
    return this.db;
  }

  private async store(mode: IDBTransactionMode): Promise<IDBObjectStore> {
    return (await this.database()).transaction(IDB_STORE, mode).objectStore(IDB_STORE);
  }

  async write(key: string, bytes: Uint8Array): Promise<void> {
    assertBlobKey(key);
    await request((await this.store("readwrite")).put(bytes, key));
  }

  async read(key: string): Promise<Uint8Array | null> {
    assertBlobKey(key);
    return asBytes(await request((await this.store("readonly")).get(key)));
  }

  async remove(key: string): Promise<void> {
    assertBlobKey(key);
    await request((await this.store("readwrite")).delete(key));
  }

  async clear(): Promise<number> {
    const store = await this.store("readwrite");
    const count = await request(store.count());
    await request(store.clear());
    return count;
  }

  async list(): Promise<string[]> {
    const keys = await request((await this.store("readonly")).getAllKeys());
    return sortedKeys(keys.map(String).filter(isAttachmentId));
  }
}
