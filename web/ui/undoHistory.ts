// The last 200 undoable changes and the mark of the user's last input.

export const UNDO_LIMIT = 200;

export interface UndoEntry {
  id: number;
  at: number;
  label: string;
  key?: string;
  run: () => unknown;
  redo?: () => unknown;
  undone: boolean;
}

export interface PushUndoOptions {
  at?: number;
  key?: string;
  redo?: () => unknown;
}

export type UndoResult = "done" | "noop";

function isThenable(value: unknown): value is PromiseLike<unknown> {
  return typeof (value as { then?: unknown } | null)?.then === "function";
}

/**
 * A plain false means the thing to undo is gone. An undo that works asynchronously counts
 * only once it resolves true; a rejection (or a throw) counts as not undone.
 */
async function settleRun(value: unknown): Promise<UndoResult> {
  if (!isThenable(value)) return value === false ? "noop" : "done";
  try {
    return (await value) === true ? "done" : "noop";
  } catch (err) {
    console.warn("[undo] undo failed", err);
    return "noop";
  }
}

export function createUndoHistory(now: () => number = Date.now) {
  let entries: UndoEntry[] = [];
  let counter = 0;
  let mark: number | undefined;

  return {
    pushUndo(label: string, run: () => unknown, opts: PushUndoOptions = {}): number {
      const entry: UndoEntry = {
        id: ++counter,
        at: opts.at ?? now(),
        label,
        key: opts.key,
        run,
        redo: opts.redo,
        undone: false,
      };
      entries.push(entry);
      if (entries.length > UNDO_LIMIT) entries = entries.slice(entries.length - UNDO_LIMIT);
      return entry.id;
    },

    /** Undoes once; false when the entry is missing or already undone. */
    undoEntry(id: number): Promise<false | UndoResult> {
      const entry = entries.find((e) => e.id === id);
      if (!entry || entry.undone) return Promise.resolve(false);
      entry.undone = true;
      let value: unknown;
      try {
        value = entry.run();
      } catch (err) {
        console.warn("[undo] undo failed", err);
        return Promise.resolve("noop");
      }
      return settleRun(value);
    },

    entry(id: number): UndoEntry | undefined {
      return entries.find((e) => e.id === id);
    },

    /** The newest not-undone entry, if it happened at or after the mark. */
    latestUndoable(since: number | undefined): UndoEntry | undefined {
      if (since === undefined) return undefined;
      for (let i = entries.length - 1; i >= 0; i--) {
        const e = entries[i];
        if (e.undone) continue;
        return e.at >= since ? e : undefined;
      }
      return undefined;
    },

    markInteraction(time: number = now()): void {
      mark = time;
    },

    lastInteraction(): number | undefined {
      return mark;
    },

    size(): number {
      return entries.length;
    },

    /** For tests: forget everything. */
    reset(): void {
      entries = [];
      counter = 0;
      mark = undefined;
    },
  };
}

export type UndoHistory = ReturnType<typeof createUndoHistory>;

export const undoHistory: UndoHistory = createUndoHistory();
