// To-do actions of the schedule store.
import { dayjs } from "./dates";
import type { PostponeEntry, Todo, TodoBucket, Bucket } from "./records";
import { commit, missingTodo, nowIso, q, undoToasts, md, type ScheduleData, type StoreApi } from "./scheduleKit";
import { recurrenceSuccessor, todoSpanMs } from "./todoRecurrence";
import {
  BUCKET_LABEL, applyTodoPatches, bucketPatch, byOrder, completionStamp, followerPatches, followersOf, indexTodos,
  liveParentOf, mergeRecord, nestPlan, subtasksShown, todayTodoBatch, todoBucketOf, type TodoPatch,
} from "./todos";

export interface PostponeBefore {
  id: string;
  dueAt?: string;
  endAt?: string;
  postponed?: PostponeEntry[];
}

export interface TodoMove {
  id: string;
  from: Bucket;
  under?: string;
}
export interface MoveTarget {
  bucket: Bucket;
  parentId?: string | null;
  reorder?: boolean;
  beforeId?: string;
}

export interface TodoActions {
  updateTodo(id: string, patch: TodoPatch): { along: Todo[] } | false;
  toggleTodo(id: string): void;
  deleteTodo(id: string, options?: { silent?: boolean }): { along: Todo[] } | false;
  restoreTodo(id: string): { along: Todo[] } | false;
  purgeTodo(id: string): void;
  emptyTrash(): void;
  undoCreateTodo(id: string): Todo | null;
  restoreTodoExact(todo: Todo): void;
  setTodoBucket(id: string, bucket: Bucket): void;
  nestTodo(id: string, targetId: string | null): boolean;
  moveTodos(moves: readonly TodoMove[], target: MoveTarget): number;
  postponeTodo(id: string, via?: string): boolean;
  postponeAll(options?: { via?: string; silent?: boolean }): PostponeBefore[];
  postponeAllUndone(): number;
  unpostpone(list: readonly PostponeBefore[]): number;
  reorderTodo(id: string, beforeId?: string): void;
  setManualRanks(list: readonly { id: string; manualRank?: number }[]): number;
  clearManualOrder(bucket?: Bucket): void;
}

const STATE_KEYS = ["done", "stage", "doneAt", "abandonedAt"] as const;
const stateOf = (t: Todo): TodoPatch => ({ done: t.done, stage: t.stage, doneAt: t.doneAt, abandonedAt: t.abandonedAt });
const sameState = (t: Todo | undefined, s: TodoPatch) => !!t && STATE_KEYS.every((k) => t[k] === s[k]);
const subtaskWords = (n: number) => (n > 0 ? "和 " + n + " 个子任务" : "");

export function todoActions<S extends ScheduleData & TodoActions>(api: StoreApi<S>): TodoActions {
  const { refuseUndo, toastWithUndo } = undoToasts(api.ports);
  const live = (id: string) => api.get().todos.find((t) => t.id === id);
  const binned = (id: string) => api.get().trash.find((t) => t.id === id);
  const anywhere = (id: string) => live(id) ?? binned(id);
  const patch = (list: [string, TodoPatch][]) => {
    const { todos, trash } = api.get();
    commit(api, applyTodoPatches({ todos, trash }, list));
  };
  /** The patch plus follower patches for a live to-do. */
  const withFollowers = (todo: Todo, p: TodoPatch): [string, TodoPatch][] => {
    const list: [string, TodoPatch][] = [[todo.id, p]];
    if (live(todo.id)) list.push(...followerPatches(api.get().todos, todo, mergeRecord(todo, p)));
    return list;
  };
  let lastPostponeAll: { before: PostponeBefore[]; set: Map<string, { dueAt?: string; endAt?: string }> } | null = null;

  const undoPostponeAll = (): { restored: number; kept: number } => {
    const last = lastPostponeAll;
    if (!last) return { restored: 0, kept: 0 };
    const still = last.before.filter((b) => {
      const t = anywhere(b.id);
      const set = last.set.get(b.id)!;
      return !!t && t.dueAt === set.dueAt && t.endAt === set.endAt;
    });
    lastPostponeAll = null;
    return { restored: actions.unpostpone(still), kept: last.before.length - still.length };
  };

  const actions: TodoActions = {
    updateTodo(id, p) {
      const todo = anywhere(id);
      if (!todo) return missingTodo("updateTodo", id);
      const list = withFollowers(todo, p);
      patch(list);
      return { along: list.slice(1).map(([fid]) => live(fid)!).filter(Boolean) };
    },

    toggleTodo(id) {
      const t0 = performance.now();
      const todo = anywhere(id);
      if (!todo) return void missingTodo("toggleTodo", id);
      const completing = !todo.done;
      const list = withFollowers(todo, { done: completing, doneAt: completing ? nowIso() : undefined, abandonedAt: undefined });
      patch(list);
      api.ports().startLatency("todo_toggle", t0);
      if (!completing) return;
      const after = anywhere(id)!;
      const next = recurrenceSuccessor(after);
      const succ = next ? live(next.id) : undefined;
      const text =
        "已完成" + q(todo.title) + subtaskWords(list.length - 1) + (succ && !succ.done && succ.dueAt ? "，下一项在" + md(succ.dueAt) : "");
      toastWithUndo(
        text,
        () => {
          const cur = anywhere(id);
          return !!cur && completionStamp(cur) === completionStamp(after);
        },
        () => actions.toggleTodo(id),
      );
    },

    deleteTodo(id, options = {}) {
      const todo = live(id);
      if (!todo) return binned(id) ? false : missingTodo("deleteTodo", id);
      const along = subtasksShown(api.get().todos, id);
      const deletedAt = nowIso();
      const out = new Set([id, ...along.map((t) => t.id)]);
      const moved = [todo, ...along].map((t) => ({ ...t, deletedAt }));
      commit(api, { todos: api.get().todos.filter((t) => !out.has(t.id)), trash: [...moved, ...api.get().trash] });
      if (!options.silent) {
        toastWithUndo(
          q(todo.title) + subtaskWords(along.length) + "已移到垃圾箱",
          () => binned(id)?.deletedAt === deletedAt,
          () => actions.restoreTodo(id) !== false,
          { scope: "trash", redo: () => actions.deleteTodo(id, { silent: true }) },
        );
      }
      return { along };
    },

    restoreTodo(id) {
      const entry = binned(id);
      if (!entry) return live(id) ? false : missingTodo("restoreTodo", id);
      const back = api.get().trash.filter((t) => t.id === id || (t.parentId === id && t.deletedAt === entry.deletedAt));
      const ids = new Set(back.map((t) => t.id));
      const restored = back.map((t) => mergeRecord(t, { deletedAt: undefined }));
      commit(api, { todos: [...restored, ...api.get().todos], trash: api.get().trash.filter((t) => !ids.has(t.id)) });
      return { along: restored.filter((t) => t.id !== id) };
    },

    purgeTodo(id) {
      const entry = binned(id);
      if (!entry) return void missingTodo("purgeTodo", id);
      commit(api, { trash: api.get().trash.filter((t) => t.id !== id) });
      api.ports().pushToast({ text: q(entry.title) + "已从垃圾箱删掉", ttl: 6000 });
    },

    emptyTrash() {
      const former = api.get().trash;
      if (former.length === 0) return;
      api.ports().dismissToasts({ scope: "trash" });
      commit(api, { trash: [] });
      const missing = () => former.filter((t) => !anywhere(t.id));
      toastWithUndo(
        "垃圾箱已清空(" + former.length + " 条)",
        () => missing().length > 0,
        () => commit(api, { trash: [...missing(), ...api.get().trash] }),
      );
    },

    undoCreateTodo(id) {
      const todo = live(id);
      if (!todo) {
        missingTodo("undoCreateTodo", id);
        return null;
      }
      api.registries.forgetId(id);
      commit(api, { todos: api.get().todos.filter((t) => t.id !== id) });
      return todo;
    },

    restoreTodoExact(todo) {
      api.registries.rememberId(todo.id);
      if (anywhere(todo.id)) return;
      commit(api, { todos: [todo, ...api.get().todos] });
    },

    setTodoBucket(id, bucket) {
      if (bucket === "trash") return void actions.deleteTodo(id);
      if (!anywhere(id)) return void missingTodo("setTodoBucket", id);
      const wasBinned = !!binned(id);
      const binnedAt = binned(id)?.deletedAt;
      if (wasBinned) actions.restoreTodo(id);
      const todo = live(id)!;
      const p = bucketPatch(todo, bucket, nowIso());
      const followers = todoBucketOf(todo) !== bucket ? followersOf(api.get().todos, id) : [];
      const before = [todo, ...followers].map((t) => ({ id: t.id, state: stateOf(t) }));
      patch(before.map(({ id: fid }) => [fid, { ...p }]));
      const given = new Map(before.map(({ id: fid }) => [fid, stateOf(live(fid)!)]));
      toastWithUndo(
        q(todo.title) + subtaskWords(followers.length) + "标为" + BUCKET_LABEL[bucket],
        () => !!anywhere(id),
        () => {
          const list: [string, TodoPatch][] = before
            .filter((b, i) => i === 0 || sameState(live(b.id), given.get(b.id)!))
            .map((b) => [b.id, { ...b.state }]);
          patch(list);
          if (wasBinned && binnedAt && live(id)) {
            // It came out of the trash with this step: send it back with its old stamp.
            commit(api, { todos: api.get().todos.filter((t) => t.id !== id), trash: [{ ...live(id)!, deletedAt: binnedAt }, ...api.get().trash] });
          }
        },
      );
    },

    nestTodo(id, targetId) {
      const todo = live(id);
      if (!todo) return missingTodo("nestTodo", id);
      if (targetId === null) {
        if (!todo.parentId) return false;
        const parentId = todo.parentId;
        const parent = live(parentId);
        patch([[id, { parentId: undefined }]]);
        toastWithUndo(
          parent ? q(todo.title) + "不再是" + q(parent.title) + "的子任务" : q(todo.title) + "回到顶层",
          () => !!live(id) && !live(id)!.parentId,
          () => patch([[id, { parentId }]]),
        );
        return true;
      }
      const plan = nestPlan(api.get().todos, id, targetId);
      if (plan.kind === "refuse" && plan.reason === "has-children") {
        api.ports().pushToast({ text: q(todo.title) + "自己有子任务 —— 子任务只有两层,先把它的子任务拖出来", icon: "bell" });
        return false;
      }
      if (plan.kind !== "nest") return false;
      const old = todo.parentId;
      patch([[id, { parentId: plan.root }]]);
      toastWithUndo(
        q(todo.title) + "成了" + q(live(plan.root)!.title) + "的子任务",
        () => live(id)?.parentId === plan.root,
        () => patch([[id, { parentId: old }]]),
      );
      return true;
    },

    moveTodos(moves, target) {
      return moveTodosImpl(api, moves, target);
    },

    postponeTodo(id, via = "手动") {
      const todo = anywhere(id);
      if (!todo) return missingTodo("postponeTodo", id);
      const tomorrow = dayjs().add(1, "day");
      const old = todo.dueAt ? dayjs(todo.dueAt) : undefined;
      const due = (old ? tomorrow.hour(old.hour()).minute(old.minute()) : tomorrow.hour(21).minute(0)).second(0).millisecond(0);
      if (old && !old.isBefore(due)) return false;
      const to = due.toISOString();
      const span = todoSpanMs(todo);
      const entry: PostponeEntry = { from: todo.dueAt ?? to, to, at: nowIso(), via };
      patch([
        [id, { dueAt: to, endAt: span > 0 ? new Date(due.valueOf() + span).toISOString() : undefined, postponed: [...(todo.postponed ?? []), entry] }],
      ]);
      return true;
    },

    postponeAll(options = {}) {
      const via = options.via ?? "晚间回顾一键顺延";
      const before: PostponeBefore[] = [];
      for (const t of todayTodoBatch(api.get().todos, Date.now())) {
        const prev = { id: t.id, dueAt: t.dueAt, endAt: t.endAt, postponed: t.postponed };
        if (actions.postponeTodo(t.id, via)) before.push(prev);
      }
      if (before.length === 0) return before;
      lastPostponeAll = {
        before,
        set: new Map(before.map((b) => [b.id, { dueAt: anywhere(b.id)?.dueAt, endAt: anywhere(b.id)?.endAt }])),
      };
      if (!options.silent) {
        toastWithUndo(
          "已把 " + before.length + " 条待办顺延到明天",
          () => true,
          () => {
            const { restored, kept } = undoPostponeAll();
            if (restored === 0) return refuseUndo();
            if (kept > 0) api.ports().pushToast({ text: "撤回了 " + restored + " 条;" + kept + " 条你后来改过,没动", icon: "undo" });
            return true;
          },
        );
      }
      return before;
    },

    postponeAllUndone() {
      // Every open to-do of today's batch moves to tomorrow; answers how many moved.
      return api.get().postponeAll().length;
    },

    unpostpone(list) {
      const ok = list.filter((b) => anywhere(b.id));
      if (ok.length === 0) return 0;
      const byId = new Map(ok.map((b) => [b.id, b]));
      const put = (t: Todo) => {
        const b = byId.get(t.id);
        return b ? mergeRecord(t, { dueAt: b.dueAt, endAt: b.endAt, postponed: b.postponed }) : t;
      };
      commit(api, { todos: api.get().todos.map(put), trash: api.get().trash.map(put) });
      return ok.length;
    },

    reorderTodo(id, beforeId) {
      if (id === beforeId) return;
      const todo = live(id);
      if (!todo) return void missingTodo("reorderTodo", id);
      const bucket = todoBucketOf(todo);
      const order = api.get().todos.filter((t) => todoBucketOf(t) === bucket).sort(byOrder).filter((t) => t.id !== id);
      const at = beforeId ? order.findIndex((t) => t.id === beforeId) : -1;
      order.splice(at < 0 ? order.length : at, 0, todo);
      const rank = new Map(order.map((t, i) => [t.id, i]));
      commit(api, { todos: api.get().todos.map((t) => (rank.has(t.id) ? { ...t, manualRank: rank.get(t.id)! } : t)) });
    },

    setManualRanks(list) {
      let changed = 0;
      const want = new Map(list.map((e) => [e.id, e.manualRank]));
      const todos = api.get().todos.map((t) => {
        if (!want.has(t.id) || t.manualRank === want.get(t.id)) return t;
        changed++;
        return mergeRecord(t, { manualRank: want.get(t.id) });
      });
      if (changed) commit(api, { todos });
      return changed;
    },

    clearManualOrder(bucket) {
      const hit = (t: Todo) => t.manualRank !== undefined && (!bucket || todoBucketOf(t) === bucket);
      if (!api.get().todos.some(hit)) return;
      commit(api, { todos: api.get().todos.map((t) => (hit(t) ? mergeRecord(t, { manualRank: undefined }) : t)) });
    },
  };
  return actions;
}

function moveTodosImpl<S extends ScheduleData & TodoActions>(
  api: StoreApi<S>,
  moves: readonly TodoMove[],
  target: MoveTarget,
): number {
  const { toastWithUndo } = undoToasts(api.ports);
  const start = api.get();
  const known = (id: string) => start.todos.some((t) => t.id === id) || start.trash.some((t) => t.id === id);
  const kept = moves.filter((m) => known(m.id));
  if (kept.length === 0) return 0;
  const movedIds = new Set(kept.map((m) => m.id));
  const top = kept.filter((m) => !m.under || !movedIds.has(m.under));
  const stamp = nowIso();
  let todos = [...start.todos];
  let trash = [...start.trash];
  let message = "";
  let refusedTitle: string | undefined;

  if (target.bucket === "trash") {
    const out = new Set<string>();
    let subs = 0;
    for (const m of kept) {
      if (!todos.some((t) => t.id === m.id) || out.has(m.id)) continue;
      out.add(m.id);
      for (const s of subtasksShown(todos, m.id)) if (!out.has(s.id)) (out.add(s.id), subs++);
    }
    const moved = todos.filter((t) => out.has(t.id)).map((t) => ({ ...t, deletedAt: stamp }));
    todos = todos.filter((t) => !out.has(t.id));
    trash = [...moved, ...trash];
    message = out.size - subs + " 条" + subtaskWords(subs) + "已移到垃圾箱";
  } else {
    const bucket = target.bucket as TodoBucket;
    // Out of the trash, with entries deleted together with them.
    const fromTrash = new Set<string>();
    for (const m of kept) {
      const entry = trash.find((t) => t.id === m.id);
      if (!entry) continue;
      for (const t of trash) if (t.id === m.id || (t.parentId === m.id && t.deletedAt === entry.deletedAt)) fromTrash.add(t.id);
    }
    if (fromTrash.size) {
      todos = [...trash.filter((t) => fromTrash.has(t.id)).map((t) => mergeRecord(t, { deletedAt: undefined })), ...todos];
      trash = trash.filter((t) => !fromTrash.has(t.id));
    }
    const patches: [string, TodoPatch][] = [];
    let along = 0;
    const other = kept.filter((m) => m.from !== bucket);
    for (const m of other) {
      const t = todos.find((x) => x.id === m.id)!;
      if (patches.some(([pid]) => pid === t.id)) continue;
      const p = bucketPatch(t, bucket, stamp);
      patches.push([t.id, p]);
      if (top.includes(m) && todoBucketOf(t) !== bucket) {
        for (const f of followersOf(todos, t.id)) {
          if (patches.some(([pid]) => pid === f.id)) continue;
          patches.push([f.id, { ...p }]);
          if (!movedIds.has(f.id)) along++;
        }
      }
    }
    ({ todos, trash } = applyTodoPatches({ todos, trash }, patches));
    // Parent.
    let nestedRoot: string | undefined;
    const unparent = () => {
      for (const m of top) if (m.under) todos = todos.map((t) => (t.id === m.id ? mergeRecord(t, { parentId: undefined }) : t));
    };
    if (typeof target.parentId === "string") {
      const plans = top.map((m) => ({ m, plan: nestPlan(todos, m.id, target.parentId as string) }));
      const refused = plans.find((p) => p.plan.kind === "refuse");
      if (!refused) {
        for (const { m, plan } of plans) {
          if (plan.kind !== "nest") continue;
          nestedRoot = plan.root;
          todos = todos.map((t) => (t.id === m.id ? { ...t, parentId: plan.root } : t));
        }
      } else {
        if (refused.plan.kind === "refuse" && refused.plan.reason === "has-children") {
          refusedTitle = todos.find((t) => t.id === refused.m.id)?.title;
        }
        unparent();
      }
    } else if (target.parentId === null) unparent();
    // Reorder.
    if (target.reorder) {
      const inBucket = todos.filter((t) => todoBucketOf(t) === bucket).sort(byOrder);
      const topIds = new Set(top.map((m) => m.id));
      const rest = inBucket.filter((t) => !topIds.has(t.id));
      const at = target.beforeId ? rest.findIndex((t) => t.id === target.beforeId) : -1;
      const insert = top.map((m) => inBucket.find((t) => t.id === m.id)).filter((t): t is Todo => !!t);
      rest.splice(at < 0 ? rest.length : at, 0, ...insert);
      if (rest.some((t, i) => t !== inBucket[i])) {
        const rank = new Map(rest.map((t, i) => [t.id, i]));
        todos = todos.map((t) => (rank.has(t.id) ? { ...t, manualRank: rank.get(t.id)! } : t));
      }
    }
    const byId = indexTodos(todos);
    const refusal = refusedTitle !== undefined ? " · 没挂成子任务：" + q(refusedTitle) + "自己有子任务" : "";
    if (nestedRoot) message = kept.length + " 条成了" + q(byId.get(nestedRoot)?.title ?? "") + "的子任务";
    else if (other.length) message = other.length + " 条" + subtaskWords(along) + "标为" + BUCKET_LABEL[bucket] + refusal;
    else if (target.reorder) message = kept.length + " 条挪到了一起" + refusal;
    else if (top.some((m) => m.under && !liveParentOf(byId.get(m.id)!, byId))) message = kept.length + " 条回到顶层" + refusal;
  }

  // What changed, per to-do.
  const before = new Map([...start.todos, ...start.trash].map((t) => [t.id, t]));
  const inTrashBefore = new Set(start.trash.map((t) => t.id));
  const after = new Map([...todos, ...trash].map((t) => [t.id, t]));
  const inTrashAfter = new Set(trash.map((t) => t.id));
  const changed = [...after.keys()].filter((id) => {
    const a = after.get(id)!;
    const b = before.get(id);
    return (
      !b ||
      inTrashBefore.has(id) !== inTrashAfter.has(id) ||
      !sameState(a, stateOf(b)) ||
      a.parentId !== b.parentId ||
      a.manualRank !== b.manualRank
    );
  });
  if (changed.length === 0 || !message) {
    if (refusedTitle !== undefined) {
      api.ports().pushToast({ text: q(refusedTitle) + "自己有子任务 —— 子任务只有两层,先把它的子任务拖出来", icon: "bell" });
    }
    return 0;
  }
  commit(api, { todos, trash });
  const setBy = new Map(changed.map((id) => [id, after.get(id)!]));
  const isTrash = target.bucket === "trash";
  toastWithUndo(
    message,
    () => changed.some((id) => api.get().todos.some((t) => t.id === id) || api.get().trash.some((t) => t.id === id)),
    () => {
      let { todos: nowTodos, trash: nowTrash } = api.get();
      // Back out of the trash: those this move put there, still with its stamp.
      const back = nowTrash.filter((t) => setBy.has(t.id) && !inTrashBefore.has(t.id) && t.deletedAt === stamp);
      nowTrash = nowTrash.filter((t) => !back.includes(t));
      nowTodos = [...back.map((t) => mergeRecord(t, { deletedAt: undefined })), ...nowTodos];
      // Back into the trash: those this move took out.
      const out = nowTodos.filter((t) => setBy.has(t.id) && inTrashBefore.has(t.id) && !inTrashAfter.has(t.id));
      nowTodos = nowTodos.filter((t) => !out.includes(t));
      nowTrash = [...out.map((t) => ({ ...t, deletedAt: before.get(t.id)!.deletedAt })), ...nowTrash];
      const restore = (t: Todo): Todo => {
        const was = before.get(t.id);
        const set = setBy.get(t.id);
        if (!was || !set) return t;
        let r = t;
        if (sameState(r, stateOf(set))) r = mergeRecord(r, stateOf(was));
        if (r.parentId === set.parentId) r = mergeRecord(r, { parentId: was.parentId });
        if (r.manualRank === set.manualRank) r = mergeRecord(r, { manualRank: was.manualRank });
        return r;
      };
      commit(api, { todos: nowTodos.map(restore), trash: nowTrash.map(restore) });
    },
    { icon: isTrash ? "undo" : "check", ...(isTrash ? { scope: "trash" } : {}) },
  );
  return kept.length;
}

