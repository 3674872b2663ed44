// What the planner's stores need from the rest of the front end, one function per dependency.
// The defaults keep everything in this page (memory repository, recording toast sink) so the
// stores run in tests; the application wires the real modules with `setPlannerPorts`:
//   getRepo       -> data/repo `getRepo`
//   writeQueue    -> data/repo `writeQueue`
//   pushToast     -> ui/toasts `useToasts.getState().push`
//   dismissToasts -> ui/toasts `dismissScope` / `dismissKey`
//   windowKind    -> the window router's kind
//   track, startLatency -> telemetry `track`, `probeLatency`
import type { KvRepo, WriteQueueFactory } from "../data/kv";
import { MemoryRepo } from "../data/memoryRepo";
import { portSlot } from "../data/portSlot";
export { storeQueue } from "../data/portSlot";
import { writeQueue } from "../data/repo";
import type { WindowKind } from "../shell/windows";
import { resolveWindowKind } from "../shell/windows";
import type { ToastInput } from "../ui/toasts";

export type { KvRepo, WriteQueue } from "../data/kv";
export type { ToastAction, ToastInput } from "../ui/toasts";
export type { WindowKind } from "../shell/windows";

export interface PlannerPorts {
  getRepo(): Promise<KvRepo>;
  writeQueue: WriteQueueFactory;
  pushToast(input: ToastInput): number;
  dismissToasts(by: { scope?: string; key?: string }): void;
  windowKind(): WindowKind;
  track(name: string, props: Record<string, unknown>): void;
  /** Starts a response-time probe of an interaction that began at `start` (performance clock). */
  startLatency(kind: "todo_toggle", start: number): void;
}

/** Toasts pushed through the default sink, newest last. */
export const recordedToasts: (ToastInput & { id: number; dismissed?: boolean })[] = [];

/** The in-page ports: a fresh memory repository, toasts into `recordedToasts`. */
export function plannerDefaults(): PlannerPorts {
  const repo = new MemoryRepo();
  let toastId = 0;
  return {
    getRepo: async () => repo,
    writeQueue,
    pushToast(input) {
      recordedToasts.push({ ...input, id: ++toastId });
      return toastId;
    },
    dismissToasts(by) {
      for (const t of recordedToasts)
        if ((by.scope && t.scope === by.scope) || (by.key && t.key === by.key)) t.dismissed = true;
    },
    windowKind: () => resolveWindowKind(typeof location === "undefined" ? "" : location.hash),
    track: () => {},
    startLatency: () => {},
  };
}

const slot = portSlot<PlannerPorts>(plannerDefaults);

export const setPlannerPorts = slot.set;
export const ports = slot.get;

/**
 * Writes documents all or nothing: through `setMany` when the repository has it, otherwise key by key,
 * putting back the keys already written when a later one fails.
 */
export async function writeDocuments(
  repo: Omit<KvRepo, "setMany" | "getMany"> & Partial<Pick<KvRepo, "setMany">>,
  entries: readonly (readonly [string, unknown])[],
): Promise<void> {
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
