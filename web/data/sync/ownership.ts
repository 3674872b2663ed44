// Which account each local record belongs to, and the mine-only view an account may send.
import { LIST_KIND, type KindCounts, type ListName, type OwnedKind, type SyncKind, type SyncLocalState } from "./model";

export interface SyncOwnership {
  owner: Record<string, string>;
  declined: Record<string, string[]>;
  chosen: string[];
}

export type Ownership = "mine" | "foreign" | "declined" | "unowned";

export const emptyOwnership = (): SyncOwnership => ({ owner: {}, declined: {}, chosen: [] });

export const ownKey = (kind: SyncKind, id: string) => kind + "/" + id;

/** A stored ownership record with its missing or malformed members made empty. */
export function restoreOwnership(value: unknown): SyncOwnership {
  const v = (value && typeof value === "object" ? value : {}) as Partial<SyncOwnership>;
  const plain = (x: unknown) => (x && typeof x === "object" && !Array.isArray(x) ? x : {});
  return {
    owner: { ...(plain(v.owner) as Record<string, string>) },
    declined: { ...(plain(v.declined) as Record<string, string[]>) },
    chosen: Array.isArray(v.chosen) ? v.chosen.filter((x) => typeof x === "string") : [],
  };
}

export function ownershipOf(own: SyncOwnership, key: string, account: string): Ownership {
  const owner = own.owner[key];
  if (owner === account) return "mine";
  if (owner !== undefined) return "foreign";
  if (own.declined[key]?.includes(account)) return "declined";
  return "unowned";
}

export function claim(own: SyncOwnership, key: string, account: string): void {
  own.owner[key] = account;
}

export function decline(own: SyncOwnership, key: string, account: string): void {
  const list = own.declined[key] ?? [];
  if (!list.includes(account)) own.declined[key] = [...list, account];
}

export function bringBack(own: SyncOwnership, key: string, account: string): void {
  const list = (own.declined[key] ?? []).filter((a) => a !== account);
  if (list.length) own.declined[key] = list;
  else delete own.declined[key];
  claim(own, key, account);
}

export const OWNED_LISTS: ListName[] = [
  "events",
  "todos",
  "trash",
  "slots",
  "facts",
  "goals",
  "goalTrash",
  "habits",
  "habitTrash",
  "focus",
];
const TRASH_LISTS: ReadonlySet<ListName> = new Set(["trash", "goalTrash", "habitTrash"]);

export interface OwnedRef {
  kind: OwnedKind;
  id: string;
  list: ListName;
}

/** Local records (reminders aside) whose ownership for the account is `which`. */
export function recordsWith(state: SyncLocalState, own: SyncOwnership, account: string, which: Ownership): OwnedRef[] {
  const out: OwnedRef[] = [];
  for (const list of OWNED_LISTS) {
    const kind = LIST_KIND[list] as OwnedKind;
    for (const r of state[list] ?? [])
      if (ownershipOf(own, ownKey(kind, r.id), account) === which) out.push({ kind, id: r.id, list });
  }
  return out;
}

/** Counts by kind; records in trash lists are not counted. */
export function countByKind(refs: readonly OwnedRef[]): KindCounts {
  const counts: KindCounts = {};
  for (const r of refs) if (!TRASH_LISTS.has(r.list)) counts[r.kind] = (counts[r.kind] ?? 0) + 1;
  return counts;
}

export const isTrashList = (list: ListName) => TRASH_LISTS.has(list);

/** The lists with only this account's records; a reminder stays when its item is this account's. */
export function mineOnlyView(state: SyncLocalState, own: SyncOwnership, account: string): SyncLocalState {
  const out = { ...state };
  for (const list of OWNED_LISTS) {
    const kind = LIST_KIND[list];
    out[list] = (state[list] ?? []).filter((r) => ownershipOf(own, ownKey(kind, r.id), account) === "mine");
  }
  out.reminders = (state.reminders ?? []).filter((r) => {
    const refKind = r.kind === "todo" ? "todo" : "event";
    return typeof r.refId === "string" && ownershipOf(own, ownKey(refKind, r.refId), account) === "mine";
  });
  return out;
}
