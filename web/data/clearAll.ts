// "清除全部数据": stop everything that writes, wipe the device's data, sign out, reload.

/** The only local-storage entry a clear keeps: the telemetry opt-out. */
export const KEEP_ON_CLEAR: readonly string[] = ["nysk_telemetry_off"];

export interface ClearAllDeps {
  /**
   * Stops every background writer before anything is removed: the sync engine without saving
   * its state, the reminder engine, timers that write. Run in order; a failure stops the clear.
   */
  stopWriters: readonly (() => void | Promise<void>)[];
  /** Stops every store's queued and later writes for good; resolves when the running ones ended. */
  sealWrites(): Promise<void>;
  /** Removes every attachment's bytes and its opened copies, and stores an empty list. */
  clearAttachments(): Promise<void>;
  /** Empties every table of the database. */
  clearRepository(): Promise<void>;
  /** Forgets the sign-in: the tokens wherever they are kept (the keyring included). */
  removeTokens(): Promise<void>;
  storage: Pick<Storage, "length" | "key" | "removeItem">;
  reload(): void;
}

/** Removes "nysk_token" and every "nysk:"/"nysk_" entry except those kept. */
export function clearLocalStorage(storage: ClearAllDeps["storage"]): void {
  const names: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const name = storage.key(i);
    if (name !== null) names.push(name);
  }
  for (const name of names) {
    const ours = name === "nysk_token" || name.startsWith("nysk:") || name.startsWith("nysk_");
    if (ours && !KEEP_ON_CLEAR.includes(name)) storage.removeItem(name);
  }
}

/** Runs every step in order and stops at the first failure (nothing is reloaded then). */
export async function clearAllData(deps: ClearAllDeps): Promise<void> {
  for (const stop of deps.stopWriters) await stop();
  await deps.sealWrites();
  await deps.clearAttachments();
  await deps.clearRepository();
  await deps.removeTokens();
  clearLocalStorage(deps.storage);
  deps.reload();
}
