// A key-value repository held in memory, with an all-or-nothing multi-key write: the default
// repository of the stores' ports and the one their tests run against.
import { toJsonText, type KvRepo } from "./kv";

export class MemoryRepo implements KvRepo {
  /** Stored JSON text by key. */
  readonly rows = new Map<string, string>();
  /** Every committed write, in order, as [key, JSON text]. */
  readonly log: [string, string][] = [];
  /** While true every write fails. */
  failWrites = false;
  /** While true every read fails. */
  failReads = false;
  private failures: ((key: string) => boolean)[] = [];

  constructor(seed: Record<string, unknown> = {}) {
    for (const [k, v] of Object.entries(seed)) this.rows.set(k, toJsonText(v));
  }

  /** Makes the next write that touches a matching key fail (once). */
  failNextWrite(match: (key: string) => boolean = () => true): void {
    this.failures.push(match);
  }

  private check(keys: readonly string[]): void {
    if (this.failWrites) throw new Error("write failed: " + keys.join(","));
    const i = this.failures.findIndex((f) => keys.some(f));
    if (i >= 0) {
      this.failures.splice(i, 1);
      throw new Error("write failed: " + keys.join(","));
    }
  }

  async get(key: string): Promise<unknown> {
    if (this.failReads) throw new Error("read failed: " + key);
    const text = this.rows.get(key);
    return text === undefined ? null : JSON.parse(text);
  }

  async getMany(keys: readonly string[]): Promise<unknown[]> {
    return Promise.all(keys.map((key) => this.get(key)));
  }

  async set(key: string, value: unknown): Promise<void> {
    await this.setMany([[key, value]]);
  }

  async setMany(entries: readonly (readonly [string, unknown])[]): Promise<void> {
    // Serialise everything before touching a row, so a failure leaves all rows as they were.
    const staged = entries.map(([k, v]) => [k, toJsonText(v)] as [string, string]);
    this.check(staged.map(([k]) => k));
    for (const [k, text] of staged) {
      this.rows.set(k, text);
      this.log.push([k, text]);
    }
  }

  async keys(): Promise<string[]> {
    return [...this.rows.keys()].sort();
  }

  async clear(): Promise<void> {
    this.rows.clear();
  }

  /** The stored JSON text of a key (tests). */
  raw(key: string): string | undefined {
    return this.rows.get(key);
  }
}
