// The one load of the turn's code: started by the first turn, shared by every later need, and
// tried again after a failed load.
export type TurnCode = typeof import("./turnCode");

export interface TurnCodeLoader {
  /** The loaded module, or a load in flight (a failed load is forgotten, so the next call retries). */
  load(): Promise<TurnCode>;
  /** The module once loaded. */
  loaded(): TurnCode | undefined;
}

export function turnCodeLoader(importer: () => Promise<TurnCode> = () => import("./turnCode")): TurnCodeLoader {
  let code: TurnCode | undefined;
  let pending: Promise<TurnCode> | undefined;
  return {
    load() {
      if (code) return Promise.resolve(code);
      pending ??= importer().then(
        (m) => (code = m),
        (error: unknown) => {
          pending = undefined;
          throw error;
        },
      );
      return pending;
    },
    loaded: () => code,
  };
}
