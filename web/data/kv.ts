// The key-value repository every persistent store reads and writes whole JSON documents through,
// and the serial write queue each store writes with. Declared here once; imported everywhere.
export interface KvRepo {
  get(key: string): Promise<unknown>;
  /** Reads several keys at once: their values in the keys' order, null for a missing key. */
  getMany(keys: readonly string[]): Promise<unknown[]>;
  set(key: string, value: unknown): Promise<void>;
  /**
   * Writes several keys all or nothing. The SQLite repository does it with one multi-row
   * "INSERT … ON CONFLICT(key) DO UPDATE SET value = excluded.value" statement.
   */
  setMany(entries: readonly (readonly [string, unknown])[]): Promise<void>;
  keys(): Promise<string[]>;
  clear(): Promise<void>;
}

/** A serial queue: each write starts after the previous one settled; a failure rejects only its own promise. */
export interface WriteQueue<A extends unknown[]> {
  run(...args: A): Promise<void>;
  /** Resolves (never rejects) once every write queued so far has settled. */
  settled(): Promise<void>;
}

export type WriteQueueFactory = <A extends unknown[]>(
  writer: (...args: A) => Promise<void>,
  label: string,
) => WriteQueue<A>;

/** A port set that makes its stores' write queues. */
export interface QueueMaker {
  writeQueue: WriteQueueFactory;
}

/** JSON text of a stored value; `undefined` is stored as null. */
export function toJsonText(value: unknown): string {
  return JSON.stringify(value) ?? "null";
}
