// The repository every persistent store reads and writes whole JSON documents through.
export interface KvRepo {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  /** Writes several keys all or nothing. */
  setMany(entries: readonly (readonly [string, unknown])[]): Promise<void>;
  keys(): Promise<string[]>;
  clear(): Promise<void>;
}

/** JSON text of a stored value; `undefined` is stored as null. */
export function toJsonText(value: unknown): string {
  return JSON.stringify(value) ?? "null";
}
