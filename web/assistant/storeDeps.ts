// What the assistant's stores need from the data layer: the repository and a serial write queue.
import { getRepo, writeQueue, type KvRepo, type WriteQueue } from "../data/repo";

export interface StoreDeps {
  getRepo(): Promise<KvRepo>;
  writeQueue<A extends unknown[]>(writer: (...args: A) => Promise<void>, label: string): WriteQueue<A>;
}

export const appStoreDeps: StoreDeps = { getRepo, writeQueue };
