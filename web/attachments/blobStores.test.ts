import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { BlobStore } from "./blobStore";
import { getBlobStore, setBlobStore } from "./getBlobStore";
import { IDB_NAME, IDB_STORE, IndexedDbBlobStore } from "./indexedDbBlobStore";
import { MemoryBlobStore } from "./memoryBlobStore";
import { NativeBlobStore } from "./nativeBlobStore";

const bytes = (...b: number[]) => Uint8Array.from(b);

/** A stand-in for the shell's bridge that keeps files in a map, as the native commands do. */
function fakeShell() {
  const files = new Map<string, Uint8Array>();
  const calls: { cmd: string; args: unknown; headers?: Record<string, string> }[] = [];
  const invoke = vi.fn(async (cmd: string, args?: unknown, options?: { headers?: Record<string, string> }) => {
    calls.push({ cmd, args, headers: options?.headers });
    const a = args as { id: string; name?: string };
    switch (cmd) {
      case "attachment_write":
        files.set(options!.headers!["x-id"], (args as Uint8Array).slice());
        return null;
      case "attachment_read": {
        const f = files.get(a.id);
        if (!f) throw "读附件失败: No such file or directory";
        return f.slice().buffer;
      }
      case "attachment_delete":
        files.delete(a.id);
        return null;
      case "attachment_list":
        return [...files.keys(), "bad.part"].reverse();
      case "attachment_clear": {
        const n = files.size;
        files.clear();
        return n;
      }
      case "attachment_open":
        return null;
    }
    throw "unknown " + cmd;
  });
  (globalThis as Record<string, unknown>).__NYSK__ = { label: "main", platform: "linux", invoke };
  return { files, calls };
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__NYSK__;
  setBlobStore(null);
});

const stores: [string, () => BlobStore][] = [
  ["memory", () => new MemoryBlobStore()],
  ["IndexedDB", () => new IndexedDbBlobStore(new IDBFactory())],
  [
    "native",
    () => {
      fakeShell();
      return new NativeBlobStore();
    },
  ],
];

describe.each(stores)("%s blob store", (_name, make) => {
  it("writes, reads, lists sorted, removes and clears", async () => {
    const store = make();
    await store.write("b_2", bytes(1, 2, 3));
    await store.write("a-1", bytes(9));
    await store.write("C3", new Uint8Array());
    expect(await store.read("b_2")).toEqual(bytes(1, 2, 3));
    expect(await store.read("C3")).toEqual(new Uint8Array());
    expect(await store.read("zz")).toBeNull();
    expect(await store.list()).toEqual(["C3", "a-1", "b_2"]);
    await store.remove("a-1");
    await store.remove("a-1");
    expect(await store.list()).toEqual(["C3", "b_2"]);
    expect(await store.clear()).toBe(2);
    expect(await store.list()).toEqual([]);
  });

  it.each(["", "a".repeat(65), "a.b", "../x", "报告"])("refuses the key %j in every keyed method", async (key) => {
    const store = make();
    const error = "附件 id 不合法:" + key;
    await expect(store.write(key, bytes(1))).rejects.toThrow(error);
    await expect(store.read(key)).rejects.toThrow(error);
    await expect(store.remove(key)).rejects.toThrow(error);
    if (store.open) await expect(store.open(key, "x")).rejects.toThrow(error);
  });
});

describe("NativeBlobStore", () => {
  it("sends raw bytes with the x-id header and names the open arguments", async () => {
    const { calls } = fakeShell();
    const store = new NativeBlobStore();
    await store.write("k1", bytes(5, 6));
    expect(calls[0].cmd).toBe("attachment_write");
    expect(calls[0].args).toBeInstanceOf(Uint8Array);
    expect(calls[0].headers).toEqual({ "x-id": "k1" });
    await store.open("k1", "报告.pdf");
    expect(calls[1]).toEqual({ cmd: "attachment_open", args: { id: "k1", name: "报告.pdf" }, headers: undefined });
  });

  it("keeps only valid keys from the listing and turns read errors into null", async () => {
    fakeShell();
    const store = new NativeBlobStore();
    await store.write("k1", bytes(1));
    expect(await store.list()).toEqual(["k1"]);
    expect(await store.read("missing")).toBeNull();
  });
});

describe("IndexedDbBlobStore", () => {
  it("uses the nysk-attachments database and turns stored buffers into bytes", async () => {
    const factory = new IDBFactory();
    const store = new IndexedDbBlobStore(factory);
    await store.write("k1", bytes(1));
    const db = await new Promise<IDBDatabase>((resolve) => {
      const req = factory.open(IDB_NAME, 1);
      req.onsuccess = () => resolve(req.result);
    });
    const put = (key: string, value: unknown) =>
      new Promise<void>((resolve) => {
        const tx = db.transaction(IDB_STORE, "readwrite");
        tx.objectStore(IDB_STORE).put(value, key);
        tx.oncomplete = () => resolve();
      });
    await put("buf", bytes(7, 8).buffer);
    await put("text", "not bytes");
    await put("bad key", bytes(1));
    db.close();
    expect(await store.read("buf")).toEqual(bytes(7, 8));
    expect(await store.read("text")).toBeNull();
    expect(await store.list()).toEqual(["buf", "k1", "text"]);
  });
});

describe("getBlobStore", () => {
  it("picks the native store inside the shell, once per page", () => {
    fakeShell();
    const first = getBlobStore();
    expect(first).toBeInstanceOf(NativeBlobStore);
    expect(getBlobStore()).toBe(first);
  });

  it("picks IndexedDB in a browser", () => {
    expect(getBlobStore()).toBeInstanceOf(IndexedDbBlobStore);
  });
});
