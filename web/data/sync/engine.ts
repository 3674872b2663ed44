// One account's synchronisation on this device: notices local changes, pushes the outbox,
// pulls the other devices' changes page by page and merges them into the stores.
import type { KvRepo } from "../kv";
import { diffForPush } from "./diff";
import { mergePulled } from "./merge";
import {
  fromWireId,
  isStamp,
  mergeTombstones,
  namespaceParentId,
  stampBeats,
  stateFromWire,
  stateToWire,
  SYNC_KINDS,
  toWireId,
  type KindCounts,
  type LostEdit,
  type SyncChange,
  type SyncItem,
  type SyncKind,
  type SyncLocalState,
  type SyncSnapshot,
} from "./model";
import {
  bringBack,
  claim,
  countByKind,
  decline,
  mineOnlyView,
  OWNED_LISTS,
  ownershipOf,
  ownKey,
  recordsWith,
  restoreOwnership,
  type OwnedRef,
  type SyncOwnership,
} from "./ownership";

export const SYNC_DEBOUNCE_MS = 800;
export const SYNC_PERIOD_MS = 60_000;
export const SYNC_RETRY_BASE_MS = 1000;
export const SYNC_RETRY_MAX_MS = 60_000;
export const SYNC_PUSH_BATCH = 200;
export const SYNC_PUSH_REQUESTS = 50;
export const SYNC_PULL_PAGE = 500;
export const SYNC_PULL_PAGES = 100;
export const SYNC_STATE_SAVE_MS = 500;
export const SYNC_CLOCK_JUMP_MS = 30_000;

export const OWNERSHIP_KEY = "sync:ownership";
export const CLOCK_KEY = "sync:clock";
export const engineStateKey = (userKey: string) => "sync:" + userKey;

export type SyncPhase = "off" | "idle" | "syncing" | "error" | "needs-choice";

export interface SyncStatus {
  phase: SyncPhase;
  lastOkAt: number | null;
  failingSince: number | null;
  lastError: string;
  pending: number;
  stuck: number;
  leftBehind: number;
  leftBehindBy: KindCounts;
  pushedTotal: number;
  localItems: number;
  localItemsMine: number;
  localItemsForeign: number;
  cloudSeq: number;
  choice?: KindCounts;
}

export const initialSyncStatus = (): SyncStatus => ({
  phase: "off",
  lastOkAt: null,
  failingSince: null,
  lastError: "",
  pending: 0,
  stuck: 0,
  leftBehind: 0,
  leftBehindBy: {},
  pushedTotal: 0,
  localItems: 0,
  localItemsMine: 0,
  localItemsForeign: 0,
  cloudSeq: 0,
});

export interface SyncTransport {
  push(body: { device: string; changes: SyncChange[] }): Promise<{ now?: unknown }>;
  pull(since: number, limit: number): Promise<{ now?: unknown; items?: unknown }>;
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface SyncEngineOptions {
  transport: SyncTransport;
  kv: KvRepo;
  userKey: string;
  device: string;
  getState(): SyncLocalState;
  applyState(state: SyncLocalState): Promise<void>;
  subscribe(listener: () => void): () => void;
  ready(): boolean;
  canRun(): boolean;
  onStatus?(status: SyncStatus): void;
  onLostEdits?(edits: LostEdit[]): void;
  now?(): number;
  /** Tests: other timers, and smaller batches and pages. */
  timers?: Timers;
  pushBatch?: number;
  pullPage?: number;
}

export interface StuckChange {
  change: SyncChange;
  why: string;
}

export interface SyncEngineState {
  v: 1;
  snap: SyncSnapshot;
  outbox: Record<string, SyncChange>;
  cursor: number;
  stuck: Record<string, StuckChange>;
  pushedTotal: number;
  lastOkAt: number | null;
}

const pageTimers: Timers = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
};

const REJECTED_INDEX = /(?:^|;)changes\.(\d+)\./;
/** Statuses that refuse the request itself; retrying the same request cannot help. */
const refusesRequest = (status: unknown) =>
  typeof status === "number" && status >= 400 && status < 500 && ![401, 403, 408, 429].includes(status);

const errorStatus = (e: unknown) => (e as { status?: unknown } | null)?.status;
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const changeKey = (c: Pick<SyncChange, "kind" | "itemId">) => c.kind + "/" + c.itemId;

/** A newer change of the same record laid over a queued one. */
export function mergeIntoOutbox(old: SyncChange | undefined, next: SyncChange): SyncChange {
  if (!old) return next;
  const fields = { ...old.fields };
  const fieldTs = { ...old.fieldTs };
  for (const [f, v] of Object.entries(next.fields)) {
    const stamp = next.fieldTs[f];
    if (fieldTs[f] && isStamp(stamp) && !stampBeats(stamp, fieldTs[f])) continue;
    fields[f] = v;
    fieldTs[f] = stamp;
  }
  const life = mergeTombstones(old, next);
  const out: SyncChange = { kind: next.kind, itemId: next.itemId, fields, fieldTs };
  if (life.deletedAt !== null) out.deletedAt = life.deletedAt;
  else if (old.deletedAt === null || next.deletedAt === null) out.deletedAt = null;
  if (life.restoredAt !== null) out.restoredAt = life.restoredAt;
  if (life.purgedAt !== null) out.purgedAt = life.purgedAt;
  return out;
}

export type SyncEngine = ReturnType<typeof createSyncEngine>;

export function createSyncEngine(o: SyncEngineOptions) {
  const timers = o.timers ?? pageTimers;
  const localNow = o.now ?? (() => Date.now());
  const pushBatch = o.pushBatch ?? SYNC_PUSH_BATCH;
  const pullPage = o.pullPage ?? SYNC_PULL_PAGE;
  const { userKey, device, kv } = o;

  let started = false;
  let applying = false;
  let running: Promise<void> | null = null;
  let rerun = false;
  let timer: unknown = null;
  let period: unknown = null;
  let saveTimer: unknown = null;
  let unsubscribe: (() => void) | null = null;
  let failures = 0;
  let hadState = false;
  let parentMigration = false;
  let offset: number | null = null;

  let snap: SyncSnapshot = {};
  let outbox = new Map<string, SyncChange>();
  let cursor = 0;
  let stuck = new Map<string, StuckChange>();
  let pushedTotal = 0;
  let lastOkAt: number | null = null;
  let own: SyncOwnership = restoreOwnership(null);
  let status: SyncStatus = initialSyncStatus();

  const serverNow = () => localNow() + (offset ?? 0);

  // ---- persistence ----

  const engineState = (): SyncEngineState => ({
    v: 1,
    snap,
    outbox: Object.fromEntries(outbox),
    cursor,
    stuck: Object.fromEntries(stuck),
    pushedTotal,
    lastOkAt,
  });
  const saveNow = async () => {
    if (saveTimer !== null) timers.clearTimeout(saveTimer);
    saveTimer = null;
    try {
      await kv.set(engineStateKey(userKey), engineState());
    } catch (e) {
      console.error("[sync] 同步状态没存上", e);
    }
  };
  const saveSoon = () => {
    if (saveTimer !== null) return;
    saveTimer = timers.setTimeout(() => void saveNow(), SYNC_STATE_SAVE_MS);
  };
  const saveOwnership = async () => {
    try {
      await kv.set(OWNERSHIP_KEY, own);
    } catch (e) {
      console.error("[sync] 归属没存上", e);
    }
  };

  /** A reply's server time moves the kept clock offset when none is known or it jumped. */
  const learnClock = (now: unknown) => {
    if (typeof now !== "number" || !Number.isFinite(now)) return;
    const next = now - localNow();
    if (offset !== null && Math.abs(next - offset) <= SYNC_CLOCK_JUMP_MS) return;
    offset = next;
    void kv.set(CLOCK_KEY, offset).catch((e) => console.error("[sync] 时钟偏差没存上", e));
  };

  // ---- status ----

  const countLists = (state: SyncLocalState) => OWNED_LISTS.reduce((n, l) => n + (state[l]?.length ?? 0), 0);

  function publish(update: Partial<SyncStatus> = {}): void {
    const isReady = o.ready();
    const state = isReady ? o.getState() : null;
    const declined = state ? recordsWith(state, own, userKey, "declined") : [];
    const localItems = state ? countLists(state) : 0;
    const localItemsMine = state ? countLists(mineOnlyView(state, own, userKey)) : 0;
    const { choice: _dropped, ...kept } = status;
    status = {
      ...kept,
      ...update,
      pending: outbox.size,
      stuck: stuck.size,
      leftBehind: declined.length,
      leftBehindBy: countByKind(declined),
      pushedTotal,
      localItems,
      localItemsMine,
      localItemsForeign: Math.max(0, localItems - localItemsMine),
      cloudSeq: cursor,
      lastOkAt: update.lastOkAt !== undefined ? update.lastOkAt : lastOkAt,
    };
    if (!update.choice) delete status.choice;
    o.onStatus?.(status);
  }

  // ---- timers ----

  const setPassTimer = (ms: number) => {
    if (timer !== null) timers.clearTimeout(timer);
    timer = timers.setTimeout(() => {
      timer = null;
      void flush();
    }, ms);
  };

  // ---- ownership gate ----

  function gateOpen(): boolean {
    if (own.chosen.includes(userKey) || hadState) return true;
    const unowned = recordsWith(o.getState(), own, userKey, "unowned");
    const counts = countByKind(unowned);
    if (!unowned.length || Object.keys(counts).length === 0) {
      for (const r of unowned) claim(own, ownKey(r.kind, r.id), userKey);
      own.chosen = [...own.chosen, userKey];
      void saveOwnership();
      return true;
    }
    if (status.phase !== "needs-choice") publish({ phase: "needs-choice", choice: counts });
    return false;
  }

  // ---- conversions ----

  const outgoing = (c: SyncChange): SyncChange => {
    let out = c.kind === "todo" ? namespaceParentId(c) : c;
    if (c.kind === "reminder" && typeof c.fields.snoozeUntil === "number")
      out = { ...out, fields: { ...out.fields, snoozeUntil: c.fields.snoozeUntil + (offset ?? 0) } };
    return out;
  };
  const incoming = (item: SyncItem): SyncItem => {
    let out = item;
    if (item.kind === "todo" && item.fields && item.fieldTs) out = namespaceParentId(item);
    if (item.kind === "reminder" && typeof item.fields?.snoozeUntil === "number")
      out = { ...out, fields: { ...out.fields, snoozeUntil: (item.fields.snoozeUntil as number) - (offset ?? 0) } };
    return out;
  };

  // ---- local change detection ----

  function detect(fromPass: boolean): void {
    if (!started || applying || !o.ready() || !gateOpen()) return;
    if (parentMigration) {
      if (!fromPass) setPassTimer(0);
      return;
    }
    const state = o.getState();
    let claimed = false;
    for (const r of recordsWith(state, own, userKey, "unowned")) {
      claim(own, ownKey(r.kind, r.id), userKey);
      claimed = true;
    }
    if (claimed) void saveOwnership();
    const view = stateToWire(mineOnlyView(state, own, userKey), device);
    const { changes, next } = diffForPush(snap, view, serverNow(), device);
    snap = next;
    for (const c of changes) {
      const key = changeKey(c);
      outbox.set(key, mergeIntoOutbox(outbox.get(key), c));
      stuck.delete(key);
    }
    if (!changes.length) return;
    publish();
    saveSoon();
    if (!fromPass) setPassTimer(SYNC_DEBOUNCE_MS);
  }

  // ---- push ----

  function park(key: string, change: SyncChange, why: string): void {
    if (outbox.get(key) === change) outbox.delete(key);
    stuck.set(key, { change, why: why || "BAD_REQUEST" });
    console.warn("[sync] 服务器不收这条改动,先放一边", key, why);
  }

  function acknowledge(batch: [string, SyncChange][]): void {
    pushedTotal += batch.length;
    for (const [key, change] of batch) if (outbox.get(key) === change) outbox.delete(key);
  }

  /** Sends a batch; a batch the server refuses as a whole is halved until the bad entries stand alone. */
  async function send(batch: [string, SyncChange][]): Promise<void> {
    try {
      const reply = await o.transport.push({ device, changes: batch.map(([, c]) => outgoing(c)) });
      learnClock(reply?.now);
      acknowledge(batch);
      return;
    } catch (e) {
      const message = errorText(e);
      const named = errorStatus(e) === 400 ? REJECTED_INDEX.exec(message) : null;
      const index = named ? Number(named[1]) : -1;
      if (index >= 0 && index < batch.length) {
        const [key, change] = batch[index];
        park(key, change, message);
        const rest = batch.filter((_, i) => i !== index);
        if (rest.length) await send(rest);
        return;
      }
      if (!refusesRequest(errorStatus(e))) throw e;
      if (batch.length === 1) {
        park(batch[0][0], batch[0][1], message);
        return;
      }
      const half = Math.ceil(batch.length / 2);
      await send(batch.slice(0, half));
      await send(batch.slice(half));
    }
  }

  async function push(): Promise<void> {
    for (let i = 0; i < SYNC_PUSH_REQUESTS && outbox.size; i++) {
      const batch = [...outbox].slice(0, pushBatch);
      if (offset === null && batch.some(([, c]) => c.kind === "reminder" && typeof c.fields.snoozeUntil === "number")) {
        try {
          learnClock((await o.transport.pull(cursor, 1))?.now);
        } catch {
          /* only to learn the server's time */
        }
      }
      await send(batch);
    }
    publish();
    await saveNow();
  }

  // ---- pull ----

  async function pull(): Promise<void> {
    for (let page = 0; page < SYNC_PULL_PAGES; page++) {
      const reply = await o.transport.pull(Math.floor(cursor), Math.floor(pullPage));
      learnClock(reply?.now);
      const items = (Array.isArray(reply?.items) ? reply.items : []) as SyncItem[];
      if (!items.length) return;
      const kinds: ReadonlySet<string> = new Set(SYNC_KINDS);
      const kept = items
        .filter((it) => it && kinds.has(it.kind) && typeof it.itemId === "string")
        .filter((it) => {
          if (it.kind === "reminder") return true;
          const which = ownershipOf(own, ownKey(it.kind, fromWireId(it.itemId, device)), userKey);
          return which === "mine" || which === "unowned";
        })
        .map(incoming);
      const local = o.getState();
      const merged = mergePulled(stateToWire(local, device), snap, kept, { device, now: serverNow() });
      snap = merged.snapshot;
      const last = items[items.length - 1]?.seq;
      if (typeof last === "number" && Number.isFinite(last)) cursor = last;
      let claimed = false;
      for (const it of kept) {
        if (it.kind === "reminder") continue;
        const key = ownKey(it.kind, fromWireId(it.itemId, device));
        if (ownershipOf(own, key, userKey) === "unowned") {
          claim(own, key, userKey);
          claimed = true;
        }
      }
      if (claimed) await saveOwnership();
      if (merged.applied) {
        applying = true;
        try {
          await o.applyState(stateFromWire(merged.state, device));
        } finally {
          applying = false;
        }
        if (merged.lostEdits.length) {
          try {
            o.onLostEdits?.(merged.lostEdits.map((l) => ({ ...l, id: fromWireId(l.id, device) })));
          } catch (e) {
            console.error("[sync] onLostEdits", e);
          }
        }
        detect(true);
      }
      await saveNow();
      if (items.length < pullPage) return;
    }
  }

  // ---- parent migration ----

  async function migrateParents(): Promise<void> {
    const todos = snap.todo ?? {};
    const moved = new Map<string, string>();
    for (const [id, entry] of Object.entries(todos)) {
      const next = namespaceParentId(entry);
      if (next !== entry) {
        moved.set(String(entry.fields.parentId), String(next.fields.parentId));
        todos[id] = next;
      }
    }
    const state = o.getState();
    let changed = false;
    const fix = (list: SyncLocalState["todos"]) =>
      list.map((t) => {
        const to = typeof t.parentId === "string" ? moved.get(t.parentId) : undefined;
        if (!to || ownershipOf(own, ownKey("todo", t.id), userKey) !== "mine") return t;
        const local = fromWireId(to, device);
        if (local === t.parentId) return t;
        changed = true;
        return { ...t, parentId: local };
      });
    const todosNext = fix(state.todos);
    const trashNext = fix(state.trash);
    if (changed) {
      applying = true;
      try {
        await o.applyState({ ...state, todos: todosNext, trash: trashNext });
      } finally {
        applying = false;
      }
    }
    parentMigration = false;
    saveSoon();
  }

  // ---- passes ----

  async function runPass(): Promise<void> {
    if (!o.ready() || !gateOpen()) return;
    if (parentMigration) await migrateParents();
    detect(true);
    if (!o.canRun()) {
      publish({ phase: "idle" });
      return;
    }
    publish({ phase: "syncing" });
    try {
      await push();
      await pull();
      failures = 0;
      lastOkAt = localNow();
      publish({ phase: "idle", lastOkAt, failingSince: null, lastError: "" });
    } catch (e) {
      failures++;
      setPassTimer(Math.min(SYNC_RETRY_MAX_MS, SYNC_RETRY_BASE_MS * 2 ** (failures - 1)));
      publish({ phase: "error", failingSince: status.failingSince ?? localNow(), lastError: errorText(e) });
    }
  }

  async function flush(): Promise<void> {
    if (!started) return;
    if (running) {
      rerun = true;
      return running;
    }
    running = runPass().finally(() => {
      running = null;
      if (rerun) {
        rerun = false;
        setPassTimer(0);
      }
    });
    return running;
  }

  // ---- lifecycle ----

  async function start(): Promise<void> {
    if (started) return;
    started = true;
    const [stored, ownership, clock] = await Promise.all([
      kv.get(engineStateKey(userKey)).catch(() => null),
      kv.get(OWNERSHIP_KEY).catch(() => null),
      kv.get(CLOCK_KEY).catch(() => null),
    ]);
    if (typeof clock === "number" && Number.isFinite(clock)) offset = clock;
    const s = stored as Partial<SyncEngineState> | null;
    if (s && s.v === 1) {
      hadState = true;
      snap = {};
      for (const [k, v] of Object.entries(s.snap ?? {}))
        if (v && typeof v === "object" && !Array.isArray(v)) snap[k as SyncKind] = v;
      outbox = new Map(Object.entries(s.outbox ?? {}));
      stuck = new Map(Object.entries(s.stuck ?? {}));
      cursor = typeof s.cursor === "number" ? s.cursor : 0;
      pushedTotal = typeof s.pushedTotal === "number" ? s.pushedTotal : 0;
      lastOkAt = typeof s.lastOkAt === "number" ? s.lastOkAt : null;
      parentMigration = Object.values(snap.todo ?? {}).some((e) => namespaceParentId(e) !== e);
    }
    own = restoreOwnership(ownership);
    if (!started) return;
    unsubscribe = o.subscribe(() => detect(false));
    period = timers.setInterval(() => void flush(), SYNC_PERIOD_MS);
    publish({ phase: "idle" });
    await flush();
  }

  async function stop(): Promise<void> {
    if (!started) return;
    started = false;
    unsubscribe?.();
    unsubscribe = null;
    if (timer !== null) timers.clearTimeout(timer);
    if (period !== null) timers.clearInterval(period);
    timer = period = null;
    if (hadState || outbox.size || Object.keys(snap).length) await saveNow();
    else if (saveTimer !== null) timers.clearTimeout(saveTimer);
    publish({ phase: "off" });
  }

  async function choose(bring: boolean): Promise<void> {
    if (status.phase !== "needs-choice") return;
    for (const r of recordsWith(o.getState(), own, userKey, "unowned")) {
      if (bring) claim(own, ownKey(r.kind, r.id), userKey);
      else decline(own, ownKey(r.kind, r.id), userKey);
    }
    if (!own.chosen.includes(userKey)) own.chosen = [...own.chosen, userKey];
    await saveOwnership();
    publish({ phase: "idle" });
    await flush();
  }

  async function bringRest(): Promise<void> {
    if (status.phase === "needs-choice") return;
    const declined = recordsWith(o.getState(), own, userKey, "declined");
    for (const r of declined) bringBack(own, ownKey(r.kind, r.id), userKey);
    await saveOwnership();
    publish();
    if (declined.length) await flush();
  }

  return {
    start,
    stop,
    flush,
    choose,
    bringRest,
    /** A copy of a live snapshot record's fields, or null. */
    peek(kind: SyncKind, wireId: string): Record<string, unknown> | null {
      const entry = snap[kind]?.[wireId];
      if (!entry || mergeTombstones(entry, null).deletedAt !== null) return null;
      return { ...entry.fields };
    },
    unowned(): OwnedRef[] {
      return o.ready() ? recordsWith(o.getState(), own, userKey, "unowned") : [];
    },
    status: () => status,
    stuckChanges: () => [...stuck.values()],
    wireId: (id: string) => toWireId(id, device),
    /** Tests: the queued changes. */
    outboxSize: () => outbox.size,
  };
}
