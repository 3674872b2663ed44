// `useSchedule`: events, live to-dos, trash and slots, loaded from and written to the key-value store.
import { create } from "zustand";
import { dayKey, dayjs, todayAt } from "./dates";
import { createIdCounter } from "./ids";
import type { Draft, ItemSource, ScheduleEvent, Slot, Subtask, Todo } from "./records";
import { pageRegistries, type PlannerRegistries } from "./registries";
import { ports as plannerPorts, storeQueue, writeDocuments, type PlannerPorts } from "./ports";
import { orphanSlotIds } from "./slots";
import { eventActions, type EventActions } from "./scheduleEvents";
import { todoActions, type TodoActions } from "./scheduleTodos";
import {
  commit,
  md,
  mdhm,
  q,
  replaceById,
  undoToasts,
  type ScheduleData,
  type ScheduleLists,
  type StoreApi,
  type View,
} from "./scheduleKit";
import { applyTodoPatches, deepEqual, mergeRecord, shiftTodoTime, stampTrash } from "./todos";

export type { View, ScheduleLists };

export interface DraftOptions {
  goalId?: string;
  parentId?: string;
  stage?: Todo["stage"];
  tags?: string[];
}

export interface ScheduleState extends ScheduleData, EventActions, TodoActions {
  setView(view: View): void;
  setAnchor(day: string): void;
  shiftAnchor(n: number): void;
  hydrate(): Promise<void>;
  applySync(partial: Partial<ScheduleLists>): void;
  addDraft(draft: Draft, source?: ItemSource, options?: DraftOptions): string;
  createChildTodo(parentId: string, title: string): string | undefined;
  addSubtask(kind: "event" | "todo", id: string, title: string): void;
  toggleSubtask(kind: "event" | "todo", id: string, subId: string): void;
  removeSubtask(kind: "event" | "todo", id: string, subId: string): void;
  addSlot(todoId: string, start: string, end: string, by?: Slot["by"]): string;
  updateSlot(id: string, patch: Partial<Slot>): void;
  deleteSlot(id: string): void;
  restoreSlots(slots: readonly Slot[]): number;
  reapOrphanSlots(): { dropped: number; skipped?: string };
  clearSlotsOn(day: string, by?: Slot["by"] | "", keep?: (slot: Slot) => boolean): number;
  setItemTime(kind: "event" | "todo", id: string, time: string, dayMove?: boolean): void;
  /** Writes the current lists now, through the store's queue. */
  flush(): Promise<void>;
  /** Resolves once every write handed to the queue so far has settled. */
  settled(): Promise<void>;
}

const NOT_HYDRATED = "[schedule] 还没读完就想写,已拦下——这次写会覆盖掉磁盘上的真数据";
const NOT_MAIN = "[schedule] 这扇窗不是数据的所有者,这次写已拦下 —— 要写就把这件事交给主窗做(platform.addDraftInMain)";

interface Snapshot extends ScheduleLists {
  hydrated: boolean;
}

async function writeSchedule(ports: PlannerPorts, snap: Snapshot): Promise<void> {
  if (!snap.hydrated) return void console.warn(NOT_HYDRATED);
  if (ports.windowKind() !== "main") return void console.warn(NOT_MAIN);
  try {
    const repo = await ports.getRepo();
    await writeDocuments(repo, [
      ["events", snap.events],
      ["todos", snap.todos],
      ["trash", snap.trash],
      ["slots", snap.slots],
    ]);
  } catch (e) {
    console.error("[schedule] 保存失败", e);
    throw e;
  }
}

function snapshot(s: ScheduleData): Snapshot {
  return { events: s.events, todos: s.todos, trash: s.trash, slots: s.slots, hydrated: s.hydrated };
}

const CREATION_TEXT: Record<string, string> = { chat: "由对话创建", mini: "由迷你条创建" };

function allIds(l: ScheduleLists): string[] {
  const out: string[] = [];
  for (const e of l.events) out.push(e.id, ...(e.subtasks ?? []).map((s) => s.id));
  for (const t of [...l.todos, ...l.trash]) out.push(t.id, ...(t.subtasks ?? []).map((s) => s.id));
  for (const s of l.slots) out.push(s.id);
  return out;
}

const asList = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

function initial(): ScheduleData {
  return { events: [], todos: [], trash: [], slots: [], view: "list", anchor: dayKey(Date.now()), hydrated: false };
}

/**
 * A schedule store over the given ports and registries, with its own write queue and id counter
 * (events, to-dos, subtasks and slots share it).
 */
export function createScheduleStore(
  ports: () => PlannerPorts = plannerPorts,
  registries: PlannerRegistries = pageRegistries,
) {
  const itemIds = createIdCounter(["i"]);
  const { toastWithUndo } = undoToasts(ports);
  const nextItemId = () => itemIds.next("i");
  const queue = storeQueue(ports, (snap: Snapshot) => writeSchedule(ports(), snap), "日程与待办");
  const enqueue = (s: ScheduleData): Promise<void> => queue.run(snapshot(s));

  const store = create<ScheduleState>()((set, get) => {
    const api: StoreApi<ScheduleState> = {
      ports,
      registries,
      nextId: nextItemId,
      get,
      set: (p) => set(p),
      persist: () => void enqueue(get()).catch(() => {}),
    };
    const events = eventActions(api);
    const todos = todoActions(api);
    const subtasksOf = (kind: "event" | "todo", id: string): Subtask[] | undefined | null => {
      const item =
        kind === "event"
          ? get().events.find((e) => e.id === id)
          : (get().todos.find((t) => t.id === id) ?? get().trash.find((t) => t.id === id));
      return item ? (item.subtasks ?? []) : null;
    };
    const setSubtasks = (kind: "event" | "todo", id: string, list: Subtask[]) => {
      const subtasks = list.length ? list : undefined;
      if (kind === "event") commit(api, { events: replaceById(get().events, id, (e) => mergeRecord(e, { subtasks })) });
      else commit(api, applyTodoPatches({ todos: get().todos, trash: get().trash }, [[id, { subtasks }]]));
    };

    return {
      ...initial(),
      ...events,
      ...todos,

      setView: (view) => set({ view }),
      setAnchor: (day) => set({ anchor: day }),
      shiftAnchor(n) {
        if (n === 0) return set({ anchor: dayKey(Date.now()) });
        const v = get().view;
        const unit = v === "month" ? "month" : v === "week" ? "week" : "day";
        set({ anchor: dayKey(dayjs(get().anchor).add(n, unit)) });
      },

      async hydrate() {
        let docs: unknown[];
        try {
          const repo = await ports().getRepo();
          docs = await Promise.all(["events", "todos", "trash", "slots"].map((k) => repo.get(k)));
        } catch (e) {
          console.error("[schedule] 读取失败,本次进入只读,不会写盘", e);
          ports().pushToast({ text: "读取本地数据失败,这次不会保存改动,请重启看看", icon: "bell", ttl: 60_000 });
          return;
        }
        const [ev, td, tr, sl] = docs;
        const eventsList = asList<ScheduleEvent>(ev).map((e) => ({
          ...e,
          remindBeforeMin: e.remindBeforeMin ?? 15,
          repeat: e.repeat ?? "none",
        }));
        const stamped = stampTrash(asList<Todo>(tr), new Date().toISOString());
        const lists = { events: eventsList, todos: asList<Todo>(td), trash: stamped.trash, slots: asList<Slot>(sl) };
        itemIds.seePast(allIds(lists));
        set({ ...lists, hydrated: true });
        if ((ev == null && td == null) || stamped.dirty) await enqueue(get()).catch(() => {});
      },

      applySync(partial) {
        const next: Partial<ScheduleLists> = {};
        for (const k of ["events", "todos", "trash", "slots"] as const) if (partial[k]) next[k] = partial[k] as never;
        itemIds.seePast(allIds({ ...get(), ...next }));
        commit(api, next);
      },

      addDraft(draft, source, options = {}) {
        ports().track("schedule_created", { kind: draft.kind ?? "event", from: source?.kind ?? "ui" });
        const at = new Date().toISOString();
        const activity = [{ at, text: CREATION_TEXT[source?.kind ?? ""] ?? "创建" }];
        const id = nextItemId();
        if (draft.kind === "todo") {
          const t: Record<string, unknown> = {
            id,
            title: draft.title,
            dueAt: draft.dueAt,
            priority: draft.priority ?? "mid",
            done: false,
            note: draft.note,
            source,
            activity,
          };
          const goalId = options.goalId ?? draft.goalId;
          if (goalId) t.goalId = goalId;
          if (draft.allDay && draft.dueAt) {
            t.allDay = true;
            t.dueAt = dayjs(draft.dueAt).startOf("day").toISOString();
          }
          if (draft.endAt && draft.dueAt) t.endAt = draft.endAt;
          t.parentId = options.parentId;
          t.stage = options.stage;
          if (options.tags?.length) t.tags = [...options.tags];
          const todo = mergeRecord({} as Todo, t as Partial<Todo>);
          commit(api, { todos: [todo, ...get().todos] });
          return id;
        }
        const e: Record<string, unknown> = {
          id,
          title: draft.title,
          startAt: draft.startAt ?? todayAt(20),
          endAt: draft.endAt,
          location: draft.location,
          remindBeforeMin: draft.remindBeforeMin ?? registries.defaultLeadMin(),
        };
        if (draft.allDay) {
          e.allDay = true;
          e.startAt = dayjs(e.startAt as string)
            .startOf("day")
            .toISOString();
        }
        Object.assign(e, {
          repeat: draft.repeat ?? "none",
          repeatCustom: draft.repeatCustom,
          url: draft.url || undefined,
          note: draft.note,
          source,
          activity,
        });
        commit(api, { events: [...get().events, mergeRecord({} as ScheduleEvent, e as Partial<ScheduleEvent>)] });
        return id;
      },

      createChildTodo(parentId, title) {
        const name = title.trim();
        const parent = get().todos.find((t) => t.id === parentId);
        if (!name || !parent || parent.parentId) return undefined;
        const id = get().addDraft(
          { kind: "todo", title: name },
          { kind: "manual", at: new Date().toISOString() },
          {
            parentId,
            stage: parent.stage,
            tags: parent.tags,
          },
        );
        const made = get().todos.find((t) => t.id === id)!;
        toastWithUndo(
          "已在" + q(parent.title) + "下新建" + q(name),
          () =>
            deepEqual(
              get().todos.find((t) => t.id === id),
              made,
            ),
          () => void get().undoCreateTodo(id),
        );
        return id;
      },

      addSubtask(kind, id, title) {
        const name = title.trim();
        const list = subtasksOf(kind, id);
        if (!name || !list) return;
        setSubtasks(kind, id, [...list, { id: nextItemId(), title: name.slice(0, 200), done: false }]);
      },
      toggleSubtask(kind, id, subId) {
        const list = subtasksOf(kind, id);
        if (!list?.some((s) => s.id === subId)) return;
        setSubtasks(
          kind,
          id,
          list.map((s) => (s.id === subId ? { ...s, done: !s.done } : s)),
        );
      },
      removeSubtask(kind, id, subId) {
        const list = subtasksOf(kind, id);
        const index = list?.findIndex((s) => s.id === subId) ?? -1;
        if (!list || index < 0) return;
        const sub = list[index];
        setSubtasks(
          kind,
          id,
          list.filter((s) => s.id !== subId),
        );
        toastWithUndo(
          "已移除" + q(sub.title),
          () => {
            const now = subtasksOf(kind, id);
            return !!now && !now.some((s) => s.id === subId);
          },
          () => {
            const now = [...(subtasksOf(kind, id) ?? [])];
            now.splice(Math.min(index, now.length), 0, sub);
            setSubtasks(kind, id, now);
          },
        );
      },

      addSlot(todoId, start, end, by = "manual") {
        const slot: Slot = { id: nextItemId(), todoId, startAt: start, endAt: end, by };
        commit(api, { slots: [...get().slots, slot] });
        return slot.id;
      },
      updateSlot(id, patch) {
        if (!get().slots.some((s) => s.id === id)) return;
        commit(api, { slots: replaceById(get().slots, id, (s) => mergeRecord(s, patch)) });
      },
      deleteSlot(id) {
        if (!get().slots.some((s) => s.id === id)) return;
        commit(api, { slots: get().slots.filter((s) => s.id !== id) });
      },
      restoreSlots(slots) {
        const have = new Set(get().slots.map((s) => s.id));
        const add = slots.filter((s) => !have.has(s.id) && (have.add(s.id), true));
        if (add.length) commit(api, { slots: [...get().slots, ...add] });
        return add.length;
      },
      reapOrphanSlots() {
        const { ids, reason } = orphanSlotIds(get());
        if (reason) return { dropped: 0, skipped: reason };
        if (ids.length) commit(api, { slots: get().slots.filter((s) => !ids.includes(s.id)) });
        return { dropped: ids.length };
      },
      clearSlotsOn(day, by = "agent", keep) {
        const key = dayKey(day);
        const liveIds = new Set(get().todos.map((t) => t.id));
        const drop = get().slots.filter(
          (s) => dayKey(s.startAt) === key && (!by || s.by === by) && liveIds.has(s.todoId) && !(keep && keep(s)),
        );
        if (drop.length) commit(api, { slots: get().slots.filter((s) => !drop.includes(s)) });
        return drop.length;
      },

      setItemTime(kind, id, time, dayMove = false) {
        const at = new Date(time).toISOString();
        if (kind === "event") {
          const ev = get().events.find((e) => e.id === id);
          if (!ev) return void get().updateEvent(id, {});
          if (ev.allDay && dayMove) return get().moveEvent(id, at);
          const length =
            ev.endAt && !ev.allDay ? new Date(ev.endAt).getTime() - new Date(ev.startAt).getTime() : 60 * 60_000;
          const endAt = new Date(new Date(at).getTime() + length).toISOString();
          get().updateEvent(id, { startAt: at, endAt, allDay: undefined });
          toastWithUndo(
            q(ev.title) + "定在 " + mdhm(at),
            () => {
              const cur = get().events.find((e) => e.id === id);
              return !!cur && cur.startAt === at && cur.endAt === endAt && !cur.allDay;
            },
            () => void get().updateEvent(id, { startAt: ev.startAt, endAt: ev.endAt, allDay: ev.allDay }),
          );
          return;
        }
        const todo = get().todos.find((t) => t.id === id) ?? get().trash.find((t) => t.id === id);
        if (!todo) return void get().updateTodo(id, {});
        const allDay = dayMove && todo.allDay ? true : undefined;
        const shifted = shiftTodoTime(todo, at);
        get().updateTodo(id, { dueAt: shifted.dueAt, endAt: shifted.endAt, allDay });
        toastWithUndo(
          q(todo.title) + "定在 " + (allDay ? md(at) : mdhm(at)),
          () => {
            const cur = get().todos.find((t) => t.id === id) ?? get().trash.find((t) => t.id === id);
            return !!cur && cur.dueAt === shifted.dueAt && cur.endAt === shifted.endAt && cur.allDay === allDay;
          },
          () => void get().updateTodo(id, { dueAt: todo.dueAt, endAt: todo.endAt, allDay: todo.allDay }),
        );
      },

      flush: () => enqueue(get()),
      settled: () => queue.settled(),
    };
  });
  return Object.assign(store, { registries });
}

export type ScheduleStore = ReturnType<typeof createScheduleStore>;

/** The page's schedule. */
export const useSchedule: ScheduleStore = createScheduleStore();

/** Writes the page's lists now, through its queue. */
export const flushSchedule = (): Promise<void> => useSchedule.getState().flush();

/** Resolves once every write of the page's schedule handed to its queue so far has settled. */
export const scheduleSettled = (): Promise<void> => useSchedule.getState().settled();
