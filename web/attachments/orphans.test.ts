import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AttachmentMeta } from "./meta";
import {
  collectOrphanAttachments,
  liveOwnersOf,
  ORPHAN_SWEEP_DELAY_MS,
  planOrphanSweep,
  SKIP_ATTACHMENTS_NOT_LOADED,
  SKIP_CHANGED,
  SKIP_RUNNING,
  SKIP_SCHEDULE_NOT_LOADED,
  SKIP_UNDO_OPEN,
  startOrphanCollector,
} from "./orphans";
import { pinBlob } from "./pins";
import { useAttachments } from "./store";
import { fakeFile, freshAttachments } from "./testing";

const meta = (id: string, kind: "event" | "todo", ownerId: string, blobId?: string): AttachmentMeta => ({
  id,
  owner: { kind, id: ownerId },
  name: id,
  bytes: 1,
  mime: "text/plain",
  addedAt: "2026-01-01T00:00:00.000Z",
  ...(blobId ? { blobId } : {}),
});

describe("planOrphanSweep", () => {
  const items = [meta("a1", "event", "e1"), meta("a2", "todo", "t1", "b2"), meta("a3", "todo", "gone")];
  const live = liveOwnersOf({ loaded: true, events: [{ id: "e1" }], todos: [], trash: [{ id: "t1" }] });

  it.each([
    [false, true, SKIP_SCHEDULE_NOT_LOADED],
    [false, false, SKIP_SCHEDULE_NOT_LOADED],
    [true, false, SKIP_ATTACHMENTS_NOT_LOADED],
  ])("schedule loaded %s, attachments loaded %s: skips", (scheduleLoaded, attachmentsLoaded, skip) => {
    expect(planOrphanSweep({ items, blobKeys: ["a1"], liveOwners: live, scheduleLoaded, attachmentsLoaded })).toEqual({
      skip,
    });
  });

  it("keeps blobs of live owners (trash included) and removes the rest", () => {
    const plan = planOrphanSweep({
      items,
      blobKeys: ["a1", "a2", "a3", "b2", "stray"],
      liveOwners: live,
      scheduleLoaded: true,
      attachmentsLoaded: true,
    });
    expect(plan).toEqual({ skip: null, dropMeta: ["a3"], removeBlobs: ["a2", "a3", "stray"] });
  });

  it("counts held owners as live", () => {
    const held = liveOwnersOf({ loaded: true, events: [], todos: [], trash: [] }, new Set(["todo:gone"]));
    const plan = planOrphanSweep({
      items,
      blobKeys: ["a3"],
      liveOwners: held,
      scheduleLoaded: true,
      attachmentsLoaded: true,
    });
    expect(plan).toEqual({ skip: null, dropMeta: ["a1", "a2"], removeBlobs: [] });
  });
});

describe("the collector", () => {
  let env: ReturnType<typeof freshAttachments>;
  let stop: (() => void) | null = null;
  const store = () => useAttachments.getState();

  beforeEach(async () => {
    vi.useFakeTimers();
    env = freshAttachments();
    env.schedule.set({ todos: [{ id: "t1" }, { id: "t2" }], events: [{ id: "e1" }] });
  });
  afterEach(() => {
    stop?.();
    stop = null;
    vi.useRealTimers();
  });

  async function addTo(ownerId: string, name: string): Promise<AttachmentMeta> {
    const r = await store().add({ kind: "todo", id: ownerId }, fakeFile(name, 3));
    if (!r.ok) throw new Error(r.reason);
    return r.meta;
  }

  async function started() {
    stop = startOrphanCollector();
    await vi.advanceTimersByTimeAsync(0);
  }

  it("runs a sweep and the slot clean-up at start", async () => {
    await env.blobs.write("stray", Uint8Array.of(1));
    await started();
    expect(await env.blobs.list()).toEqual([]);
    expect(env.schedule.reaped).toBe(1);
  });

  it("a deleted to-do keeps everything while its toast shows, and loses it 2 s after toasts are gone", async () => {
    const a = await addTo("t1", "a.txt");
    await started();
    env.schedule.set({ todos: [{ id: "t2" }] });
    env.toasts.push({ text: "已删除「t1」", icon: "undo" });
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS * 3);
    expect(store().items).toEqual([a]);
    expect(await env.blobs.list()).toEqual([a.id]);

    env.toasts.expire();
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS - 1);
    expect(store().items).toEqual([a]);
    await vi.advanceTimersByTimeAsync(1);
    expect(store().items).toEqual([]);
    expect(await env.blobs.list()).toEqual([]);
  });

  it("undoing the deletion within the toast keeps everything", async () => {
    const a = await addTo("t1", "a.txt");
    await started();
    env.schedule.set({ todos: [{ id: "t2" }] });
    env.toasts.push({ text: "已删除「t1」", icon: "undo" });
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS);
    env.schedule.set({ todos: [{ id: "t1" }, { id: "t2" }] });
    env.toasts.expire();
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS * 3);
    expect(store().items).toEqual([a]);
    expect(await env.blobs.list()).toEqual([a.id]);
  });

  it("waits while the undo history or a receipt can still undo the removal", async () => {
    const a = await addTo("t1", "a.txt");
    await started();
    env.undo.isPending = true;
    env.schedule.set({ todos: [{ id: "t2" }] });
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS * 3);
    expect(store().items).toEqual([a]);

    // A receipt holding the owner keeps it once the keyboard undo has passed.
    env.undo.isPending = false;
    env.undo.held.add("todo:t1");
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS);
    expect(store().items).toEqual([a]);
    expect(await env.blobs.list()).toEqual([a.id]);

    env.undo.held.clear();
    env.schedule.set({ todos: [] });
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS);
    expect(store().items).toEqual([]);
  });

  it("a to-do moved to the trash keeps its attachments", async () => {
    const a = await addTo("t1", "a.txt");
    await started();
    env.schedule.set({ todos: [{ id: "t2" }], trash: [{ id: "t1" }] });
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS * 2);
    expect(store().items).toEqual([a]);
    expect(await env.blobs.list()).toEqual([a.id]);
  });

  it("removing an attachment and letting its toast expire removes the bytes", async () => {
    const a = await addTo("t1", "a.txt");
    const b = await addTo("t1", "b.txt");
    await started();
    await store().remove(a.id);
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS * 2);
    expect(await env.blobs.list()).toContain(a.id);
    env.toasts.expire();
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS);
    expect(await env.blobs.list()).toEqual([b.id]);
    expect(await store().restoreMeta(a)).toBe(false);
  });

  it("replacing content makes the old blob an orphan once the toasts are gone", async () => {
    const a = await addTo("t1", "a.txt");
    await started();
    const r = await store().update(a.id, { file: fakeFile("a2.txt", 4) });
    if (!r.ok) throw new Error(r.reason);
    env.toasts.expire();
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS);
    expect(await env.blobs.list()).toEqual([r.meta.blobId]);
    expect(store().items).toEqual([r.meta]);
  });

  it("never removes pinned blobs", async () => {
    await env.blobs.write("writing", Uint8Array.of(1));
    await env.blobs.write("stray", Uint8Array.of(1));
    await store().hydrate();
    const release = pinBlob("writing");
    expect(await collectOrphanAttachments()).toEqual({ meta: 0, blobs: 1, skipped: null });
    expect(await env.blobs.list()).toEqual(["writing"]);
    release();
  });

  it("reports the schedule reason and removes nothing while the schedule is loading", async () => {
    await env.blobs.write("stray", Uint8Array.of(1));
    await store().hydrate();
    env.schedule.set({ loaded: false, todos: [] });
    expect(await collectOrphanAttachments()).toEqual({ meta: 0, blobs: 0, skipped: SKIP_SCHEDULE_NOT_LOADED });
    expect(await env.blobs.list()).toEqual(["stray"]);
  });

  it("skips while a toast shows and while another sweep runs", async () => {
    await store().hydrate();
    env.toasts.push({ text: "x" });
    expect((await collectOrphanAttachments()).skipped).toBe(SKIP_UNDO_OPEN);
    env.toasts.expire();
    const first = collectOrphanAttachments();
    expect(await collectOrphanAttachments()).toEqual({ meta: 0, blobs: 0, skipped: SKIP_RUNNING });
    expect(await first).toEqual({ meta: 0, blobs: 0, skipped: null });
  });

  it("stops when the lists change meanwhile, leaves the metadata and tries again later", async () => {
    const a = await addTo("t1", "a.txt");
    await addTo("t2", "b.txt");
    await store().hydrate();
    env.schedule.set({ todos: [] });
    const remove = env.blobs.remove.bind(env.blobs);
    env.blobs.remove = async (key) => {
      await remove(key);
      env.schedule.set({ todos: [{ id: "t1" }] });
    };
    expect(await collectOrphanAttachments()).toEqual({ meta: 0, blobs: 1, skipped: SKIP_CHANGED });
    expect(store().items).toHaveLength(2);
    env.blobs.remove = remove;
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS);
    expect(store().items).toEqual([a]);
  });

  it("does nothing in the mini bar or the focus window", async () => {
    await env.blobs.write("stray", Uint8Array.of(1));
    (globalThis as Record<string, unknown>).__NYSK__ = { label: "mini" };
    try {
      await started();
      env.schedule.set({ todos: [] });
      await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS * 2);
    } finally {
      delete (globalThis as Record<string, unknown>).__NYSK__;
    }
    expect(await env.blobs.list()).toEqual(["stray"]);
    expect(env.schedule.reaped).toBe(0);
  });

  it("does not start a sweep when lists grow", async () => {
    await started();
    const reaped = env.schedule.reaped;
    await addTo("t1", "a.txt");
    env.schedule.set({ todos: [{ id: "t1" }, { id: "t2" }, { id: "t3" }] });
    await vi.advanceTimersByTimeAsync(ORPHAN_SWEEP_DELAY_MS * 2);
    expect(env.schedule.reaped).toBe(reaped);
  });
});
