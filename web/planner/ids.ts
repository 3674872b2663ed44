// Per-store id counters. The clock seed alone repeats every 100 s of page loads, so each
// counter is also moved past the highest number already stored before it hands out ids.

export interface IdCounter {
  next(prefix: string): string;
  /** Moves the counter past every stored id of the form prefix + digits. */
  seePast(ids: Iterable<string | undefined>): void;
}

export function createIdCounter(prefixes: readonly string[]): IdCounter {
  let counter: number | null = null;
  const pattern = new RegExp("^(?:" + prefixes.join("|") + ")(\\d{1,15})$");
  const seed = () => {
    if (counter === null) counter = Date.now() % 100_000;
    return counter;
  };
  return {
    next(prefix) {
      counter = seed() + 1;
      return prefix + counter;
    },
    seePast(ids) {
      let c = seed();
      for (const id of ids) {
        const m = id ? pattern.exec(id) : null;
        if (m) c = Math.max(c, Number(m[1]));
      }
      counter = c;
    },
  };
}

/** The shape of a stored item id ("i" + digits, or a repeating to-do's "repeat:<series>:<n>"). */
export const ITEM_ID_PATTERN = /^[A-Za-z0-9_.:-]{1,128}$/;
