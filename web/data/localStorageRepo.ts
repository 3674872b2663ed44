// The browser-mode repository: each document under "nysk:" + key in local storage.
import { toJsonText, type KvRepo } from "./kv";

export const LS_PREFIX = "nysk:";

export const readDeniedText = (key: string) => "localStorage 读不到(nysk:" + key + ")—— 不是没有数据,是这次访问被拒";
export const corruptText = (key: string) =>
  "localStorage 数据格式损坏(nysk:" + key + ")—— 已保留原记录，不会按空数据处理";
export const writeFailedText = (key: string) => "localStorage 写不进(nysk:" + key + ")";

export class LocalStorageRepo implements KvRepo {
  constructor(private readonly storage: Storage) {}

  private raw(key: string): string | null {
    try {
      return this.storage.getItem(LS_PREFIX + key);
    } catch (cause) {
      throw new Error(readDeniedText(key), { cause });
    }
  }

  private write(key: string, text: string): void {
    try {
      this.storage.setItem(LS_PREFIX + key, text);
    } catch (cause) {
      throw new Error(writeFailedText(key), { cause });
    }
  }

  async get(key: string): Promise<unknown> {
    const raw = this.raw(key);
    if (raw === null) return null;
    try {
      return JSON.parse(raw);
    } catch (cause) {
      throw new Error(corruptText(key), { cause });
    }
  }

  async getMany(keys: readonly string[]): Promise<unknown[]> {
    return Promise.all(keys.map((key) => this.get(key)));
  }

  async set(key: string, value: unknown): Promise<void> {
    this.write(key, toJsonText(value));
  }

  /** Writes every key, or puts the earlier ones back when a later one fails. */
  async setMany(entries: readonly (readonly [string, unknown])[]): Promise<void> {
    const before = entries.map(([k]) => [k, this.raw(k)] as const);
    let written = 0;
    try {
      for (const [k, v] of entries) {
        this.write(k, toJsonText(v));
        written++;
      }
    } catch (e) {
      for (const [k, old] of before.slice(0, written).reverse()) {
        try {
          if (old === null) this.storage.removeItem(LS_PREFIX + k);
          else this.storage.setItem(LS_PREFIX + k, old);
        } catch {
          /* the first failure is the one reported */
        }
      }
      throw e;
    }
  }

  async keys(): Promise<string[]> {
    const out: string[] = [];
    for (let i = 0; i < this.storage.length; i++) {
      const name = this.storage.key(i);
      if (name?.startsWith(LS_PREFIX)) out.push(name.slice(LS_PREFIX.length));
    }
    return out;
  }

  async clear(): Promise<void> {
    for (const key of await this.keys()) this.storage.removeItem(LS_PREFIX + key);
  }
}
