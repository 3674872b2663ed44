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

/** Stored bytes as a byte array; the checks go by tag since stored values may come from another realm. */
export function asBytes(value: unknown): Uint8Array | null {
  const tag = Object.prototype.toString.call(value);
  if (tag === "[object Uint8Array]") {
    if (value instanceof Uint8Array) return value;
    const v = value as { buffer: ArrayBuffer; byteOffset: number; byteLength: number };
    return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  }
  if (tag === "[object ArrayBuffer]") return new Uint8Array(value as ArrayBuffer);
  return null;
}
