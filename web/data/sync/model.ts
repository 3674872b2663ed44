// What synchronises between devices: kinds, their fields, stamps, tombstones and wire ids.

export const SYNC_KINDS = ["event", "todo", "slot", "memory", "reminder", "goal", "habit", "focus"] as const;
export type SyncKind = (typeof SYNC_KINDS)[number];

export const SYNC_FIELDS: Record<SyncKind, readonly string[]> = {
  event: [
    "title",
    "startAt",
    "endAt",
    "location",
    "remindBeforeMin",
    "repeat",
    "repeatCustom",
    "note",
    "allDay",
    "url",
    "doneOn",
    "skippedOn",
    "subtasks",
    "tags",
    "movedFrom",
  ],
  todo: [
    "title",
    "dueAt",
    "endAt",
    "priority",
    "done",
    "note",
    "allDay",
    "stage",
    "manualRank",
    "doneAt",
    "postponed",
    "subtasks",
    "tags",
    "goalId",
    "pomoEstimate",
    "abandonedAt",
    "parentId",
    "recurrence",
  ],
  slot: ["todoId", "startAt", "endAt", "done", "by"],
  memory: ["text", "createdAt", "category"],
  reminder: ["state", "snoozeUntil", "note"],
  goal: [
    "title",
    "note",
    "createdAt",
    "archivedAt",
    "emoji",
    "targetAt",
    "targetNote",
    "progress",
    "doneAt",
    "manualRank",
    "habitIds",
    "followUp",
  ],
  habit: ["title", "note", "createdAt", "archivedAt", "cadence", "checkIns"],
  focus: ["startAt", "endAt", "endedBy", "mode", "todoId", "pausedMs"],
};

export type SyncRecord = { id: string; [field: string]: unknown };

export interface SyncLocalState {
  events: SyncRecord[];
  todos: SyncRecord[];
  trash: SyncRecord[];
  slots: SyncRecord[];
  facts: SyncRecord[];
  reminders: SyncRecord[];
  goals: SyncRecord[];
  goalTrash: SyncRecord[];
  habits: SyncRecord[];
  habitTrash: SyncRecord[];
  focus: SyncRecord[];
}

export type ListName = keyof SyncLocalState;

export const LIVE_LIST_OF: Record<SyncKind, ListName> = {
  event: "events",
  todo: "todos",
  slot: "slots",
  memory: "facts",
  reminder: "reminders",
  goal: "goals",
  habit: "habits",
  focus: "focus",
};

export const TRASH_LIST_OF: Partial<Record<SyncKind, ListName>> = {
  todo: "trash",
  goal: "goalTrash",
  habit: "habitTrash",
};

/** Kinds whose records belong to an account; reminders belong through the item they refer to. */
export const OWNED_KINDS = ["event", "todo", "slot", "memory", "goal", "habit", "focus"] as const;
export type OwnedKind = (typeof OWNED_KINDS)[number];

export const KIND_LABEL: Record<SyncKind, { label: string; counter: string }> = {
  event: { label: "日程", counter: "条" },
  todo: { label: "待办", counter: "条" },
  slot: { label: "时间槽", counter: "段" },
  memory: { label: "记忆", counter: "条" },
  reminder: { label: "提醒", counter: "条" },
  goal: { label: "目标", counter: "个" },
  habit: { label: "习惯", counter: "个" },
  focus: { label: "专注记录", counter: "条" },
};

export type KindCounts = Partial<Record<SyncKind, number>>;

/** "3 条日程 / 1 个目标", or "0 项" when nothing is counted. */
export function countsText(counts: KindCounts): string {
  const parts = OWNED_KINDS.filter((k) => (counts[k] ?? 0) > 0).map(
    (k) => counts[k] + " " + KIND_LABEL[k].counter + KIND_LABEL[k].label,
  );
  return parts.length ? parts.join(" / ") : "0 项";
}

export const emptyLocalState = (): SyncLocalState => ({
  events: [],
  todos: [],
  trash: [],
  slots: [],
  facts: [],
  reminders: [],
  goals: [],
  goalTrash: [],
  habits: [],
  habitTrash: [],
  focus: [],
});

// ---- stamps and tombstones ----

/** [ts (epoch ms, server time as the device estimates it), device sync id]. */
export type FieldStamp = [number, string];

export function stampBeats(a: FieldStamp, b: FieldStamp): boolean {
  return a[0] > b[0] || (a[0] === b[0] && a[1] >= b[1]);
}

export function isStamp(value: unknown): value is FieldStamp {
  return (
    Array.isArray(value) &&
    value.length === 2 &&
    typeof value[0] === "number" &&
    Number.isFinite(value[0]) &&
    value[0] >= 0 &&
    typeof value[1] === "string" &&
    value[1].length > 0 &&
    value[1].length <= 64
  );
}

export interface TombstoneStamps {
  deletedAt: number | null;
  restoredAt: number | null;
  purgedAt: number | null;
}

export const validTime = (v: unknown): number | null =>
  typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : null;

const maxOf = (...values: unknown[]): number | null => {
  let best: number | null = null;
  for (const v of values) {
    const t = validTime(v);
    if (t !== null && (best === null || t > best)) best = t;
  }
  return best;
};

type Stamps = Partial<Record<keyof TombstoneStamps, unknown>> | null | undefined;

/** A restore later than every delete revives; a purge implies a delete; ties favour the restore. */
export function mergeTombstones(a: Stamps, b: Stamps): TombstoneStamps {
  const restoredAt = maxOf(a?.restoredAt, b?.restoredAt);
  const d = maxOf(a?.deletedAt, b?.deletedAt, a?.purgedAt, b?.purgedAt);
  const deletedAt = d !== null && (restoredAt === null || d > restoredAt) ? d : null;
  const p = maxOf(a?.purgedAt, b?.purgedAt);
  const purgedAt = deletedAt !== null && p !== null && (restoredAt === null || p > restoredAt) ? p : null;
  return { deletedAt, restoredAt, purgedAt };
}

// ---- snapshot, changes, items ----

export interface SnapshotEntry {
  fields: Record<string, unknown>;
  fieldTs: Record<string, FieldStamp>;
  deletedAt: number | null;
  restoredAt?: number;
  purgedAt?: number;
}

export type SyncSnapshot = Partial<Record<SyncKind, Record<string, SnapshotEntry>>>;

export interface SyncChange {
  kind: SyncKind;
  itemId: string;
  fields: Record<string, unknown>;
  fieldTs: Record<string, FieldStamp>;
  deletedAt?: number | null;
  restoredAt?: number;
  purgedAt?: number;
}

export interface SyncItem extends SyncChange {
  seq: number;
}

export interface LostEdit {
  kind: SyncKind;
  id: string;
  title: string;
  of?: string;
  inTrash: boolean;
}

/** The entry's lifecycle with only the stamps that are set. */
export function lifecycleOf(t: TombstoneStamps): Pick<SnapshotEntry, "deletedAt" | "restoredAt" | "purgedAt"> {
  return {
    deletedAt: t.deletedAt,
    ...(t.restoredAt !== null ? { restoredAt: t.restoredAt } : {}),
    ...(t.purgedAt !== null ? { purgedAt: t.purgedAt } : {}),
  };
}

// ---- wire ids ----

export function toWireId(id: string, device: string): string {
  return id.includes(":") ? id : device + ":" + id;
}

export function fromWireId(id: string, device: string): string {
  return id.startsWith(device + ":") ? id.slice(device.length + 1) : id;
}

export interface ReminderId {
  prefix: string;
  ref: string;
  day: string;
}

/** prefix ":" reference ":" day; the reference may hold colons of its own. */
export function parseReminderId(id: string): ReminderId | null {
  const first = id.indexOf(":");
  const last = id.lastIndexOf(":");
  if (first < 0 || last <= first) return null;
  return { prefix: id.slice(0, first), ref: id.slice(first + 1, last), day: id.slice(last + 1) };
}

/** A todo whose parentId has no namespace gets the device of its parentId stamp in front. */
export function namespaceParentId<T extends { fields: Record<string, unknown>; fieldTs: Record<string, FieldStamp> }>(
  rec: T,
): T {
  const parent = rec.fields.parentId;
  const stamp = rec.fieldTs.parentId;
  if (typeof parent !== "string" || !parent || parent.includes(":") || !isStamp(stamp)) return rec;
  return { ...rec, fields: { ...rec.fields, parentId: stamp[1] + ":" + parent } };
}

type IdMap = (id: string) => string;

function mapRecord(kind: SyncKind, rec: SyncRecord, map: IdMap): SyncRecord {
  const out: SyncRecord = { ...rec, id: map(rec.id) };
  if (kind === "todo" && typeof rec.parentId === "string" && rec.parentId) out.parentId = map(rec.parentId);
  if ((kind === "slot" || kind === "focus") && typeof rec.todoId === "string" && rec.todoId)
    out.todoId = map(rec.todoId);
  if (kind === "reminder") {
    const parsed = parseReminderId(rec.id);
    if (parsed) out.id = parsed.prefix + ":" + map(parsed.ref) + ":" + parsed.day;
    if (typeof rec.refId === "string" && rec.refId) out.refId = map(rec.refId);
  }
  return out;
}

export const LIST_KIND: Record<ListName, SyncKind> = {
  events: "event",
  todos: "todo",
  trash: "todo",
  slots: "slot",
  facts: "memory",
  reminders: "reminder",
  goals: "goal",
  goalTrash: "goal",
  habits: "habit",
  habitTrash: "habit",
  focus: "focus",
};

export function mapStateIds(state: SyncLocalState, map: IdMap): SyncLocalState {
  const out = {} as SyncLocalState;
  for (const list of Object.keys(LIST_KIND) as ListName[])
    out[list] = (state[list] ?? []).map((r) => mapRecord(LIST_KIND[list], r, map));
  return out;
}

export const stateToWire = (state: SyncLocalState, device: string) => mapStateIds(state, (id) => toWireId(id, device));
export const stateFromWire = (state: SyncLocalState, device: string) =>
  mapStateIds(state, (id) => fromWireId(id, device));
export const mapChangeId = (kind: SyncKind, itemId: string, map: IdMap): string =>
  mapRecord(kind, { id: itemId }, map).id;
