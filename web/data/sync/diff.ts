// Local changes since the last synchronised state, as outgoing field-level changes.
import {
  LIVE_LIST_OF,
  lifecycleOf,
  mergeTombstones,
  SYNC_FIELDS,
  SYNC_KINDS,
  TRASH_LIST_OF,
  validTime,
  type FieldStamp,
  type SnapshotEntry,
  type SyncChange,
  type SyncKind,
  type SyncLocalState,
  type SyncRecord,
  type SyncSnapshot,
  type TombstoneStamps,
} from "./model";

export interface LocalEntry {
  fields: Record<string, unknown>;
  deletedAt: number | null;
  trashed: boolean;
}

const parseTime = (v: unknown): number | null => {
  if (typeof v !== "string") return null;
  const t = Date.parse(v);
  return Number.isNaN(t) ? null : t;
};

function localEntry(kind: SyncKind, rec: SyncRecord, trashed: boolean): LocalEntry {
  const fields: Record<string, unknown> = {};
  for (const f of SYNC_FIELDS[kind]) if (rec[f] !== undefined) fields[f] = rec[f];
  return { fields, deletedAt: trashed ? parseTime(rec.deletedAt) : null, trashed };
}

/** Per kind, per record: its synchronised values and whether it sits in a trash list. */
export function localSnapshot(state: SyncLocalState): Record<SyncKind, Map<string, LocalEntry>> {
  const out = {} as Record<SyncKind, Map<string, LocalEntry>>;
  for (const kind of SYNC_KINDS) {
    const map = new Map<string, LocalEntry>();
    for (const rec of state[LIVE_LIST_OF[kind]] ?? []) map.set(rec.id, localEntry(kind, rec, false));
    const trash = TRASH_LIST_OF[kind];
    if (trash) for (const rec of state[trash] ?? []) map.set(rec.id, localEntry(kind, rec, true));
    out[kind] = map;
  }
  return out;
}

const json = (v: unknown) => JSON.stringify(v === undefined ? null : v);

function changeOf(
  kind: SyncKind,
  itemId: string,
  fields: Record<string, unknown>,
  fieldTs: Record<string, FieldStamp>,
  life: TombstoneStamps,
  restore: boolean,
): SyncChange {
  const change: SyncChange = { kind, itemId, fields, fieldTs };
  if (restore) change.deletedAt = null;
  else if (life.deletedAt !== null) change.deletedAt = life.deletedAt;
  if (life.restoredAt !== null) change.restoredAt = life.restoredAt;
  if (life.purgedAt !== null) change.purgedAt = life.purgedAt;
  return change;
}

/** The outgoing changes of the mine-only view (wire ids) against the snapshot, and the next snapshot. */
export function diffForPush(
  snap: SyncSnapshot,
  view: SyncLocalState,
  now: number,
  device: string,
): { changes: SyncChange[]; next: SyncSnapshot } {
  const changes: SyncChange[] = [];
  const next: SyncSnapshot = {};
  const local = localSnapshot(view);
  for (const kind of SYNC_KINDS) {
    const before = snap[kind] ?? {};
    const after: Record<string, SnapshotEntry> = { ...before };
    const hasTrash = TRASH_LIST_OF[kind] !== undefined;
    for (const [id, L] of local[kind]) {
      const S = before[id];
      const s = mergeTombstones(S, null);
      const deleted = L.trashed || L.deletedAt !== null;
      const restore = !deleted && s.deletedAt !== null;
      const sent: Record<string, unknown> = {};
      const sentTs: Record<string, FieldStamp> = {};
      for (const f of SYNC_FIELDS[kind]) {
        const oldValue = S?.fields[f];
        const newValue = L.fields[f];
        const send = restore
          ? oldValue !== undefined || newValue !== undefined
          : S
            ? oldValue !== newValue && json(oldValue) !== json(newValue)
            : newValue !== undefined;
        if (!send) continue;
        sent[f] = newValue === undefined ? null : newValue;
        sentTs[f] = [now, device];
      }
      const newDeletion = deleted && s.deletedAt === null;
      let life: TombstoneStamps;
      if (restore) life = { deletedAt: null, restoredAt: Math.max(now, s.deletedAt! + 1), purgedAt: null };
      else if (newDeletion)
        life = {
          deletedAt: Math.max(L.deletedAt ?? now, (s.restoredAt ?? 0) + 1),
          restoredAt: s.restoredAt,
          purgedAt: null,
        };
      else if (deleted) life = mergeTombstones(s, { deletedAt: L.deletedAt ?? s.deletedAt });
      else life = s;

      const fields = { ...(S?.fields ?? {}) };
      for (const [f, v] of Object.entries(sent)) {
        if (v === null) delete fields[f];
        else fields[f] = v;
      }
      after[id] = { fields, fieldTs: { ...(S?.fieldTs ?? {}), ...sentTs }, ...lifecycleOf(life) };
      if (restore || Object.keys(sent).length || newDeletion)
        changes.push(changeOf(kind, id, sent, sentTs, life, restore));
    }
    if (kind !== "reminder") {
      for (const [id, S] of Object.entries(before)) {
        if (local[kind].has(id)) continue;
        const s = mergeTombstones(S, null);
        if (!(s.deletedAt === null || (hasTrash && s.purgedAt === null))) continue;
        const t = Math.max(now, validTime(s.deletedAt) ?? 0, (s.restoredAt ?? -1) + 1);
        const life: TombstoneStamps = { deletedAt: t, restoredAt: s.restoredAt, purgedAt: hasTrash ? t : null };
        after[id] = { fields: {}, fieldTs: { ...S.fieldTs }, ...lifecycleOf(life) };
        changes.push(changeOf(kind, id, {}, {}, life, false));
      }
    }
    if (Object.keys(after).length) next[kind] = after;
  }
  return { changes, next };
}
