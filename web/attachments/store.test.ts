import { beforeEach, describe, expect, it, vi } from "vitest";
import { MB, type AttachmentMeta } from "./meta";
import { isBlobPinned } from "./pins";
import { useAttachments } from "./store";
import { fakeFile, freshAttachments } from "./testing";

const owner = { kind: "todo" as const, id: "t1" };
let env: ReturnType<typeof freshAttachments>;

beforeEach(() => {
  env = freshAttachments();
  env.schedule.set({ todos: [{ id: "t1" }], events: [{ id: "e1" }] });
});

const store = () => useAttachments.getState();

describe("add", () => {
  it("stores bytes, then metadata, saves and records the activity", async () => {
    const result = await store().add(owner, fakeFile("报告.pdf", Uint8Array.of(1, 2, 3), "application/pdf"));
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    const { meta } = result;
    expect(meta).toMatchObject({ owner, name: "报告.pdf", bytes: 3, mime: "application/pdf" });
    expect(Object.keys(meta)).toEqual(["id", "owner", "name", "bytes", "mime", "addedAt"]);
    expect(await env.blobs.read(meta.id)).toEqual(Uint8Array.of(1, 2, 3));
    expect(await env.kv.get("attachments")).toEqual([meta]);
    expect(env.schedule.activity.map((a) => a.text)).toEqual(["加了附件「报告.pdf」"]);
    expect(await store().read(meta.id)).toEqual(Uint8Array.of(1, 2, 3));
    expect(store().listFor(owner)).toEqual([meta]);
    expect(store().listFor({ kind: "event", id: "t1" })).toEqual([]);
  });

  it("defaults the name to the id and the type to octet-stream", async () => {
    const result = await store().add(owner, fakeFile("", 2));
    if (!result.ok) throw new Error(result.reason);
    expect(result.meta.name).toBe(result.meta.id);
    expect(result.meta.mime).toBe("application/octet-stream");
  });

  it("refuses while the list cannot be read", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    freshAttachments({ get: () => Promise.reject(new Error("disk")), set: async () => {} });
    expect(await store().add(owner, fakeFile("a", 1))).toEqual({ ok: false, reason: "本机附件还没读完" });
    expect(error).toHaveBeenCalledWith("[attachments] 读取失败,本次进入只读", expect.any(Error));
    expect(store().hydrated).toBe(false);
    error.mockRestore();
  });

  it("hydrates from the stored document once; a non-array counts as empty", async () => {
    await env.kv.set("attachments", { not: "a list" });
    await store().hydrate();
    expect(store()).toMatchObject({ hydrated: true, items: [] });
  });

  it("refuses an eleventh attachment on one item", async () => {
    for (let i = 0; i < 10; i++) expect((await store().add(owner, fakeFile(`f${i}`, 1))).ok).toBe(true);
    expect(await store().add(owner, fakeFile("f10", 1))).toEqual({
      ok: false,
      reason: "这条已经有 10 个附件,上限 10 个 —— 「f10」没加上",
    });
    expect((await store().add({ kind: "event", id: "e1" }, fakeFile("other", 1))).ok).toBe(true);
  });

  it("checks again with the actual length and records it", async () => {
    const small = await store().add(owner, fakeFile("s.bin", 3, "", 5));
    expect(small.ok && small.meta.bytes).toBe(3);
    const liar = await store().add(owner, fakeFile("big.bin", 10 * MB + 1, "", 10));
    expect(liar).toEqual({ ok: false, reason: "「big.bin」有 10 MB,超过单个附件 10 MB 的上限 —— 这个没加上" });
    expect(await env.blobs.list()).toHaveLength(1);
    expect(store().items).toHaveLength(1);
  });

  it("abandons the change when the caller says it is no longer valid", async () => {
    const result = await store().add(owner, fakeFile("a", 4), () => false);
    expect(result).toEqual({ ok: false, reason: "操作已停止或所属条目已改变" });
    expect(await env.blobs.list()).toEqual([]);
    expect(store().items).toEqual([]);
  });

  it("pins the blob while it is written", async () => {
    let pinnedDuringWrite = false;
    const write = env.blobs.write.bind(env.blobs);
    env.blobs.write = async (key, bytes) => {
      pinnedDuringWrite = isBlobPinned(key);
      return write(key, bytes);
    };
    const result = await store().add(owner, fakeFile("a", 4));
    expect(pinnedDuringWrite).toBe(true);
    expect(result.ok && isBlobPinned(result.meta.id)).toBe(false);
  });

  it("takes the metadata out again when saving fails; the bytes stay for the collector", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const kv = { get: async () => [], set: () => Promise.reject(new Error("disk full")) };
    const fresh = freshAttachments(kv);
    await expect(store().add(owner, fakeFile("a", 4))).rejects.toThrow("disk full");
    expect(store().items).toEqual([]);
    expect(await fresh.blobs.list()).toHaveLength(1);
    error.mockRestore();
  });
});

describe("remove and restore", () => {
  it("drops only the metadata and the toast's undo brings the same metadata back", async () => {
    const added = await store().add(owner, fakeFile("a.txt", 2));
    if (!added.ok) throw new Error(added.reason);
    await store().remove(added.meta.id);
    expect(store().items).toEqual([]);
    expect(await env.blobs.list()).toEqual([added.meta.id]);
    const toast = env.toasts.last()!;
    expect(toast).toMatchObject({ text: "已删除附件「a.txt」", icon: "undo", actionLabel: "撤销", undo: true });
    expect(await toast.onAction!()).toBe(true);
    expect(store().items).toEqual([added.meta]);
    expect(await env.kv.get("attachments")).toEqual([added.meta]);
    expect(env.schedule.activity.map((a) => a.text)).toEqual([
      "加了附件「a.txt」",
      "删了附件「a.txt」",
      "撤销了删附件「a.txt」",
    ]);
    // Already present: nothing happens.
    expect(await store().restoreMeta(added.meta)).toBe(false);
    expect(store().items).toHaveLength(1);
  });

  it("does not bring back metadata whose bytes were collected", async () => {
    const added = await store().add(owner, fakeFile("a.txt", 2));
    if (!added.ok) throw new Error(added.reason);
    await store().remove(added.meta.id);
    await env.blobs.remove(added.meta.id);
    expect(await env.toasts.last()!.onAction!()).toBe(false);
    expect(store().items).toEqual([]);
  });

  it("dropMeta removes the given ids only", async () => {
    const a = await store().add(owner, fakeFile("a", 1));
    const b = await store().add(owner, fakeFile("b", 1));
    if (!a.ok || !b.ok) throw new Error();
    await store().dropMeta([]);
    await store().dropMeta(["nope"]);
    expect(store().items).toHaveLength(2);
    await store().dropMeta([a.meta.id]);
    expect(store().items).toEqual([b.meta]);
    expect(await env.kv.get("attachments")).toEqual([b.meta]);
  });
});

describe("update", () => {
  async function added(): Promise<AttachmentMeta> {
    const r = await store().add(owner, fakeFile("v1.txt", Uint8Array.of(1), "text/plain"));
    if (!r.ok) throw new Error(r.reason);
    return r.meta;
  }

  it("renames without new content, and says when nothing changed", async () => {
    const meta = await added();
    expect(await store().update("nope", { name: "x" })).toEqual({ ok: false, reason: "没找到该附件" });
    expect(await store().update(meta.id, { name: "v1.txt" })).toEqual({ ok: false, reason: "附件没有改动" });
    expect(await store().update(meta.id, { name: "x" }, () => false)).toEqual({ ok: false, reason: "附件没有改动" });
    const r = await store().update(meta.id, { name: "v2.txt" });
    expect(r.ok && r.meta).toEqual({ ...meta, name: "v2.txt" });
    expect(env.toasts.last()).toMatchObject({ text: "已修改附件「v2.txt」", icon: "undo" });
    await env.toasts.last()!.onAction!();
    expect(store().items).toEqual([meta]);
  });

  it("replaces content under a new blob key and undo puts the old one back", async () => {
    const meta = await added();
    const r = await store().update(meta.id, { file: fakeFile("v2.txt", Uint8Array.of(2, 2)) });
    if (!r.ok) throw new Error(r.reason);
    expect(r.meta.blobId).toBeDefined();
    expect(r.meta.bytes).toBe(2);
    expect(await store().read(meta.id)).toEqual(Uint8Array.of(2, 2));
    expect(isBlobPinned(meta.id)).toBe(false);
    await env.toasts.last()!.onAction!();
    expect(store().items).toEqual([meta]);
  });

  it("keeps the new version when the old bytes are gone", async () => {
    const meta = await added();
    const r = await store().update(meta.id, { file: fakeFile("v2.txt", Uint8Array.of(2)) });
    if (!r.ok) throw new Error(r.reason);
    const undo = env.toasts.last()!;
    await env.blobs.remove(meta.id);
    await undo.onAction!();
    expect(env.toasts.last()).toEqual({ text: "原附件已回收，已保留当前版本", icon: "bell" });
    expect(store().items).toEqual([r.meta]);
  });

  it("abandons a replacement when the metadata changed meanwhile", async () => {
    const meta = await added();
    const slow = fakeFile("v2.txt", Uint8Array.of(2));
    const read = slow.arrayBuffer;
    slow.arrayBuffer = async () => {
      await store().update(meta.id, { name: "renamed" });
      return read();
    };
    expect(await store().update(meta.id, { file: slow })).toEqual({
      ok: false,
      reason: "操作已停止或附件已改变，请重新查询",
    });
    expect(await env.blobs.list()).toEqual([meta.id]);
  });
});

describe("the writer before hydration", () => {
  it("refuses with a warning", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { flushAttachments } = await import("./store");
    await flushAttachments();
    expect(warn).toHaveBeenCalledWith("[attachments] 还没读完就想写,已拦下");
    expect(await env.kv.get("attachments")).toBeNull();
    warn.mockRestore();
  });
});
