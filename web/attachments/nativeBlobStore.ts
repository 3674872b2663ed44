import { shellInternals } from "../shell/internals";
import { asBytes, sortedKeys, type BlobStore } from "./blobStore";
import { assertBlobKey, isAttachmentId } from "./ids";

/** The shell's attachment folder, through the raw-bytes bridge. */
export class NativeBlobStore implements BlobStore {
  private invoke<T>(cmd: string, args?: unknown, headers?: Record<string, string>): Promise<T> {
    return shellInternals()!.invoke<T>(cmd, args, headers ? { headers } : undefined);
  }

  async write(key: string, bytes: Uint8Array): Promise<void> {
    assertBlobKey(key);
    await this.invoke("attachment_write", bytes, { "x-id": key });
  }

  async read(key: string): Promise<Uint8Array | null> {
    assertBlobKey(key);
    try {
      return asBytes(await this.invoke<unknown>("attachment_read", { id: key }));
    } catch {
      return null;
    }
  }

  async remove(key: string): Promise<void> {
    assertBlobKey(key);
    await this.invoke("attachment_delete", { id: key });
  }

  async clear(): Promise<number> {
    return Number(await this.invoke<number>("attachment_clear"));
  }

  async list(): Promise<string[]> {
    const ids = await this.invoke<unknown>("attachment_list");
    return sortedKeys((Array.isArray(ids) ? ids : []).filter(isAttachmentId));
  }

  async open(key: string, name: string): Promise<void> {
    assertBlobKey(key);
    await this.invoke("attachment_open", { id: key, name });
  }
}
