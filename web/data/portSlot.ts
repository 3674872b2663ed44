// One store family's outside dependencies: in-page defaults, replaced by the application's wiring.
// Queues made through `lazyQueue` are made again whenever the dependencies change.
export interface Queue<A extends unknown[]> {
  run(...args: A): Promise<void>;
  settled(): Promise<void>;
}

export interface QueueMaker {
  writeQueue<A extends unknown[]>(writer: (...args: A) => Promise<void>, label: string): Queue<A>;
}

export function portSlot<P extends QueueMaker>(defaults: () => P, onReset: () => void = () => {}) {
  let current = defaults();
  let generation = 0;
  return {
    get: (): P => current,
    set(next: Partial<P>): void {
      current = { ...current, ...next };
      generation++;
    },
    reset(): void {
      onReset();
      current = defaults();
      generation++;
    },
    lazyQueue<A extends unknown[]>(writer: (...args: A) => Promise<void>, label: string): () => Queue<A> {
      let q: Queue<A> | undefined;
      let gen = -1;
      return () => {
        if (!q || gen !== generation) {
          q = current.writeQueue(writer, label);
          gen = generation;
        }
        return q;
      };
    },
  };
}
