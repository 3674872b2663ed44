// `useMemory`: the memory facts, one document under `memories`, newest first.
import { create } from "zustand";
import { guardHydrated, readFailedText } from "../../data/repo";
import { appStoreDeps, type StoreDeps } from "../storeDeps";
import {
  cutFact,
  guessCategory,
  memoryIds,
  type MemoryCategory,
  type MemoryFact,
  type MemorySourceKind,
} from "./facts";

export interface AddOptions {
  category?: MemoryCategory;
  source?: { kind: MemorySourceKind; at: string };
}

export interface MemoryState {
  facts: MemoryFact[];
  hydrated: boolean;
  hydrate(): Promise<void>;
  /** Answers the new fact's id, or null for an empty text. */
  add(text: string, options?: AddOptions): string | null;
  update(id: string, text: string): void;
  remove(id: string): void;
  restore(fact: MemoryFact): void;
  applySync(facts: MemoryFact[]): void;
  flushMemory(): Promise<void>;
}

export const MEMORY_KEY = "memories";

export function createMemoryStore(deps: StoreDeps = appStoreDeps, ids = memoryIds) {
  let queue: ReturnType<StoreDeps["writeQueue"]> | null = null;
  let last: Promise<void> = Promise.resolve();

  return create<MemoryState>()((set, get) => {
    const write = guardHydrated(
      "memory",
      () => get().hydrated,
      async (facts: MemoryFact[]) => {
        try {
          await (await deps.getRepo()).set(MEMORY_KEY, facts);
        } catch (e) {
          console.error("[memory] 记忆保存失败", e);
          throw e;
        }
      },
    );
    const enqueue = (): Promise<void> => {
      queue ??= deps.writeQueue(write, "记忆");
      const p = queue.run(get().facts);
      last = p.catch(() => {});
      return p;
    };
    const change = (facts: MemoryFact[]) => {
      set({ facts });
      void enqueue().catch(() => {});
    };

    return {
      facts: [],
      hydrated: false,

      async hydrate() {
        let stored: unknown;
        try {
          stored = await (await deps.getRepo()).get(MEMORY_KEY);
        } catch (e) {
          console.error(readFailedText("memory"), e);
          return;
        }
        const facts = Array.isArray(stored)
          ? (stored as MemoryFact[]).filter((f) => f && typeof f.id === "string")
          : [];
        ids.seePast(facts.map((f) => f.id));
        set({ facts, hydrated: true });
        if (stored == null) void enqueue().catch(() => {});
      },

      add(text, options = {}) {
        const trimmed = cutFact(text);
        if (!trimmed) return null;
        const fact: MemoryFact = {
          id: ids.next("m"),
          text: trimmed,
          createdAt: new Date().toISOString(),
          category: options.category ?? guessCategory(trimmed),
          ...(options.source ? { source: options.source } : {}),
        };
        change([fact, ...get().facts]);
        return fact.id;
      },

      update(id, text) {
        const next = cutFact(text);
        if (!get().facts.some((f) => f.id === id)) return;
        change(get().facts.map((f) => (f.id === id ? { ...f, text: next || f.text } : f)));
      },

      remove(id) {
        if (!get().facts.some((f) => f.id === id)) return;
        change(get().facts.filter((f) => f.id !== id));
      },

      restore(fact) {
        if (get().facts.some((f) => f.id === fact.id)) return;
        ids.seePast([fact.id]);
        change([fact, ...get().facts]);
      },

      applySync(facts) {
        ids.seePast(facts.map((f) => f.id));
        change(facts);
      },

      async flushMemory() {
        await enqueue();
        await last;
      },
    };
  });
}

export type MemoryStore = ReturnType<typeof createMemoryStore>;
// The application's instance is made with the assistant (see stores.ts).
