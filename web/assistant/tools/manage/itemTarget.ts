// Targets item and subtask: reading records, postponing, buckets, nesting, order, restoring,
// subtask lists and the extra fields of events and to-dos.
import { dayjs, spansDay } from "../../../planner/dates";
import { isDoneOn, occurrencesOn, occursOnDay } from "../../../planner/recurrence";
import type { ScheduleEvent, Subtask, Todo } from "../../../planner/records";
import { newTodoRecurrence, customRepeatText, nextRecurrenceDue } from "../../../planner/todoRecurrence";
import { BUCKET_LABEL, byOrder, todoBucketOf } from "../../../planner/todos";
import { privateIds } from "../../repo/privacyScope";
import { cascadeTexts, PRIVATE_NOTE } from "../item";
import { inZone } from "../formats";
import { isRealDay } from "../timeChecks";
import { change, cut40, fail, given, pageOf, str, type Call, type ManageAnswer, type ManageReceipt } from "./kit";
import { moveInOrder } from "./ordering";

type Change = ReturnType<typeof change>;
const UNDO_NOTE = "可在底部提示里撤销";

export async function itemTarget(call: Call): Promise<ManageAnswer> {
  const { p, stores, seesPrivate } = call;
  const schedule = stores.schedule;
  if (!schedule().hydrated) return fail("本机清单还没读完，请稍后再试");
  const hidden = seesPrivate ? new Set<string>() : privateIds(schedule());
  const zoned = (t: string | number) => inZone(t, stores.timeZone(), "manage.item");
  const short = (t: string | undefined, allDay?: boolean) =>
    t ? (allDay ? zoned(t).format("MM-DD") : zoned(t).format("MM-DD HH:mm")) : undefined;
  const event = (id: string) => schedule().events.find((e) => e.id === id && !hidden.has(id));
  const liveTodo = (id: string) => schedule().todos.find((t) => t.id === id && !hidden.has(id));
  const binnedTodo = (id: string) => schedule().trash.find((t) => t.id === id && !hidden.has(id));
  const id = str(p.id);
  const isSubtask = p.target === "subtask";

  if (!isSubtask && p.action === "query" && !id) return listItems(call, hidden, short);
  if (!isSubtask && p.action === "postpone") return postpone(call, hidden, short);
  if (!isSubtask && (p.action === "move" || p.action === "abandon")) return moveTodo(call, hidden);
  if (!isSubtask && p.action === "query" && id) {
    const ev = p.kind !== "todo" ? event(id) : undefined;
    const todo =
      p.kind !== "event" ? (liveTodo(id) ?? (p.includeTrash === true ? binnedTodo(id) : undefined)) : undefined;
    if (ev && todo) return fail("日程和待办里都有这个标识，请指定条目类型");
    const record = ev ?? todo;
    if (!record) return fail("没找到那一条");
    return { ok: true, kind: ev ? "event" : "todo", action: "query", title: record.title, data: record };
  }

  const kind = p.kind;
  if ((kind !== "event" && kind !== "todo") || !id) return fail("请先查询并指定日程或待办的真实标识");
  const record = kind === "event" ? event(id) : (liveTodo(id) ?? binnedTodo(id));
  if (!record) return fail("没找到那一条，这次没有修改");
  const inTrash = kind === "todo" && !liveTodo(id);
  if (inTrash && !(p.action === "restore" || (p.action === "query" && p.includeTrash === true)))
    return fail("请先恢复垃圾箱中的待办再操作");

  const writeSubtasks = (list: Subtask[] | undefined) =>
    kind === "event"
      ? schedule().updateEvent(id, { subtasks: list })
      : schedule().updateTodo(id, { subtasks: list });
  const current = () => (kind === "event" ? event(id) : (liveTodo(id) ?? binnedTodo(id)));

  if (isSubtask) {
    const list = record.subtasks ?? [];
    if (p.action === "query")
      return {
        ok: true,
        kind: "subtask",
        action: "query",
        title: "「" + record.title + "」的子任务",
        data: list,
        items: list.map((s) => ({ id: s.id, title: s.title, kind: "subtask", done: s.done })),
      };
    if (!["create", "update", "delete"].includes(String(p.action))) return fail("子任务支持查询、新建、修改和删除");
    let changes: Change[];
    if (p.action === "create") {
      const title = str(p.title)?.trim();
      if (!title) return fail("还缺子任务的内容");
      schedule().addSubtask(kind, id, title);
      if ((current()?.subtasks ?? []).length <= list.length) return fail("这条记录没有接受新的子任务，这次没有新增");
      changes = [change("加了一步", "(没有)", title)];
    } else {
      const sub = list.find((s) => s.id === str(p.childId));
      if (!sub) return fail("没找到这一步，请重新查询子任务");
      if (p.action === "delete") {
        writeSubtasks(list.filter((s) => s !== sub));
        changes = [change("删了一步", sub.title, "(删掉了)")];
      } else {
        const title = str(p.title)?.trim();
        const done = typeof p.done === "boolean" ? p.done : undefined;
        if (title === undefined && done === undefined) return fail("没有指定要修改的子任务内容");
        writeSubtasks(list.map((s) => (s === sub ? { ...s, ...(title ? { title } : {}), ...(done !== undefined ? { done } : {}) } : s)));
        changes = [];
        if (title && title !== sub.title) changes.push(change("这一步", sub.title, title));
        if (done !== undefined && done !== sub.done)
          changes.push(change("「" + (title ?? sub.title) + "」", sub.done ? "做完了" : "没做完", done ? "做完了" : "没做完"));
      }
    }
    const after = current()?.subtasks ?? [];
    return call.saved(
      {
        ok: true,
        kind: "subtask",
        action: "update",
        title: record.title,
        data: after,
        changes,
        undo: { kind, id, op: "patch", patch: { subtasks: list } },
      },
      "schedule",
    );
  }

  if (p.action === "query") return { ok: true, kind, action: "query", title: record.title, data: record };

  if (p.action === "restore") {
    if (kind === "todo") {
      if (!inTrash) return fail("垃圾箱里没有这条待办");
      const answer = schedule().restoreTodo(id);
      const cascade = answer ? cascadeTexts({ along: answer.along as never[] }, "一起放回来了") : undefined;
      return call.saved(
        {
          ok: true,
          kind: "todo",
          action: "restore",
          title: record.title,
          data: liveTodo(id),
          ...(cascade ? { sub: cascade.card } : {}),
          notes: [{ tone: "good", text: "从垃圾箱放回清单了" }],
          undo: { kind: "todo", id, op: "trash" },
        },
        "schedule",
      );
    }
    const ev = record as ScheduleEvent;
    if (!ev.movedFrom) return fail("只有从重复系列中单独挪出的日程可以放回系列");
    const { seriesId, day } = ev.movedFrom;
    const series = event(seriesId);
    if (!series) return fail("找不到原来的系列，单次日程已保留");
    if (schedule().rejoinOccurrence(id) !== "done") return fail("这一次没有放回系列，请重新查询");
    return call.saved(
      {
        ok: true,
        kind: "event",
        action: "update",
        title: series.title,
        data: { id: seriesId, day },
        changes: [change("重复日程", "单独的一次", "已放回原系列")],
        notes: [{ tone: "info", text: UNDO_NOTE }],
      },
      "schedule",
    );
  }

  if (p.action !== "update") return fail("日程和待办的增删请使用 item 工具；这里修改附加字段");
  return updateExtra(call, kind, record, short);
}

type Short = (t: string | undefined, allDay?: boolean) => string | undefined;

function listItems(call: Call, hidden: Set<string>, short: Short): ManageAnswer {
  const { p, stores } = call;
  const s = stores.schedule();
  const day = str(p.day);
  if (day !== undefined && !isRealDay(day)) return fail("请指定有效的日历日期");
  let withheld = 0;
  const keep = <T extends { id: string }>(list: T[]) =>
    list.filter((r) => {
      if (!hidden.has(r.id)) return true;
      withheld++;
      return false;
    });
  const rows: { record: Record<string, unknown>; item: Record<string, unknown> }[] = [];
  if (p.kind !== "todo") {
    if (day) {
      for (const o of occurrencesOn(s.events, day)) {
        if (hidden.has(o.event.id)) {
          withheld++;
          continue;
        }
        const done = isDoneOn(o.event, day);
        rows.push({
          record: { ...o.event, startAt: o.startAt, ...(o.endAt ? { endAt: o.endAt } : {}), done },
          item: { id: o.event.id, kind: "event", title: o.event.title, time: short(o.startAt, o.event.allDay) },
        });
      }
    } else
      for (const e of keep(s.events))
        rows.push({ record: { ...e }, item: { id: e.id, kind: "event", title: e.title, time: short(e.startAt, e.allDay) } });
  }
  if (p.kind !== "event") {
    const onDay = (t: Todo) => !day || spansDay(t.dueAt, t.endAt, day) || (!!t.dueAt && dayjs(t.dueAt).format("YYYY-MM-DD") === day);
    const todoRow = (t: Todo, trashed: boolean) => ({
      record: { ...t },
      item: {
        id: t.id,
        kind: "todo",
        title: t.title + (trashed ? "(垃圾箱)" : ""),
        ...(t.dueAt ? { time: short(t.dueAt, t.allDay) } : {}),
        done: t.done,
      },
    });
    for (const t of keep(s.todos.filter(onDay))) rows.push(todoRow(t, false));
    if (p.includeTrash === true) for (const t of keep(s.trash.filter(onDay))) rows.push(todoRow(t, true));
  }
  const page = pageOf(rows, p);
  return {
    ok: true,
    kind: p.kind === "event" ? "event" : "todo",
    action: "query",
    title: p.includeTrash === true && p.kind !== "event" ? "本机条目(含垃圾箱)" : "本机条目",
    data: {
      items: page.items.map((r) => r.record),
      total: page.total,
      nextOffset: page.nextOffset,
      ...(withheld ? { withheld, note: PRIVATE_NOTE(withheld) } : {}),
    },
    items: page.items.map((r) => r.item),
  };
}

async function postpone(call: Call, hidden: Set<string>, short: Short): Promise<ManageAnswer> {
  const { p, stores } = call;
  const schedule = stores.schedule;
  if (p.kind === "event") return fail("日程不顺延 —— 要挪时间就用 item 改它的开始时刻");
  const span = (t: Pick<Todo, "dueAt" | "endAt" | "allDay">) =>
    (short(t.dueAt, t.allDay) ?? "(没定)") + (t.endAt ? " – " + short(t.endAt, t.allDay) : "");
  if (p.all === true) {
    const before = schedule().postponeAll({ via: "对话里一键顺延", silent: true });
    if (!before.length) return fail("今天到期和已经逾期的待办里没有没做完的 —— 没有要顺延的");
    const moved = before.map((b) => schedule().todos.find((t) => t.id === b.id)!).filter(Boolean);
    const shown = moved.filter((t) => !hidden.has(t.id));
    const k = moved.length - shown.length;
    return call.saved(
      {
        ok: true,
        kind: "todo",
        action: "update",
        title: "把 " + before.length + " 条待办顺延到明天",
        data: {
          moved: shown.map((t) => ({ id: t.id, title: t.title, dueAt: t.dueAt })),
          ...(k ? { withheld: k, note: "其中 " + k + " 条是隐私模式里建的,标题不外发" } : {}),
        },
        items: moved.map((t) => ({
          id: t.id,
          kind: "todo",
          title: t.title,
          time: span(t),
        })),
        undo: { kind: "postpone", id: "all", op: "patch", patch: { todos: before, reminders: [] } },
      },
      "schedule",
    );
  }
  const id = str(p.id);
  if (!id) return fail("要顺延哪一条?先查询拿到待办 id;要把今天没做完的一起顺延就给 all");
  const todo =
    schedule().todos.find((t) => t.id === id && !hidden.has(id)) ?? schedule().trash.find((t) => t.id === id && !hidden.has(id));
  if (!todo) return fail("没找到那条待办,什么都没动");
  if (todo.done) return fail("那条已经做完了 —— 做完的不顺延");
  const reminders = stores.reminders();
  const open = reminders.items.filter((r) => r.refId === id && r.state !== "done" && r.state !== "skipped").map((r) => r.id);
  for (const rid of open) reminders.dismiss(rid, "顺延到明天");
  const prior = { id, dueAt: todo.dueAt, endAt: todo.endAt, postponed: todo.postponed };
  const moved = schedule().postponeTodo(id, "对话里顺延");
  const after = schedule().todos.find((t) => t.id === id) ?? schedule().trash.find((t) => t.id === id)!;
  if (!moved || after.dueAt === todo.dueAt) {
    for (const rid of open) stores.reminders().restore(rid);
    return fail("它本来就在 " + (short(todo.dueAt, todo.allDay) ?? "明天以后") + ",顺延只会挪到明天 —— 没动");
  }
  return call.saved(
    {
      ok: true,
      kind: "todo",
      action: "update",
      title: after.title,
      data: after,
      changes: [change("截止", todo.dueAt ? span(todo) : "(没定)", span(after))],
      notes: [{ tone: "info", text: "这是第 " + Math.max(1, after.postponed?.length ?? 0) + " 次顺延" }],
      undo: { kind: "postpone", id, op: "patch", patch: { todos: [prior], reminders: open } },
    },
    "schedule",
    "reminders",
  );
}

async function moveTodo(call: Call, hidden: Set<string>): Promise<ManageAnswer> {
  const { p, stores } = call;
  const schedule = stores.schedule;
  if (p.kind !== undefined && p.kind !== "todo") return fail("只有待办能手动排序 —— 日程按时间排");
  const id = str(p.id);
  if (!id) return fail("要挪哪一条?先查询拿到待办 id");
  const todo = schedule().todos.find((t) => t.id === id);
  if (!todo || hidden.has(id)) return fail("没找到那条待办(垃圾箱里的不排序)—— 什么都没动");
  const bucket = p.action === "abandon" ? "abandoned" : (p.bucket as Todo["stage"] | "open" | "done" | "abandoned" | undefined);
  const parentGiven = p.parentId !== undefined;
  if ((bucket || parentGiven) && (given(p.beforeId) || given(p.position) || (bucket && parentGiven)))
    return fail("换组、改变父任务和排序请分开执行");
  const receipt = (changes: Change[], extra: Partial<ManageReceipt> = {}): ManageReceipt => ({
    ok: true,
    kind: "todo",
    action: "update",
    title: todo.title,
    data: schedule().todos.find((t) => t.id === id),
    changes,
    ...extra,
  });
  if (bucket) {
    const from = todoBucketOf(todo);
    if (from === bucket) return fail("待办已经在这个分组了");
    schedule().setTodoBucket(id, bucket);
    return call.saved(
      receipt([change("分组", BUCKET_LABEL[from], BUCKET_LABEL[bucket])], { notes: [{ tone: "info", text: UNDO_NOTE }] }),
      "schedule",
    );
  }
  if (parentGiven) {
    const parentId = str(p.parentId) ?? "";
    const parent = parentId ? schedule().todos.find((t) => t.id === parentId) : undefined;
    if (parentId && (!parent || hidden.has(parentId))) return fail("没找到指定的父任务");
    const before = todo.parentId;
    const ok = schedule().nestTodo(id, parentId || null);
    const after = schedule().todos.find((t) => t.id === id)?.parentId;
    if (!ok || after === before || (parentId && after !== parentId))
      return fail("层级没有改变。待办只支持两层，请检查父任务和现有子任务");
    return call.saved(
      receipt([change("层级", before ? "子任务" : "顶层", parent ? "属于「" + parent.title + "」" : "顶层")], {
        notes: [{ tone: "info", text: UNDO_NOTE }],
      }),
      "schedule",
    );
  }
  const own = todoBucketOf(todo);
  const label = BUCKET_LABEL[own];
  const moved = moveInOrder(id, p, {
    list: () =>
      schedule()
        .todos.filter((t) => todoBucketOf(t) === own)
        .sort(byOrder),
    reorder: (tid, beforeId) => schedule().reorderTodo(tid, beforeId),
    setRanks: (ranks) => void schedule().setManualRanks(ranks),
    hidden,
    absent: "没找到那条待办(垃圾箱里的不排序)—— 什么都没动",
    unchanged: (n) => "它本来就在「" + label + "」的第 " + n + " 条 —— 没动",
  });
  if (!moved.ok) return moved;
  return call.saved(
    receipt(
      [
        change(
          "在「" + label + "」里",
          "第 " + moved.from + " 条",
          "第 " + moved.to + " 条" + (moved.before !== undefined ? "(「" + moved.before + "」前面)" : ""),
        ),
      ],
      { undo: { kind: "order", id, op: "patch", patch: { list: "todo", ranks: moved.prior } } },
    ),
    "schedule",
  );
}

const CLEARABLE = ["dueAt", "endAt", "goalId", "note", "tags", "location", "url"] as const;

async function updateExtra(
  call: Call,
  kind: "event" | "todo",
  record: ScheduleEvent | Todo,
  short: Short,
): Promise<ManageAnswer> {
  const { p, stores } = call;
  const schedule = stores.schedule;
  const clear = Array.isArray(p.clear) ? (p.clear as string[]).filter((f) => (CLEARABLE as readonly string[]).includes(f)) : [];
  if (kind === "event" && (p.stage !== undefined || p.goalId !== undefined)) return fail("日程没有待办状态或目标关联");
  if (kind === "event" && (clear.includes("dueAt") || clear.includes("goalId"))) return fail("日程没有待办截止或目标关联字段");
  if (kind === "todo" && (clear.includes("location") || clear.includes("url"))) return fail("待办没有地点或链接");
  const tags = Array.isArray(p.tags) ? (p.tags as unknown[]).map((t) => String(t).trim()) : undefined;
  if (tags?.some((t) => !t)) return fail("标签名不能为空");
  const goalId = str(p.goalId);
  if (goalId && !stores.goals().goals.some((g) => g.id === goalId)) return fail("没找到要关联的目标");

  const patch: Record<string, unknown> = {};
  if (str(p.title) !== undefined) patch.title = str(p.title)!.trim();
  if (str(p.note) !== undefined) patch.note = p.note;
  if (tags) patch.tags = [...new Set(tags)];
  if (goalId) patch.goalId = goalId;

  const todo = kind === "todo" ? (record as Todo) : undefined;
  if (p.frequency !== undefined) {
    if (!todo) return fail("这条重复规则只适用于待办");
    if (p.frequency === null) patch.recurrence = undefined;
    else {
      const f = p.frequency as { every?: unknown; unit?: unknown; times?: unknown };
      const valid =
        Number.isInteger(f.every) && (f.every as number) >= 1 &&
        Number.isInteger(f.times) && (f.times as number) >= 1 &&
        (f.unit === "day" || f.unit === "week" || f.unit === "month");
      if (!valid || clear.includes("dueAt")) return fail("重复待办需要有效的间隔、次数和截止日期");
      const rule = { every: f.every as number, unit: f.unit as "day" | "week" | "month", times: f.times as number };
      const anchor = todo.dueAt ?? dayjs(stores.now()).startOf("day").toISOString();
      const keepOld = todo.recurrence && customRepeatText(todo.recurrence) === customRepeatText(rule);
      if (!keepOld) {
        const recurrence = newTodoRecurrence(rule, anchor, todo.recurrence);
        if (!nextRecurrenceDue(recurrence, !!todo.allDay && !!todo.dueAt)) return fail("这个间隔超出了可生成的日期范围");
        patch.recurrence = recurrence;
      }
      if (!todo.dueAt) {
        patch.dueAt = anchor;
        patch.allDay = true;
      }
    }
  }
  if (todo && p.stage !== undefined) patch.stage = p.stage === "open" ? undefined : p.stage;
  const nowIso = new Date(stores.now()).toISOString();
  if (todo && typeof p.done === "boolean") {
    patch.done = p.done;
    patch.doneAt = p.done ? nowIso : undefined;
  }
  let occurrenceDay: string | undefined;
  const ev = kind === "event" ? (record as ScheduleEvent) : undefined;
  if (ev && typeof p.done === "boolean") {
    const day = str(p.day) ?? (ev.repeat === "none" ? dayjs(ev.startAt).format("YYYY-MM-DD") : undefined);
    if (!day || !isRealDay(day) || !occursOnDay(ev, day))
      return fail("请指定这条日程实际发生的日期；重复日程只修改那一次的完成状态");
    occurrenceDay = day;
  }
  for (const f of clear) {
    patch[f] = f === "tags" ? [] : undefined;
    if (f === "dueAt") {
      patch.endAt = undefined;
      patch.allDay = undefined;
    }
  }
  if (!Object.keys(patch).length && !occurrenceDay) return fail("没有指定要修改的字段");

  const before = record as unknown as Record<string, unknown>;
  const old: Record<string, unknown> = {};
  for (const k of Object.keys(patch)) old[k] = before[k];
  if ("done" in patch) old.doneAt = before.doneAt;
  if ("dueAt" in patch && todo?.recurrence) old.recurrence = todo.recurrence;
  if ("tags" in patch && (patch.tags as string[]).length === 0) patch.tags = undefined;

  let sub: string | undefined;
  let say: string | undefined;
  if (Object.keys(patch).length) {
    if (todo) {
      const answer = schedule().updateTodo(todo.id, patch as Partial<Todo>);
      if ("done" in patch && answer) {
        const cascade = cascadeTexts({ along: answer.along as never[] }, patch.done ? "一起做完了" : "一起重新打开了");
        sub = cascade?.card;
        say = cascade?.model;
      }
    } else schedule().updateEvent(ev!.id, patch as Partial<ScheduleEvent>);
  }
  const wasDone = !!ev && !!occurrenceDay && isDoneOn(ev, occurrenceDay);
  if (ev && occurrenceDay) {
    old.doneOn = ev.doneOn ?? [];
    if (wasDone !== p.done) schedule().toggleEventDone(ev.id, occurrenceDay);
  }
  const after = (kind === "event"
    ? schedule().events.find((e) => e.id === record.id)
    : schedule().todos.find((t) => t.id === record.id)) as unknown as Record<string, unknown>;

  const changes: Change[] = [];
  const row = (field: string, a: string, b: string) => a !== b && changes.push(change(field, a, b));
  const tagText = (v: unknown) => (Array.isArray(v) && v.length ? v.join("、") : "(没有)");
  const goalText = (v: unknown) =>
    !v ? "(没挂)" : (stores.goals().goals.find((g) => g.id === v)?.title ?? "(找不到的目标)");
  const repeatText = (v: unknown) => (v ? customRepeatText(v as never) : "不重复");
  row("标题", cut40(before.title as string), cut40(after.title as string));
  row("备注", cut40(before.note as string), cut40(after.note as string));
  row("标签", tagText(before.tags), tagText(after.tags));
  if (todo) {
    row("重复", repeatText(before.recurrence), repeatText(after.recurrence));
    row("状态", BUCKET_LABEL[todoBucketOf(todo)], BUCKET_LABEL[todoBucketOf(after as unknown as Todo)]);
    row("目标", goalText(before.goalId), goalText(after.goalId));
    row("截止", short(before.dueAt as string, todo.allDay) ?? "(没定)", short(after.dueAt as string, !!after.allDay) ?? "(没定)");
  }
  row("结束", short(before.endAt as string) ?? "(没有)", short(after.endAt as string) ?? "(没有)");
  if (ev) {
    row("地点", (before.location as string) || "(空)", (after.location as string) || "(空)");
    row("链接", (before.url as string) || "(空)", (after.url as string) || "(空)");
    if (occurrenceDay) {
      const d = dayjs(occurrenceDay);
      row(d.month() + 1 + "月" + d.date() + "日那一次", wasDone ? "做完了" : "没做完", p.done ? "做完了" : "没做完");
    }
  }
  const onlyDone = todo && Object.keys(patch).every((k) => k === "done" || k === "doneAt") && patch.done === true;
  return call.saved(
    {
      ok: true,
      kind,
      action: onlyDone ? "complete" : "update",
      title: String(after.title),
      data: say ? { ...after, cascade: say } : after,
      changes,
      ...(sub ? { sub } : {}),
      undo: { kind, id: record.id, op: "patch", patch: old },
    },
    "schedule",
  );
}
