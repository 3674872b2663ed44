// The to-do list's selection (not persisted).
import { create } from "zustand";

export type Selection = { kind: "todo"; id: string } | { kind: "event"; id: string; day: string } | { kind: string; id: string; day?: string };

export interface SelectionState {
  picked: string[];
  cursor: string | null;
  anchor: string | null;
  sel: Selection | null;
  selectOne(sel: Selection | null): void;
  toggle(id: string): void;
  rangeTo(orderedIds: readonly string[], id: string): void;
  moveCursor(id: string, mode: "plain" | string): void;
  drop(ids: readonly string[]): void;
  clear(): void;
}

const single = (picked: string[]): Selection | null => (picked.length === 1 ? { kind: "todo", id: picked[0] } : null);

export const useSelection = create<SelectionState>()((set, get) => ({
  picked: [],
  cursor: null,
  anchor: null,
  sel: null,
  selectOne(sel) {
    if (sel?.kind === "todo") set({ sel, picked: [sel.id], cursor: sel.id, anchor: sel.id });
    else set({ sel, picked: [], cursor: null, anchor: null });
  },
  toggle(id) {
    const { picked } = get();
    const next = picked.includes(id) ? picked.filter((p) => p !== id) : [...picked, id];
    set({ picked: next, cursor: id, anchor: id, sel: single(next) });
  },
  rangeTo(orderedIds, id) {
    const { anchor, cursor } = get();
    const from = anchor ?? cursor ?? id;
    const a = orderedIds.indexOf(from);
    const b = orderedIds.indexOf(id);
    const picked = a < 0 || b < 0 ? [id] : orderedIds.slice(Math.min(a, b), Math.max(a, b) + 1);
    set({ picked, anchor: from, sel: single(picked) });
  },
  moveCursor(id, mode) {
    if (mode === "plain") set({ cursor: id, anchor: id, picked: [], sel: null });
    else set({ cursor: id });
  },
  drop(ids) {
    const picked = get().picked.filter((p) => !ids.includes(p));
    set({ picked, sel: single(picked) });
  },
  clear() {
    set({ picked: [], cursor: null, anchor: null, sel: null });
  },
}));
