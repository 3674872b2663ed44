// `useAttachments`: attachment metadata in the key-value document "attachments"; bytes in the blob store.
import { create } from "zustand";
import { getBlobStore } from "./getBlobStore";
import { newAttachmentId } from "./ids";
import {
  ATTACHMENTS_KEY,
  blobKeyOf,
  checkAttachmentLimits,
  DEFAULT_MIME,
  sameOwner,
  type AttachmentMeta,
  type AttachmentOwner,
  type LimitResult,
} from "./meta";
import { pinBlob } from "./pins";
import { attachmentPorts, type AttachmentPorts, type WriteQueue } from "./ports";

/** A picked file, or what `fileFromContent` makes. */
export interface AttachmentFile {
  name: string;
  type: string;
  size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export type AddResult = { ok: true; meta: AttachmentMeta } | { ok: false; reason: string };
export type StillValid = () => boolean;

export interface AttachmentsState {
  items: AttachmentMeta[];
  hydrated: boolean;
  hydrate(): Promise<void>;
  add(owner: AttachmentOwner, file: AttachmentFile, stillValid?: StillValid): Promise<AddResult>;
  update(
    id: string,
    patch: { name?: string; mime?: string; file?: AttachmentFile },
    stillValid?: StillValid,
  ): Promise<AddResult>;
  remove(id: string): Promise<void>;
  restoreMeta(meta: AttachmentMeta): Promise<boolean>;
  dropMeta(ids: readonly string[]): Promise<void>;
  listFor(owner: AttachmentOwner): AttachmentMeta[];
  read(id: string): Promise<Uint8Array | null>;
  /** Saves the current list now. */
  flush(): Promise<void>;
}

/** Pins the key, writes the bytes, validates the actual length; a refused blob is removed again. */
async function storeBlob(
  key: string,
  file: AttachmentFile,
  validate: (actualLength: number) => LimitResult,
): Promise<LimitResult> {
  const release = pinBlob(key);
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const store = getBlobStore();
    await store.write(key, bytes);
    const result = validate(bytes.length);
    if (!result.ok) await store.remove(key);
    return result;
  } finally {
    release();
  }
}

const ownedBy = (owner: AttachmentOwner) => (m: AttachmentMeta) => sameOwner(m.owner, owner);

async function blobExists(key: string): Promise<boolean> {
  return (await getBlobStore().list()).includes(key);
}

/** An attachments store over the given ports, with its own write queue per port set. */
export function createAttachmentsStore(ports: () => AttachmentPorts = attachmentPorts) {
  const queues = new WeakMap<AttachmentPorts, WriteQueue<[AttachmentMeta[]]>>();
  let hydrating: Promise<void> | null = null;

  return create<AttachmentsState>()((set, get) => {
    const saveQueue = (): WriteQueue<[AttachmentMeta[]]> => {
      const p = ports();
      let queue = queues.get(p);
      if (!queue) {
        queue = p.writeQueue(async (items: AttachmentMeta[]) => {
          if (!get().hydrated) {
            console.warn("[attachments] 还没读完就想写,已拦下");
            return;
          }
          await p.kv.set(ATTACHMENTS_KEY, items);
        }, "附件");
        queues.set(p, queue);
      }
      return queue;
    };
    const save = () => saveQueue().run(get().items);
    const activity = (owner: AttachmentOwner, text: string) =>
      ports().schedule.appendActivity(owner, text, new Date().toISOString());
    const replace = (from: AttachmentMeta, to: AttachmentMeta) =>
      set({ items: get().items.map((m) => (m === from ? to : m)) });

    return {
      items: [],
      hydrated: false,

      hydrate() {
        if (get().hydrated) return Promise.resolve();
        hydrating ??= (async () => {
          try {
            const doc = await ports().kv.get(ATTACHMENTS_KEY);
            set({ items: Array.isArray(doc) ? (doc as AttachmentMeta[]) : [], hydrated: true });
          } catch (error) {
            console.error("[attachments] 读取失败,本次进入只读", error);
          } finally {
            hydrating = null;
          }
        })();
        return hydrating;
      },

      async add(owner, file, stillValid) {
        await get().hydrate();
        if (!get().hydrated) return { ok: false, reason: "本机附件还没读完" };
        const before = get().items;
        const limit = checkAttachmentLimits(file, before.filter(ownedBy(owner)), before);
        if (!limit.ok) return limit;
        const id = newAttachmentId();
        let meta: AttachmentMeta = {
          id,
          owner: { kind: owner.kind, id: owner.id },
          name: file.name || id,
          bytes: file.size,
          mime: file.type || DEFAULT_MIME,
          addedAt: new Date().toISOString(),
        };
        const stored = await storeBlob(id, file, (actual) => {
          if (stillValid && !stillValid()) return { ok: false, reason: "操作已停止或所属条目已改变" };
          const now = get().items;
          const again = checkAttachmentLimits({ name: file.name, size: actual }, now.filter(ownedBy(owner)), now);
          if (!again.ok) return again;
          meta = { ...meta, bytes: actual };
          set({ items: [...now, meta] });
          return { ok: true };
        });
        if (!stored.ok) return stored;
        try {
          await save();
        } catch (error) {
          set({ items: get().items.filter((m) => m !== meta) });
          throw error;
        }
        activity(owner, `加了附件「${meta.name}」`);
        return { ok: true, meta };
      },

      async update(id, patch, stillValid) {
        await get().hydrate();
        const old = get().items.find((m) => m.id === id);
        if (!get().hydrated || !old) return { ok: false, reason: "没找到该附件" };
        const name = patch.name ?? old.name;
        const mime = patch.mime ?? old.mime;
        let next: AttachmentMeta;
        let releaseOld: (() => void) | null = null;
        const file = patch.file;
        if (file) {
          const others = get().items.filter((m) => m.id !== id);
          const limit = checkAttachmentLimits(file, others.filter(ownedBy(old.owner)), others);
          if (!limit.ok) return limit;
          const blobId = newAttachmentId();
          next = { ...old, name, mime, bytes: file.size, blobId };
          const stored = await storeBlob(blobId, file, (actual) => {
            const current = get().items.find((m) => m.id === id);
            if (current !== old || (stillValid && !stillValid()))
              return { ok: false, reason: "操作已停止或附件已改变，请重新查询" };
            const rest = get().items.filter((m) => m.id !== id);
            const again = checkAttachmentLimits(
              { name: file.name, size: actual },
              rest.filter(ownedBy(old.owner)),
              rest,
            );
            if (!again.ok) return again;
            releaseOld = pinBlob(blobKeyOf(old));
            next = { ...next, bytes: actual };
            replace(old, next);
            return { ok: true };
          });
          if (!stored.ok) return stored;
        } else {
          if ((stillValid && !stillValid()) || (name === old.name && mime === old.mime))
            return { ok: false, reason: "附件没有改动" };
          next = { ...old, name, mime };
          replace(old, next);
        }
        const updated = next;
        try {
          await save();
        } catch (error) {
          replace(updated, old);
          throw error;
        } finally {
          (releaseOld as (() => void) | null)?.();
        }
        activity(old.owner, `修改了附件「${name}」`);
        const contentChanged = blobKeyOf(old) !== blobKeyOf(updated);
        ports().toasts.push({
          text: `已修改附件「${name}」`,
          icon: "undo",
          actionLabel: "撤销",
          undo: true,
          onAction: async () => {
            if (contentChanged && !(await blobExists(blobKeyOf(old)))) {
              ports().toasts.push({ text: "原附件已回收，已保留当前版本", icon: "bell" });
              return;
            }
            if (!get().items.includes(updated)) return false;
            replace(updated, old);
            await save().catch(() => undefined);
          },
        });
        return { ok: true, meta: updated };
      },

      async remove(id) {
        const meta = get().items.find((m) => m.id === id);
        if (!meta) return;
        set({ items: get().items.filter((m) => m !== meta) });
        try {
          await save();
        } catch (error) {
          if (!get().items.some((m) => m.id === id)) set({ items: [...get().items, meta] });
          throw error;
        }
        activity(meta.owner, `删了附件「${meta.name}」`);
        ports().toasts.push({
          text: `已删除附件「${meta.name}」`,
          icon: "undo",
          actionLabel: "撤销",
          undo: true,
          onAction: () => get().restoreMeta(meta),
        });
      },

      async restoreMeta(meta) {
        if (get().items.some((m) => m.id === meta.id)) return false;
        // Bringing back metadata whose bytes were collected would leave an attachment that never opens.
        const release = pinBlob(blobKeyOf(meta));
        try {
          if (!(await blobExists(blobKeyOf(meta)))) return false;
          if (get().items.some((m) => m.id === meta.id)) return false;
          set({ items: [...get().items, meta] });
        } finally {
          release();
        }
        await save();
        activity(meta.owner, `撤销了删附件「${meta.name}」`);
        return true;
      },

      async dropMeta(ids) {
        if (ids.length === 0) return;
        const drop = new Set(ids);
        const items = get().items;
        if (!items.some((m) => drop.has(m.id))) return;
        set({ items: items.filter((m) => !drop.has(m.id)) });
        await save();
      },

      listFor(owner) {
        return get().items.filter(ownedBy(owner));
      },

      async read(id) {
        const meta = get().items.find((m) => m.id === id);
        return getBlobStore().read(meta ? blobKeyOf(meta) : id);
      },

      flush: () => save(),
    };
  });
}

export type AttachmentsStore = ReturnType<typeof createAttachmentsStore>;

/** The page's attachments. */
export const useAttachments: AttachmentsStore = createAttachmentsStore();

/** Saves the page's list (data export). */
export function flushAttachments(): Promise<void> {
  return useAttachments.getState().flush();
}
