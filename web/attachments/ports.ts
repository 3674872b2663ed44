// What the attachment code needs of other stores. Each port has an in-memory default so this
// folder runs on its own; the application wires the real stores with `configureAttachmentPorts`.
import type { AttachmentOwner } from "./meta";

/** The key-value document store. */
export interface KvPort {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
}

/** A serial write queue: writes run one after another in call order. */
export interface WriteQueue<A extends unknown[]> {
  run(...args: A): Promise<void>;
  settled(): Promise<void>;
}

export type WriteQueueFactory = <A extends unknown[]>(
  writer: (...args: A) => Promise<void>,
  label: string,
) => WriteQueue<A>;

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

export interface ToastInput {
  text: string;
  icon?: "check" | "undo" | "bell";
  actionLabel?: string;
  onAction?: () => unknown;
  undo?: boolean;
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

export function memoryKv(): KvPort {
  const docs = new Map<string, unknown>();
  return {
    async get(key) {
      return docs.has(key) ? structuredClone(docs.get(key)) : null;
    },
    async set(key, value) {
      docs.set(key, structuredClone(value));
    },
  };
}

export const serialWriteQueue: WriteQueueFactory = <A extends unknown[]>(
  writer: (...args: A) => Promise<void>,
  label: string,
) => {
  let tail: Promise<unknown> = Promise.resolve();
  return {
    run(...args: A) {
      const next = tail.then(() => writer(...args));
      tail = next.catch((error) => console.error("[write] " + label + " 写盘失败", error));
      return next;
    },
    settled: () => tail.then(() => undefined),
  };
};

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

let current: AttachmentPorts = defaults();

export function attachmentPorts(): AttachmentPorts {
  return current;
}

/** Wires the real stores in (or test doubles); unspecified ports keep their current value. */
export function configureAttachmentPorts(ports: Partial<AttachmentPorts>): void {
  current = { ...current, ...ports };
}

export function resetAttachmentPorts(): void {
  current = defaults();
}
