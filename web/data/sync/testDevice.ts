// A device for sync tests and benchmarks: its own lists, its own in-memory repository, its own
// client of the (fake) cloud service, and an engine over them whose passes run only on request.
import { createCloudAccount, REFRESH_KEY, TOKEN_KEY } from "../cloud/account";
import { MemoryStorage } from "../cloud/memoryStorage";
import { MemoryRepo } from "../memoryRepo";
import { createSyncEngine, type SyncEngine, type SyncEngineOptions, type SyncStatus, type Timers } from "./engine";
import { emptyLocalState, type LostEdit, type SyncLocalState } from "./model";
import { createSyncTransport } from "./transport";

/** Timers that never fire: passes run when the test calls `flush`. */
export const manualTimers: Timers = {
  setTimeout: () => null,
  clearTimeout: () => {},
  setInterval: () => null,
  clearInterval: () => {},
};

export interface TestDeviceOptions extends Partial<SyncEngineOptions> {
  base: string;
  tokens: { accessToken: string; refreshToken: string };
  device: string;
  userKey: string;
  clock?: () => number;
  /** Another device's repository, for a second account on the same device. */
  repo?: MemoryRepo;
}

export class TestDevice {
  state: SyncLocalState = emptyLocalState();
  readonly repo: MemoryRepo;
  readonly storage = new MemoryStorage();
  readonly statuses: SyncStatus[] = [];
  readonly lostEdits: LostEdit[] = [];
  readonly applied: SyncLocalState[] = [];
  engine: SyncEngine;
  ready = true;
  online = true;
  private listeners = new Set<() => void>();

  constructor(readonly options: TestDeviceOptions) {
    this.repo = options.repo ?? new MemoryRepo();
    this.storage.setItem(TOKEN_KEY, options.tokens.accessToken);
    this.storage.setItem(REFRESH_KEY, options.tokens.refreshToken);
    this.engine = this.makeEngine();
  }

  makeEngine(): SyncEngine {
    const o = this.options;
    const client = createCloudAccount({ base: o.base, storage: this.storage });
    return createSyncEngine({
      transport: createSyncTransport(client),
      kv: this.repo,
      timers: manualTimers,
      getState: () => this.state,
      applyState: async (s) => {
        this.applied.push(s);
        this.state = { ...this.state, ...s };
      },
      subscribe: (fn) => {
        this.listeners.add(fn);
        return () => this.listeners.delete(fn);
      },
      ready: () => this.ready,
      canRun: () => this.online,
      onStatus: (s) => void this.statuses.push(s),
      onLostEdits: (edits) => void this.lostEdits.push(...edits),
      now: o.clock,
      ...o,
    });
  }

  /** Changes the lists as a store would, and tells the listeners. */
  edit(change: (state: SyncLocalState) => Partial<SyncLocalState>): void {
    this.state = { ...this.state, ...change(this.state) };
    for (const fn of [...this.listeners]) fn();
  }
}
