// What the attachment code needs of other stores. Each port has an in-memory default so this
// folder runs on its own; the application wires the real stores with `configureAttachmentPorts`.
import type { KvRepo, WriteQueueFactory } from "../data/kv";
import { MemoryRepo } from "../data/memoryRepo";
import { portSlot } from "../data/portSlot";
import { writeQueue } from "../data/repo";
import type { ToastInput } from "../ui/toasts";
import type { AttachmentOwner } from "./meta";

export type { KvRepo, WriteQueue, WriteQueueFactory } from "../data/kv";
export type { ToastInput } from "../ui/toasts";

/** The key-value document store: only reads and writes of whole documents are used here. */
export type KvPort = Pick<KvRepo, "get" | "set">;

export interface ScheduleSnapshot {
  loaded: boolean;
  events: readonly { id: string }[];
  todos: readonly { id: string }[];
  /** To-dos in the trash. */
  trash: readonly { id: string }[];
}

export interface SchedulePort {
  snapshot(): ScheduleSnapshot;
  /** Called on every schedule change. Returns an unsubscribe function. */
  subscribe(listener: () => void): () => void;
  /** Appends {at, text} to the owner's activity list; nothing when the owner is gone. */
  appendActivity(owner: AttachmentOwner, text: string, at: string): void;
  /** Drops time slots whose to-do is gone. */
  reapOrphanSlots(): void;
}

export interface ToastPort {
  push(input: ToastInput): void;
  /** True while any in-app toast is visible. */
  showing(): boolean;
}

/**
 * Undo that outlives a toast: the keyboard undo history and the assistant's receipt cards.
 * While `pending()` is true a removal may still be undone, so nothing is collected; owners in
 * `heldOwners()` ("kind:id") count as live.
 */
export interface UndoGuardPort {
  pending(): boolean;
  heldOwners(): ReadonlySet<string>;
}

export interface AttachmentPorts {
  kv: KvPort;
  writeQueue: WriteQueueFactory;
  schedule: SchedulePort;
  toasts: ToastPort;
  undo: UndoGuardPort;
}

/** A document store kept in memory (tests and pages without a repository). */
export function memoryKv(): MemoryRepo {
  return new MemoryRepo();
}

/** The serial write queue (the application's own). */
export const serialWriteQueue: WriteQueueFactory = writeQueue;

/** A schedule kept in memory (tests and pages without the planner). */
export class MemorySchedule implements SchedulePort {
  state: ScheduleSnapshot = { loaded: true, events: [], todos: [], trash: [] };
  activity: { owner: AttachmentOwner; text: string; at: string }[] = [];
  reaped = 0;
  private listeners = new Set<() => void>();

  snapshot(): ScheduleSnapshot {
    return this.state;
  }
  set(patch: Partial<ScheduleSnapshot>): void {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l();
  }
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  appendActivity(owner: AttachmentOwner, text: string, at: string): void {
    const list = owner.kind === "event" ? this.state.events : this.state.todos;
    if (list.some((item) => item.id === owner.id)) this.activity.push({ owner, text, at });
  }
  reapOrphanSlots(): void {
    this.reaped++;
  }
}

/** Toasts kept in memory; `expire` ends them. */
export class MemoryToasts implements ToastPort {
  shown: ToastInput[] = [];
  visible = 0;
  push(input: ToastInput): void {
    this.shown.push(input);
    this.visible++;
  }
  showing(): boolean {
    return this.visible > 0;
  }
  expire(): void {
    this.visible = 0;
  }
  last(): ToastInput | undefined {
    return this.shown[this.shown.length - 1];
  }
}

export class MemoryUndoGuard implements UndoGuardPort {
  isPending = false;
  held = new Set<string>();
  pending(): boolean {
    return this.isPending;
  }
  heldOwners(): ReadonlySet<string> {
    return this.held;
  }
}

function defaults(): AttachmentPorts {
  return {
    kv: memoryKv(),
    writeQueue: serialWriteQueue,
    schedule: new MemorySchedule(),
    toasts: new MemoryToasts(),
    undo: new MemoryUndoGuard(),
  };
}

const slot = portSlot<AttachmentPorts>(defaults);

export const attachmentPorts = slot.get;
/** Wires the real stores in (or test doubles); unspecified ports keep their current value. */
export const configureAttachmentPorts = slot.set;
