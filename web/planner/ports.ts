// What the planner's stores need from the rest of the front end, one function per dependency.
// The defaults keep everything in this page (memory repository, recording toast sink) so the
// stores run in tests; the application wires the real modules with `setPlannerPorts`:
//   getRepo       -> data/repo `getRepo`
//   writeQueue    -> data/repo `writeQueue`
//   pushToast     -> ui/toasts `useToasts.getState().push`
//   dismissToasts -> ui/toasts `dismissScope` / `dismissKey`
//   windowKind    -> the window router's kind
//   track, latencySample -> telemetry
import { portSlot, type Queue as WriteQueue } from "../data/portSlot";
import type { ToastInput } from "../ui/toasts";
import { MemoryRepo } from "./memoryRepo";

export interface KvRepo {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  keys(): Promise<string[]>;
  clear(): Promise<void>;
  /**
   * Writes several keys all or nothing. The SQLite repository does it with one multi-row
   * "INSERT … ON CONFLICT(key) DO UPDATE SET value = excluded.value" statement.
   */
  setMany?(entries: readonly (readonly [string, unknown])[]): Promise<void>;
}

export type { Queue as WriteQueue } from "../data/portSlot";
export type { ToastAction, ToastInput } from "../ui/toasts";

export type WindowKind = "main" | "mini" | "focus";

export interface PlannerPorts {
  getRepo(): Promise<KvRepo>;
  writeQueue<A extends unknown[]>(writer: (...args: A) => Promise<void>, label: string): WriteQueue<A>;
  pushToast(input: ToastInput): number;
  dismissToasts(by: { scope?: string; key?: string }): void;
  windowKind(): WindowKind;
  track(name: string, props: Record<string, unknown>): void;
  latencySample(name: string, ms: number): void;
}

/** A serial queue: each write starts after the previous one settled; failures reject its own promise only. */
export function serialQueue<A extends unknown[]>(writer: (...args: A) => Promise<void>, label: string): WriteQueue<A> {
  let last: Promise<unknown> = Promise.resolve();
  return {
    run(...args) {
      const next = last.then(
        () => writer(...args),
        () => writer(...args),
      );
      last = next.catch((e) => console.error("[write] " + label + " 写盘失败", e));
      return next;
    },
    settled() {
      return last.then(() => undefined);
    },
  };
}

export function windowKindFromHash(hash: string): WindowKind {
  if (hash.startsWith("#/focus-mini")) return "focus";
  if (hash.startsWith("#/mini")) return "mini";
  return "main";
}

/** Toasts pushed through the default sink, newest last. */
export const recordedToasts: (ToastInput & { id: number; dismissed?: boolean })[] = [];

function defaultPorts(): PlannerPorts {
  const repo = new MemoryRepo();
  let toastId = 0;
  return {
    getRepo: async () => repo,
    writeQueue: serialQueue,
    pushToast(input) {
      recordedToasts.push({ ...input, id: ++toastId });
      return toastId;
    },
    dismissToasts(by) {
      for (const t of recordedToasts) if ((by.scope && t.scope === by.scope) || (by.key && t.key === by.key)) t.dismissed = true;
    },
    windowKind: () => windowKindFromHash(typeof location === "undefined" ? "" : location.hash),
    track: () => {},
    latencySample: () => {},
  };
}

const slot = portSlot<PlannerPorts>(defaultPorts, () => {
  recordedToasts.length = 0;
});

export const setPlannerPorts = slot.set;
/** Back to the in-page defaults (a fresh memory repository, an empty toast record). */
export const resetPlannerPorts = slot.reset;
export const ports = slot.get;
/** A store's queue, re-created when the ports change. */
export function lazyQueue<A extends unknown[]>(writer: (...args: A) => Promise<void>, label: string): () => WriteQueue<A> {
  return slot.lazyQueue(writer, label);
}

/**
 * Writes documents all or nothing: through `setMany` when the repository has it, otherwise key by key,
 * putting back the keys already written when a later one fails.
 */
export async function writeDocuments(repo: KvRepo, entries: readonly (readonly [string, unknown])[]): Promise<void> {
  if (repo.setMany) return repo.setMany(entries);
  const before: [string, unknown][] = [];
  for (const [k] of entries) before.push([k, await repo.get(k)]);
  let written = 0;
  try {
    for (const [k, v] of entries) {
      await repo.set(k, v);
      written++;
    }
  } catch (e) {
    for (const [k, v] of before.slice(0, written)) await repo.set(k, v).catch(() => {});
    throw e;
  }
}
