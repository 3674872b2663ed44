// One interface for the bytes of attachments; the platform's store is chosen once per page.
export interface BlobStore {
  write(key: string, bytes: Uint8Array): Promise<void>;
  read(key: string): Promise<Uint8Array | null>;
  remove(key: string): Promise<void>;
  clear(): Promise<number>;
  list(): Promise<string[]>;
  /** Only the desktop store can hand a file to the system's default application. */
  open?(key: string, name: string): Promise<void>;
}

export function sortedKeys(keys: Iterable<string>): string[] {
  return [...keys].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

export function asBytes(value: unknown): Uint8Array | null {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  return null;
}
