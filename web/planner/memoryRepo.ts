// A key-value repository held in memory, with an all-or-nothing multi-key write.
// The default repository of the planner's ports and the one its tests run against.
import type { KvRepo } from "./ports";

export class MemoryRepo implements KvRepo {
  private rows = new Map<string, string>();
  private failures: ((key: string) => boolean)[] = [];
  /** Every committed write, in order, as [key, JSON text]. */
  readonly log: [string, string][] = [];

  /** Makes the next write that touches a matching key fail (once). */
  failNextWrite(match: (key: string) => boolean = () => true): void {
    this.failures.push(match);
  }

  private check(keys: readonly string[]): void {
    const i = this.failures.findIndex((f) => keys.some(f));
    if (i >= 0) {
      this.failures.splice(i, 1);
      throw new Error("write failed: " + keys.join(","));
    }
  }

  async get(key: string): Promise<unknown> {
    const text = this.rows.get(key);
    return text === undefined ? null : JSON.parse(text);
  }

  async set(key: string, value: unknown): Promise<void> {
    await this.setMany([[key, value]]);
  }

  async setMany(entries: readonly (readonly [string, unknown])[]): Promise<void> {
    // Serialise everything before touching a row, so a failure leaves all rows as they were.
    const staged = entries.map(([k, v]) => [k, JSON.stringify(v) ?? "null"] as [string, string]);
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
