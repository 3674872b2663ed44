// Pulled changes of other devices merged into the local state, field by field. Every value is
// checked against its record's shapes first; whatever fails is left out and logged.
import {
  isStamp,
  LIVE_LIST_OF,
  lifecycleOf,
  mergeTombstones,
  parseReminderId,
  stampBeats,
  SYNC_KINDS,
  TRASH_LIST_OF,
  validTime,
  type FieldStamp,
  type LostEdit,
  type SnapshotEntry,
  type SyncItem,
  type SyncKind,
  type SyncLocalState,
  type SyncRecord,
  type SyncSnapshot,
} from "./model";
import { fieldProblem, wireIdValid } from "./schemas";

export const SYNC_LOST_EDIT_WINDOW_MS = 600_000;

export interface Rejection {
  kind: string;
  itemId: string;
  field?: string;
  why: string;
}

export interface MergeResult {
  state: SyncLocalState;
  snapshot: SyncSnapshot;
  applied: number;
  lostEdits: LostEdit[];
  rejected: Rejection[];
}

const KINDS: ReadonlySet<string> = new Set(SYNC_KINDS);
const isPlain = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

const sameLife = (a: SnapshotEntry, b: ReturnType<typeof lifecycleOf>) =>
  a.deletedAt === b.deletedAt &&
  (a.restoredAt ?? null) === (b.restoredAt ?? null) &&
  (a.purgedAt ?? null) === (b.purgedAt ?? null);

const titleOf = (rec: SyncRecord | undefined): string => {
  const t = typeof rec?.title === "string" ? rec.title.trim() : "";
  return t || (typeof rec?.text === "string" ? rec.text.trim() : "");
};

function report(rejected: Rejection[], r: Rejection): void {
  rejected.push(r);
  console.warn("[sync] 拒收", r.kind, r.itemId, r.field ?? "", r.why);
}

/** Merges pulled items (wire ids) into the local state (wire ids) and the snapshot. */
export function mergePulled(
  local: SyncLocalState,
  snap: SyncSnapshot,
  items: readonly SyncItem[],
  opts: { device: string; now: number },
): MergeResult {
  const state = { ...local } as SyncLocalState;
  // Lists as maps by id (insertion order kept), built when first touched and written back at the end.
  const lists = new Map<keyof SyncLocalState, Map<string, SyncRecord>>();
  const listOf = (name: keyof SyncLocalState) => {
    let m = lists.get(name);
    if (!m) lists.set(name, (m = new Map((local[name] ?? []).map((r) => [r.id, r]))));
    return m;
  };
  const snapshot: SyncSnapshot = {};
  for (const k of Object.keys(snap) as SyncKind[]) snapshot[k] = { ...snap[k] };
  const lostEdits: LostEdit[] = [];
  const rejected: Rejection[] = [];
  let applied = 0;

  for (const item of items) {
    if (!isPlain(item) || typeof item.kind !== "string" || !KINDS.has(item.kind)) continue;
    const kind = item.kind as SyncKind;
    if (kind === "reminder" && item.deletedAt !== undefined && item.deletedAt !== null) continue;
    const itemId = item.itemId as unknown;
    if (!wireIdValid(kind, itemId)) {
      report(rejected, { kind, itemId: String(itemId).slice(0, 80), why: "malformed id" });
      continue;
    }
    const inFields = isPlain(item.fields) ? item.fields : {};
    const inStamps = isPlain(item.fieldTs) ? item.fieldTs : {};

    const map = (snapshot[kind] ??= {});
    const prior: SnapshotEntry = map[itemId] ?? { fields: {}, fieldTs: {}, deletedAt: null };
    const fields = { ...prior.fields };
    const fieldTs: Record<string, FieldStamp> = { ...prior.fieldTs };
    const taken: Record<string, unknown> = {};
    for (const f of Object.keys(inFields)) {
      const stamp = inStamps[f];
      if (!isStamp(stamp)) continue;
      const problem = fieldProblem(kind, f, inFields[f]);
      if (problem) {
        report(rejected, { kind, itemId, field: f, why: problem });
        continue;
      }
      const mine = fieldTs[f];
      if (mine && stampBeats(mine, stamp)) continue;
      fieldTs[f] = [stamp[0], stamp[1]];
      taken[f] = inFields[f];
      if (inFields[f] === null) delete fields[f];
      else fields[f] = inFields[f];
    }
    const life = lifecycleOf(
      mergeTombstones(prior, {
        deletedAt: validTime(item.deletedAt),
        restoredAt: validTime(item.restoredAt),
        purgedAt: validTime(item.purgedAt),
      }),
    );
    const changed = Object.keys(taken).length > 0 || !sameLife(prior, life);
    if (!changed) continue;
    applied++;

    const trashList = TRASH_LIST_OF[kind];
    const deleted = life.deletedAt !== null;
    const purged = life.purgedAt !== undefined;
    map[itemId] = deleted && (!trashList || purged) ? { fields: {}, fieldTs, ...life } : { fields, fieldTs, ...life };

    const live = listOf(LIVE_LIST_OF[kind]);
    const trash = trashList ? listOf(trashList) : undefined;
    const liveRec = live.get(itemId);
    const trashRec = trash?.get(itemId);
    const withFields = (base: SyncRecord): SyncRecord => {
      const out: SyncRecord = { ...base };
      for (const [f, v] of Object.entries(fields)) out[f] = v;
      for (const [f, v] of Object.entries(taken)) if (v === null) delete out[f];
      return out;
    };
    const trashed = (rec: SyncRecord): SyncRecord => ({
      ...withFields(rec),
      deletedAt: new Date(life.deletedAt!).toISOString(),
    });

    if (deleted) {
      if (liveRec) {
        const recent = Object.values(fieldTs).some(
          (s) => s[1] === opts.device && s[0] <= opts.now && opts.now - s[0] <= SYNC_LOST_EDIT_WINDOW_MS,
        );
        if (recent) lostEdits.push(lostEditOf(kind, liveRec, local, lists, !!trashList && !purged));
        live.delete(itemId);
        if (trash && !purged) trash.set(itemId, trashed(liveRec));
      } else if (trash) {
        if (purged) trash.delete(itemId);
        else trash.set(itemId, trashRec ? withFields(trashRec) : trashed({ id: itemId }));
      }
      continue;
    }
    if (trash && trashRec) {
      const { deletedAt: _gone, ...rest } = withFields(trashRec);
      trash.delete(itemId);
      live.set(itemId, liveRec ? withFields(liveRec) : (rest as SyncRecord));
      continue;
    }
    live.set(itemId, withFields(liveRec ?? newRecord(kind, itemId)));
  }
  for (const [name, m] of lists) state[name] = [...m.values()];
  return { state, snapshot, applied, lostEdits, rejected };
}

function newRecord(kind: SyncKind, id: string): SyncRecord {
  if (kind !== "reminder") return { id };
  const parsed = parseReminderId(id)!;
  return { id, kind: parsed.prefix === "td" ? "todo" : "event", refId: parsed.ref };
}

function lostEditOf(
  kind: SyncKind,
  rec: SyncRecord,
  local: SyncLocalState,
  lists: Map<keyof SyncLocalState, Map<string, SyncRecord>>,
  inTrash: boolean,
): LostEdit {
  const edit: LostEdit = { kind, id: rec.id, title: titleOf(rec), inTrash };
  if (kind === "slot" && typeof rec.todoId === "string") {
    const find = (name: "todos" | "trash") =>
      lists.get(name)?.get(rec.todoId as string) ?? local[name].find((t) => t.id === rec.todoId);
    const todo = find("todos") ?? find("trash");
    const of = titleOf(todo);
    if (of) edit.of = of;
  }
  return edit;
}
