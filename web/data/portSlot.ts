// The one mechanism for a subsystem's outside dependencies: a port set with in-page defaults
// (so the subsystem runs alone in tests), replaced entry by entry when the application joins it
// to the others. Queues made through `lazyQueue` are made again whenever the ports change.
import type { QueueMaker, WriteQueue } from "./kv";

export type { WriteQueue as Queue } from "./kv";

export interface PortSlot<P extends object> {
  get(): P;
  /** Replaces the given entries; the others keep their current value. */
  set(next: Partial<P>): void;
  /** A store's queue made with the current ports' `writeQueue`, re-made when the ports change. */
  lazyQueue<A extends unknown[]>(writer: (...args: A) => Promise<void>, label: string): () => WriteQueue<A>;
}

export function portSlot<P extends object>(defaults: () => P): PortSlot<P> {
  let current = defaults();
  let generation = 0;
  return {
    get: () => current,
    set(next) {
      current = { ...current, ...next };
      generation++;
    },
    lazyQueue<A extends unknown[]>(writer: (...args: A) => Promise<void>, label: string) {
      let q: WriteQueue<A> | undefined;
      let gen = -1;
      return () => {
        if (!q || gen !== generation) {
          q = (current as unknown as QueueMaker).writeQueue(writer, label);
          gen = generation;
        }
        return q;
      };
    },
  };
}

/**
 * A store's own write queue over its ports' queue maker, made again when that maker changes;
 * `settled` also waits for the last write's outcome to be taken.
 */
export function storeQueue<A extends unknown[]>(
  p: () => QueueMaker,
  writer: (...args: A) => Promise<void>,
  label: string,
): { run(...args: A): Promise<void>; settled(): Promise<void> } {
  let queue: WriteQueue<A> | null = null;
  let maker: QueueMaker["writeQueue"] | null = null;
  let last: Promise<void> = Promise.resolve();
  const current = () => {
    const m = p().writeQueue;
    if (!queue || m !== maker) {
      queue = m(writer, label);
      maker = m;
    }
    return queue;
  };
  return {
    run(...args) {
      const run = current().run(...args);
      last = run.catch(() => {});
      return run;
    },
    settled: () => current().settled().then(() => last),
  };
}
