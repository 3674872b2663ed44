// Runs one sync engine for the signed-in account while sync is on, and connects it to the stores,
// the reminder overlay, the status store and the settings card's actions.
import type { KvRepo } from "../kv";
import type { ToastInput } from "../../ui/toasts";
import {
  createSyncEngine,
  engineStateKey,
  initialSyncStatus,
  type SyncEngine,
  type SyncStatus,
  type SyncTransport,
} from "./engine";
import {
  countsText,
  KIND_LABEL,
  parseReminderId,
  toWireId,
  TRASH_LIST_OF,
  type KindCounts,
  type LostEdit,
  type SyncLocalState,
} from "./model";
import { countByKind, OWNED_LISTS, type OwnedRef } from "./ownership";
import { SYNC_TEXT } from "./status";

export const DEVICE_KEY = "sync_device";
export const SYNC_NOW_THROTTLE_MS = 2000;
export const SYNC_LOST_EDIT_HOLD_MS = 3_600_000;
export const RESTART_FAILED_TEXT = "[sync] 起停失败";
export const DELETE_NEEDS_SYNC_OFF = "先关掉同步";

/** The "sub" claim of an access token, or null. */
export function userKeyOf(token: string | null | undefined): string | null {
  if (!token) return null;
  const parts = token.split(".");
  if (parts.length < 2) return null;
  try {
    const b64 = parts[1].replace(/-/g, "+").replace(/_/g, "/");
    const text = new TextDecoder().decode(
      Uint8Array.from(atob(b64.padEnd(Math.ceil(b64.length / 4) * 4, "=")), (c) => c.charCodeAt(0)),
    );
    const sub = (JSON.parse(text) as { sub?: unknown } | null)?.sub;
    return typeof sub === "string" && sub ? sub : null;
  } catch {
    return null;
  }
}

/** 12 lower-case base-36 characters from the platform's random source. */
export function newDeviceId(random: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  const bytes = random(new Uint8Array(12));
  return Array.from(bytes, (b) => (b % 36).toString(36)).join("");
}

export async function deviceIdOf(kv: KvRepo): Promise<string> {
  const kept = await kv.get(DEVICE_KEY);
  if (typeof kept === "string" && /^[a-z0-9]{12}$/.test(kept)) return kept;
  const id = newDeviceId();
  await kv.set(DEVICE_KEY, id);
  return id;
}

const TRASH_NAME: Record<string, string> = { trash: "垃圾箱", goalTrash: "最近删除", habitTrash: "最近删除" };

/** The lost-edits toast text. */
export function lostEditsText(edits: readonly LostEdit[]): string {
  const first = edits[0];
  const { label, counter } = KIND_LABEL[first.kind];
  const cut = (t: string) => (t.length > 24 ? t.slice(0, 24) + "…" : t);
  const name = first.title
    ? "「" + cut(first.title) + "」"
    : first.kind === "slot" && first.of
      ? "「" + cut(first.of) + "」的" + "一" + counter + label
      : "一" + counter + label;
  const head = name + (edits.length > 1 ? "等 " + edits.length + " 项" : "") + "在另一台设备上删掉了";
  const them = edits.length > 1 ? "它们" : "它";
  const inTrash = edits.filter((e) => e.inTrash);
  const names = [...new Set(inTrash.map((e) => TRASH_NAME[TRASH_LIST_OF[e.kind] ?? ""]).filter(Boolean))].join("、");
  if (inTrash.length === edits.length) return head + ";" + them + "连同这台设备上的改动一起在" + names + "里,可以恢复";
  if (inTrash.length)
    return head + ";其中 " + inTrash.length + " 项连同改动在" + names + "里、可以恢复,其余的改动没有保留";
  return head + ";这台设备上对" + them + "的改动没有保留";
}

export interface SyncWiringDeps {
  account(): { enabled: boolean; authed: boolean; token: string | null };
  prefs(): { syncEnabled: boolean; offline: boolean };
  /** Calls back when `authed`, `syncEnabled` or `offline` may have changed; answers the removal. */
  watch(listener: () => void): () => void;
  getRepo(): Promise<KvRepo>;
  transport(): SyncTransport & { purge(): Promise<{ deleted?: unknown }> };
  collectSyncState(): SyncLocalState;
  applySyncState(state: SyncLocalState): Promise<void>;
  subscribeStores(listener: () => void): () => void;
  hydrationPending(): string[];
  setStatus(status: SyncStatus): void;
  toast(input: ToastInput): void;
  /** Installs or removes the overlay of cloud reminder states on the day's reminders. */
  setReminderOverlay(overlay: ((item: ReminderLike) => ReminderLike) | null): void;
  now?(): number;
}

export interface ReminderLike {
  id: string;
  state?: string;
  snoozeUntil?: number;
  note?: string;
  [k: string]: unknown;
}

export type SyncWiring = ReturnType<typeof createSyncWiring>;

export function createSyncWiring(deps: SyncWiringDeps) {
  const now = deps.now ?? (() => Date.now());
  let running: { engine: SyncEngine; key: string; device: string } | null = null;
  let chain: Promise<void> = Promise.resolve();
  let lastSyncNowAt: number | null = null;

  const targetKey = (): string | null => {
    const a = deps.account();
    return a.authed && deps.prefs().syncEnabled ? userKeyOf(a.token) : null;
  };

  async function restartOnce(): Promise<void> {
    const key = targetKey();
    if (running && running.key === key) {
      await running.engine.flush();
      return;
    }
    if (!running && key === null) return;
    const old = running;
    running = null;
    if (old) await old.engine.stop();
    if (key === null) {
      deps.setStatus(initialSyncStatus());
      return;
    }
    const kv = await deps.getRepo();
    const device = await deviceIdOf(kv);
    const engine = createSyncEngine({
      transport: deps.transport(),
      kv,
      userKey: key,
      device,
      getState: deps.collectSyncState,
      applyState: deps.applySyncState,
      subscribe: deps.subscribeStores,
      ready: () => deps.hydrationPending().length === 0,
      canRun: () => {
        const a = deps.account();
        const p = deps.prefs();
        return a.enabled && a.authed && p.syncEnabled && !p.offline;
      },
      onStatus: deps.setStatus,
      onLostEdits: (edits) =>
        deps.toast({
          text: lostEditsText(edits),
          icon: "bell",
          actionLabel: "知道了",
          onAction: () => {},
          holdMs: SYNC_LOST_EDIT_HOLD_MS,
        }),
      now,
    });
    running = { engine, key, device };
    await engine.start();
  }

  /** Makes the running engine match the current account and switch; calls run one after another. */
  function restartSyncEngine(): Promise<void> {
    chain = chain.then(restartOnce).catch((e: unknown) => {
      console.error(RESTART_FAILED_TEXT, e);
      deps.setStatus({
        ...initialSyncStatus(),
        phase: "error",
        failingSince: now(),
        lastError: e instanceof Error ? e.message : String(e),
      });
    });
    return chain;
  }

  function overlay(item: ReminderLike): ReminderLike {
    const r = running;
    const parsed = parseReminderId(item.id);
    if (!r || !parsed) return item;
    const wireId = parsed.prefix + ":" + toWireId(parsed.ref, r.device) + ":" + parsed.day;
    const cloud = r.engine.peek("reminder", wireId);
    const state = cloud?.state;
    if (state !== "done" && state !== "skipped" && state !== "snoozed") return item;
    const out: ReminderLike = { ...item, state };
    if (state === "snoozed" && typeof cloud!.snoozeUntil === "number") out.snoozeUntil = cloud!.snoozeUntil;
    else delete out.snoozeUntil;
    if (typeof cloud!.note === "string") out.note = cloud!.note;
    return out;
  }

  function startSyncWiring(): () => void {
    let seen = { authed: deps.account().authed, syncEnabled: deps.prefs().syncEnabled, offline: deps.prefs().offline };
    const off = deps.watch(() => {
      const next = {
        authed: deps.account().authed,
        syncEnabled: deps.prefs().syncEnabled,
        offline: deps.prefs().offline,
      };
      const was = seen;
      seen = next;
      if (next.authed !== was.authed || next.syncEnabled !== was.syncEnabled) void restartSyncEngine();
      else if (was.offline && !next.offline) void running?.engine.flush();
    });
    deps.setReminderOverlay(overlay);
    void restartSyncEngine();
    return () => {
      off();
      deps.setReminderOverlay(null);
      const r = running;
      running = null;
      void r?.engine.stop();
    };
  }

  function syncNow(): boolean {
    const r = running;
    if (!r) return false;
    const phase = r.engine.status().phase;
    if (phase === "syncing" || phase === "needs-choice") return false;
    const t = now();
    if (lastSyncNowAt !== null && t - lastSyncNowAt < SYNC_NOW_THROTTLE_MS) return false;
    lastSyncNowAt = t;
    void r.engine.flush();
    return true;
  }

  /** Removes the unowned records from this device, with an undo; answers their counts. */
  async function discardUnowned(): Promise<KindCounts | null> {
    const r = running;
    if (!r) return null;
    const refs: OwnedRef[] = r.engine.unowned();
    if (!refs.length) return null;
    const before = deps.collectSyncState();
    const drop = new Set(refs.map((x) => x.list + "/" + x.id));
    const droppedTodos = new Set(refs.filter((x) => x.kind === "todo").map((x) => x.id));
    const after = { ...before };
    for (const list of OWNED_LISTS) after[list] = before[list].filter((rec) => !drop.has(list + "/" + rec.id));
    after.slots = after.slots.filter((s) => !(typeof s.todoId === "string" && droppedTodos.has(s.todoId)));
    await deps.applySyncState(after);
    const counts = countByKind(refs);
    deps.toast({
      text: SYNC_TEXT.discarded(countsText(counts)),
      icon: "check",
      ttl: 8000,
      undo: true,
      actionLabel: "撤销",
      onAction: () => void deps.applySyncState(before),
    });
    void r.engine.flush();
    return counts;
  }

  /** Deletes the cloud copy of the signed-in account (sync must be off); answers how many went. */
  async function deleteCloudCopy(): Promise<number> {
    if (deps.prefs().syncEnabled) throw new Error(DELETE_NEEDS_SYNC_OFF);
    const reply = await deps.transport().purge();
    const key = userKeyOf(deps.account().token);
    if (key) await (await deps.getRepo()).set(engineStateKey(key), null);
    return typeof reply?.deleted === "number" ? reply.deleted : 0;
  }

  return {
    restartSyncEngine,
    startSyncWiring,
    syncNow,
    discardUnowned,
    deleteCloudCopy,
    choose: (bring: boolean) => running?.engine.choose(bring),
    bringRest: () => running?.engine.bringRest(),
    engine: () => running?.engine ?? null,
  };
}
