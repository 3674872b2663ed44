// A token storage held in memory, for tests and pages without local storage.
import type { TokenStorage } from "./account";

export class MemoryStorage implements TokenStorage {
  map = new Map<string, string>();
  getItem = (k: string) => this.map.get(k) ?? null;
  setItem = (k: string, v: string) => void this.map.set(k, v);
  removeItem = (k: string) => void this.map.delete(k);
}
