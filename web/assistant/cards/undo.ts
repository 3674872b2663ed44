// Carries out a receipt's undo descriptor against the stores: refuses what can no longer be taken
// back, leaves alone what the user changed since, and answers how much was reverted.
import { DraftSchema, type Draft } from "../draft";
import type { UndoDescriptor } from "../tools/results";
import type { ToastInput } from "../../ui/toasts";
import type { ItemSource, ScheduleEvent, Slot, Subtask, Todo } from "../../planner/records";
import type { ScheduleState } from "../../planner/scheduleStore";
import type { GoalsState } from "../../planner/goalsStore";
import type { MemoryState } from "../memory/memoryStore";
import type { SnapshotCache } from "../memory/snapshots";
import type { ChatMessage, ChatSession } from "../chat/types";
import type { FocusState } from "../../focus/focusStore";
import type { FocusRecord, FocusSession } from "../../focus/focusRules";
import type { MemoryFact } from "../memory/facts";
import { deepEqual } from "../../planner/todos";
import { recordIn } from "./expect";

export type UndoResult = { reverted: "all" | "some" | "none"; detail?: string; because?: "gone" | "edited" } | false;

/** Who made the receipt: a private turn's rebuilt event stays private. */
export interface UndoOrigin {
  private?: boolean;
  sessionId?: string;
  sessionTitle?: string;
}

/** The round's user message says whether the turn was private (tool cards are always kept local). */
export function originOf(session: ChatSession, m: ChatMessage): UndoOrigin {
  const at = session.messages.findIndex((x) => x.id === m.id);
  const before = at < 0 ? session.messages : session.messages.slice(0, at + 1);
  const user = before.filter((x) => x.role === "user").pop();
  return user?.private ? { private: true, sessionId: session.id, sessionTitle: session.title } : {};
}

export interface CarePort {
  care: object;
  pausedUntil: number;
  setCare(patch: never): void;
  pause(minutes?: number): void;
  resume(): void;
  /** Brings back a reminder that was put aside. */
  restore?(id: string): boolean;
}

export interface UndoPorts {
  schedule(): ScheduleState;
  goals(): GoalsState;
  memory(): MemoryState;
  snapshots: SnapshotCache;
  prefs?(): Record<string, unknown> & { setPrefs(patch: Record<string, unknown>): void };
  care?(): CarePort;
  tags?: { remove(name: string): void; rename(from: string, to: string): string; restore(name: string, owners: unknown[]): number };
  focus?(): Pick<FocusState, "records" | "restoreRecord" | "recordAbandoned">;
  toast(input: ToastInput): unknown;
  conversations?(): {
    has(id: string): "live" | "deleted" | "missing";
    remove(id: string): void;
    restore(id: string): void;
    patch(id: string, patch: { title?: string; archived?: boolean }): boolean;
  };
  now?(): number;
}

export const ALREADY_UNDONE = "这一条已经撤销过了";
export const NO_RULE = "这条撤不了:没有它的撤销方案";
const GONE_PATCH = "那一条已经删掉了 —— 这一步撤不回来";
const GONE_REMOVE = "那一条已经不在了 —— 没有可撤的";

export const FIELD_LABELS: Record<string, string> = {
  title: "标题",
  dueAt: "截止",
  endAt: "结束",
  startAt: "开始",
  priority: "优先级",
  note: "备注",
  done: "完成",
  allDay: "全天",
  location: "地点",
  url: "链接",
  remindBeforeMin: "提前量",
  repeat: "重复",
  repeatCustom: "重复规则",
  goalId: "所属目标",
  text: "内容",
  subtasks: "子任务",
  archived: "归档",
  stage: "阶段",
  skippedOn: "跳过的日子",
  doneOn: "完成的日子",
  pomoEstimate: "预估番茄",
  abandonedAt: "放弃",
  parentId: "上级待办",
};

const RECREATE_LABELS: Record<string, string> = {
  repeat: "重复规则",
  remindBeforeMin: "提醒",
  repeatCustom: "自定义重复",
  location: "地点",
  note: "备注",
  startAt: "开始时间",
  endAt: "结束时间",
};

const fieldLabel = (f: string) => FIELD_LABELS[f] ?? f;
const joined = (xs: string[]) => xs.join("、");
const sameValue = (a: unknown, b: unknown) => (a === undefined && b === undefined) || deepEqual(a, b);

/** Reverts a subtask list: the tool's additions, deletions and changes, leaving the user's own edits. */
export function mergeSubtasks(
  old: readonly Subtask[],
  after: readonly Subtask[],
  now: readonly Subtask[],
): { list: Subtask[]; reverted: number; conflicts: number } {
  const byId = (l: readonly Subtask[]) => new Map(l.map((s) => [s.id, s]));
  const oldIds = byId(old);
  const afterIds = byId(after);
  let list = [...now];
  let reverted = 0;
  let conflicts = 0;
  for (const s of after) {
    const was = oldIds.get(s.id);
    const cur = list.find((x) => x.id === s.id);
    if (was && deepEqual(was, s)) continue;
    if (!cur || !deepEqual(cur, s)) {
      conflicts++;
      continue;
    }
    list = was ? list.map((x) => (x.id === s.id ? { ...was } : x)) : list.filter((x) => x.id !== s.id);
    reverted++;
  }
  old.forEach((s, at) => {
    if (afterIds.has(s.id) || list.some((x) => x.id === s.id)) return;
    list.splice(Math.min(at, list.length), 0, { ...s });
    reverted++;
  });
  return { list, reverted, conflicts };
}

type Row = Record<string, unknown>;

export function createUndoExecutor(ports: UndoPorts) {
  const ran = new WeakSet<object>();
  const say = (text: string) => void ports.toast({ text, icon: "undo" });
  const refuse = (text: string): false => (say(text), false);
  const done = (text: string, result: UndoResult = { reverted: "all" }): UndoResult => {
    if (text) say(text);
    return result;
  };
  const S = () => ports.schedule();

  const recordOf = (kind: string, id: string) => recordIn(ports, kind, id);

  function recreateFocus(d: UndoDescriptor): UndoResult {
    const f = ports.focus?.();
    if (!f) return refuse(NO_RULE);
    const record = d.patch?.record as FocusRecord | undefined;
    if (record) {
      if (f.records.some((r) => r.id === record.id)) return refuse("那一条已经回来了,没有重复放回");
      f.restoreRecord(record);
      return done("已撤销,那一段专注记录放回来了");
    }
    const session = d.patch?.active as FocusSession | undefined;
    if (!session) return refuse(NO_RULE);
    const at = typeof d.patch?.at === "number" ? d.patch.at : undefined;
    if (f.recordAbandoned(session, at) === "busy") return refuse("已经开始了新的一段专注 —— 那一段记不回去了(两段不能并存)");
    return done(session.mode === "stopwatch" ? "已撤销,那一段记回去了" : "已撤销,那一段按提前结束记回去了");
  }

  function writePatch(kind: string, id: string, patch: Row): { along: number } | false {
    const s = S();
    if (kind === "event") return s.updateEvent(id, patch as Partial<ScheduleEvent>) ? { along: 0 } : false;
    if (kind === "todo") {
      const out = s.updateTodo(id, patch as never);
      return out ? { along: out.along.length } : false;
    }
    if (kind === "slot") return (s.updateSlot(id, patch as Partial<Slot>), { along: 0 });
    if (kind === "memory") return (ports.memory().update(id, String(patch.text ?? "")), { along: 0 });
    if (kind === "goal") return (ports.goals().updateGoal(id, patch as never), { along: 0 });
    if (kind === "habit") return (ports.goals().updateHabit(id, patch as never), { along: 0 });
    if (kind === "settings" && ports.prefs) return (ports.prefs().setPrefs(patch), { along: 0 });
    if (kind === "care" && ports.care) return (careBack(ports.care(), patch, ports.now?.() ?? Date.now()), { along: 0 });
    return false;
  }

  function patchBack(d: UndoDescriptor): UndoResult {
    if (d.kind === "postpone") return postponeBack(d);
    if (d.kind === "tag") {
      if (!ports.tags || typeof d.patch?.name !== "string") return refuse(NO_RULE);
      ports.tags.rename(d.id, d.patch.name);
      return done("已撤销,标签改回原来的名字");
    }
    if (d.kind === "order") return orderBack(d);
    if (d.kind === "conversation") {
      const c = ports.conversations?.();
      if (!c || c.has(d.id) === "missing") return refuse(GONE_PATCH);
      c.patch(d.id, d.patch as { title?: string; archived?: boolean });
      return done("已撤销,改回原来的样子");
    }
    if (!["event", "todo", "slot", "memory", "goal", "habit", "settings", "care"].includes(d.kind)) return refuse(NO_RULE);
    const rec = recordOf(d.kind, d.id);
    if (!rec) return refuse(GONE_PATCH);
    const patch = d.patch ?? {};
    const expect = d.expect as Row | undefined;
    const write: Row = {};
    const kept: string[] = [];
    let subtasks = 0;
    for (const [field, value] of Object.entries(patch)) {
      if (field === "subtasks" && expect && "subtasks" in expect) {
        const merged = mergeSubtasks(
          (value as Subtask[] | undefined) ?? [],
          (expect.subtasks as Subtask[] | undefined) ?? [],
          (rec.subtasks as Subtask[] | undefined) ?? [],
        );
        if (merged.reverted > 0) write.subtasks = merged.list;
        subtasks += merged.reverted;
        if (merged.conflicts > 0) kept.push("子任务里后来改过的 " + merged.conflicts + " 步");
        continue;
      }
      if (expect && field in expect && !sameValue(rec[field], expect[field])) {
        kept.push(fieldLabel(field));
        continue;
      }
      write[field] = value;
    }
    const written = Object.keys(write).filter((f) => f !== "subtasks" && f !== "doneAt");
    if (Object.keys(write).length === 0 && kept.length > 0) {
      say("没有再动:" + joined(kept) + "你后来又改过");
      return { reverted: "none", detail: joined(kept) + "在那之后用户亲手改过,没有改回", because: "edited" };
    }
    const out = writePatch(d.kind, d.id, write);
    if (!out) return refuse(GONE_PATCH);
    const n = subtasks + out.along;
    const along = n > 0 ? ",和 " + n + " 个子任务一起" : "";
    if (kept.length > 0) {
      const what = written.length > 0 ? joined(written.map(fieldLabel)) : "子任务";
      say("撤销了一部分:" + what + "改回了原来的样子" + along + ";" + joined(kept) + "你后来又改过,没动它");
      return { reverted: "some", detail: joined(kept) + "在那之后用户亲手改过,没有改回", because: "edited" };
    }
    return done(n > 0 ? "已撤销,和 " + n + " 个子任务一起改回来了" : "已撤销,改回原来的样子");
  }

  function postponeBack(d: UndoDescriptor): UndoResult {
    const prior = ((d.patch?.todos as Todo[] | undefined) ?? []) as { id: string; dueAt?: string; endAt?: string }[];
    const after = new Map(((d.expect as unknown as { id: string; dueAt?: string; endAt?: string }[]) ?? []).map((e) => [e.id, e]));
    const s = S();
    const back: typeof prior = [];
    let edited = 0;
    let gone = 0;
    for (const p of prior) {
      const cur = s.todos.find((t) => t.id === p.id) ?? s.trash.find((t) => t.id === p.id);
      if (!cur) {
        gone++;
        continue;
      }
      const exp = after.get(p.id);
      if (exp && (!sameValue(cur.dueAt, exp.dueAt) || !sameValue(cur.endAt, exp.endAt))) {
        edited++;
        continue;
      }
      back.push(p);
    }
    const k = back.length > 0 ? s.unpostpone(back as never) : 0;
    if (k > 0) for (const id of (d.patch?.reminders as string[] | undefined) ?? []) ports.care?.().restore?.(id);
    if (k === 0) {
      const because = gone > 0 && edited === 0 ? "gone" : "edited";
      const detail =
        (edited > 0 ? edited + " 条你后来改过" : "") + (edited > 0 && gone > 0 ? ";" : "") + (gone > 0 ? gone + " 条已经不在了" : "");
      say("没有再动:" + detail);
      return { reverted: "none", detail, because };
    }
    if (edited + gone > 0) {
      const text = "撤销了一部分:改回了 " + k + " 条;" + edited + " 条你后来改过,没动;" + gone + " 条已经不在了";
      say(text);
      return { reverted: "some", detail: text, because: "edited" };
    }
    return done(k === 1 ? "已撤销,截止改回去了" : "已撤销," + k + " 条的截止都改回去了");
  }

  function orderBack(d: UndoDescriptor): UndoResult {
    const ranks = (d.patch?.ranks as { id: string; manualRank?: number }[] | undefined) ?? [];
    if (d.patch?.list === "goal") ports.goals().setGoalRanks(ranks);
    else S().setManualRanks(ranks);
    return done("已撤销,顺序改回去了");
  }

  /** A live session goes back to the deleted list; a deleted one back to the list. */
  function conversationBack(id: string, from: "live" | "deleted"): UndoResult {
    const c = ports.conversations?.();
    if (!c || c.has(id) !== from) return refuse(GONE_REMOVE);
    if (from === "live") c.remove(id);
    else c.restore(id);
    return done(from === "live" ? "已撤销,那段会话放回最近删除了" : "已撤销,那段会话放回会话列表了");
  }

  function removeCreated(d: UndoDescriptor): UndoResult {
    const s = S();
    if (d.kind === "event" || d.kind === "todo") {
      const gone = d.kind === "event" ? s.undoCreateEvent(d.id) : s.undoCreateTodo(d.id);
      return gone ? done("已撤销创建") : refuse(GONE_REMOVE);
    }
    if (d.kind === "slot") {
      if (!s.slots.some((x) => x.id === d.id)) return refuse("那一段已经不在了 —— 没有可撤的");
      s.deleteSlot(d.id);
      return done("已撤销,刚建的那条去掉了");
    }
    if (d.kind === "memory") {
      if (!ports.memory().facts.some((f) => f.id === d.id)) return refuse("那条记忆已经不在了 —— 没有可撤的");
      ports.memory().remove(d.id);
      return done("已撤销,刚记的那条忘掉了");
    }
    if (d.kind === "goal" || d.kind === "habit") {
      const answer = ports.goals().undoCreate(d.kind, d.id);
      if (answer === "missing") return refuse(GONE_REMOVE);
      return done(answer === "trashed" ? "" : "已撤销创建");
    }
    if (d.kind === "conversation") return conversationBack(d.id, "live");
    if (d.kind === "tag" && ports.tags) {
      ports.tags.remove(d.id);
      return done("已撤销,标签「" + d.id + "」去掉了");
    }
    return refuse(NO_RULE);
  }

  function restore(d: UndoDescriptor): UndoResult {
    const s = S();
    if (d.kind === "todo") {
      if (s.todos.some((t) => t.id === d.id)) return refuse("那一条已经在清单里了,没有重复放回");
      if (!s.trash.some((t) => t.id === d.id)) return refuse("那一条已经不在垃圾箱里了 —— 这一步撤不回来");
      const out = s.restoreTodo(d.id);
      if (!out) return refuse("那一条已经不在垃圾箱里了 —— 这一步撤不回来");
      const n = out.along.length;
      return done(n > 0 ? "已撤销,和 " + n + " 个子任务一起从垃圾箱捡回来了" : "已撤销,从垃圾箱捡回来了");
    }
    if (d.kind === "memory") {
      const fact = d.patch as Partial<MemoryFact> | undefined;
      const m = ports.memory();
      if (fact?.id && fact.text && "createdAt" in fact) m.restore(fact as MemoryFact);
      else if (fact?.text) m.add(fact.text);
      else return refuse("这条撤不了:没有留下它原来的内容");
      return done("已撤销,那条记忆放回去了");
    }
    if (d.kind === "slot") {
      const slots = (d.patch?.slots as Slot[] | undefined) ?? [];
      if (slots.length === 0) return refuse("这条撤不了:没有留下它们原来的样子");
      const n = s.restoreSlots(slots);
      return n > 0 ? done("已撤销,放回了 " + n + " 段安排") : refuse("那几段已经在了,没有重复放回");
    }
    if (d.kind === "goal" || d.kind === "habit") {
      ports.goals().restore(d.kind, d.id);
      return done("已撤销,从垃圾箱捡回来了");
    }
    if (d.kind === "conversation") return conversationBack(d.id, "deleted");
    if (d.kind === "tag" && ports.tags) {
      const n = ports.tags.restore(d.id, (d.patch?.owners as unknown[] | undefined) ?? []);
      return done(n > 0 ? "已撤销,标签「" + d.id + "」挂回 " + n + " 条了" : "已撤销,标签「" + d.id + "」放回来了");
    }
    return refuse(NO_RULE);
  }

  function trash(d: UndoDescriptor): UndoResult {
    if (d.kind === "todo") {
      const out = S().deleteTodo(d.id, { silent: true });
      if (!out) return refuse(GONE_REMOVE);
      const n = out.along.length;
      return done(n > 0 ? "已撤销,和 " + n + " 个子任务一起放回垃圾箱了" : "已撤销,放回垃圾箱了");
    }
    if (d.kind === "conversation") return conversationBack(d.id, "live");
    if (d.kind === "goal" || d.kind === "habit") {
      ports.goals().remove(d.kind, d.id);
      return { reverted: "all" };
    }
    return refuse(NO_RULE);
  }

  function recreateEvent(d: UndoDescriptor, origin: UndoOrigin): UndoResult {
    const s = S();
    if (s.events.some((e) => e.id === d.id)) return refuse("那一条已经回来了,没有重复放回");
    const copy = d.patch ?? {};
    const exact = ports.snapshots.take(d.id);
    if (exact) {
      s.restoreEventExact(exact);
      const moved = ports.snapshots.takeMovedFrom(d.id);
      for (const m of moved) S().restoreEventExact(m);
      return done(
        moved.length > 0 ? "已撤销,那条日程连同挪出来的 " + moved.length + " 次原样放回来了" : "已撤销,那条日程原样放回来了",
      );
    }
    const { draft, dropped } = validDraft(copy);
    const source: ItemSource = origin.private
      ? {
          kind: "chat",
          at: new Date(ports.now?.() ?? Date.now()).toISOString(),
          private: true,
          ...(origin.sessionId ? { sessionId: origin.sessionId } : {}),
          ...(origin.sessionTitle ? { sessionTitle: origin.sessionTitle } : {}),
        }
      : { kind: "manual", at: new Date(ports.now?.() ?? Date.now()).toISOString() };
    s.addDraft(draft, source);
    const lost = dropped.map((f) => RECREATE_LABELS[f] ?? fieldLabel(f));
    const movedOut = Array.isArray(copy.movedOut) ? copy.movedOut.length : 0;
    return done(
      (lost.length > 0 ? "已撤销,日程建回来了,但" + joined(lost) + "没能还原" : "已撤销,日程建回来了") +
        (movedOut > 0 ? ";挪出来的 " + movedOut + " 次没能放回" : ""),
    );
  }

  function pullPush(d: UndoDescriptor): UndoResult {
    const day = typeof d.patch?.day === "string" ? d.patch.day : undefined;
    if (!day) return refuse("这条撤不了:没有留下是哪一天");
    if (d.kind === "habit") {
      const g = ports.goals();
      if (!g.habits.some((h) => h.id === d.id)) return refuse("那个习惯已经不在了 —— 这一步撤不回来");
      if (d.op === "pull") {
        return g.undoCheckIn(d.id, day) === "undone"
          ? done("已撤销,那一次打卡去掉了")
          : refuse("那一次打卡已经不在了,没有再动");
      }
      return g.checkIn(d.id, day, { restore: true }) === "wrote" ? done("已撤销,那一次打卡放回来了") : refuse(NO_RULE);
    }
    if (d.kind === "event") {
      const ev = S().events.find((e) => e.id === d.id);
      if (!ev) return refuse(GONE_PATCH);
      const skipped = (ev.skippedOn ?? []).includes(day);
      if (d.op === "pull") {
        if (!skipped) return refuse("那一次已经不是跳过的了,没有再动");
        S().updateEvent(d.id, { skippedOn: (ev.skippedOn ?? []).filter((x) => x !== day) });
        return done("已撤销,那一次放回来了");
      }
      if (skipped) return refuse("那一次本来就是跳过的,没有再动");
      S().updateEvent(d.id, { skippedOn: [...(ev.skippedOn ?? []), day] });
      return done("已撤销,那一次又跳过了");
    }
    return refuse(NO_RULE);
  }

  function rejoin(d: UndoDescriptor): UndoResult {
    const s = S();
    const seriesId = typeof d.patch?.seriesId === "string" ? d.patch.seriesId : undefined;
    const day = typeof d.patch?.day === "string" ? d.patch.day : undefined;
    const single = s.events.find((e) => e.id === d.id);
    const series = seriesId ? s.events.find((e) => e.id === seriesId) : undefined;
    if (!single) {
      if (!series || !day) return refuse("那条单次和它的系列都已经不在了 —— 这一步撤不回来");
      if (!(series.skippedOn ?? []).includes(day)) return refuse("那一次已经在系列里了,没有再动");
      s.updateEvent(series.id, { skippedOn: (series.skippedOn ?? []).filter((x) => x !== day) });
      return done("那条单次已经不在了;那一天放回系列里了");
    }
    const own = series ? ownChanges(single, series) : [];
    const answer = s.undoDetach(d.id);
    if (answer === "done" && series)
      return done("已撤销,那一次回到系列里了" + (own.length > 0 ? ";那一次单独改过的" + joined(own) + "没有带回来" : ""));
    if (answer === "gone") return refuse("那条单次和它的系列都已经不在了 —— 这一步撤不回来");
    return done("那条单次撤掉了;它原来的那个系列已经不在,那一天放不回去");
  }

  function runUndoDetailed(d: UndoDescriptor, origin: UndoOrigin = {}): UndoResult {
    if (ran.has(d)) return refuse(ALREADY_UNDONE);
    let result: UndoResult;
    try {
      result = dispatch(d, origin);
    } catch (e) {
      if (d.kind !== "tag") throw e;
      result = refuse("这条撤不了:" + (e instanceof Error ? e.message : String(e)));
    }
    if (result !== false) ran.add(d);
    return result;
  }

  function dispatch(d: UndoDescriptor, origin: UndoOrigin): UndoResult {
    switch (d.op) {
      case "remove":
        return removeCreated(d);
      case "patch":
        return d.kind === "focus" ? refuse(NO_RULE) : patchBack(d);
      case "restore":
        return restore(d);
      case "recreate":
        return d.kind === "event" ? recreateEvent(d, origin) : d.kind === "focus" ? recreateFocus(d) : refuse(NO_RULE);
      case "trash":
        return trash(d);
      case "pull":
      case "push":
        return pullPush(d);
      case "rejoin":
        return d.kind === "event" ? rejoin(d) : refuse(NO_RULE);
      default:
        return refuse(NO_RULE);
    }
  }

  return {
    runUndoDetailed,
    runUndo: (d: UndoDescriptor, origin?: UndoOrigin) => runUndoDetailed(d, origin) !== false,
  };
}

export type UndoExecutor = ReturnType<typeof createUndoExecutor>;

/** Care rules back: a past pause end resumes, a future one pauses for what is left (at least a minute). */
function careBack(care: CarePort, patch: Row, now: number): void {
  const { pausedUntil, ...rules } = patch;
  if (typeof pausedUntil === "number") {
    if (pausedUntil <= now) care.resume();
    else care.pause(Math.max(1, Math.round((pausedUntil - now) / 60_000)));
  }
  if (Object.keys(rules).length > 0) care.setCare(rules as never);
}

const OWN_FIELDS = ["title", "location", "note", "remindBeforeMin", "endAt"] as const;

function ownChanges(single: ScheduleEvent, series: ScheduleEvent): string[] {
  return OWN_FIELDS.filter((f) => !sameValue(single[f], series[f])).map(fieldLabel);
}

/** The receipt's copy as a draft, every field the draft schema refuses dropped. */
export function validDraft(copy: Row): { draft: Draft; dropped: string[] } {
  const keys = Object.keys(DraftSchema.shape) as (keyof Draft)[];
  const draft: Row = { kind: "event" };
  for (const k of keys) if (k !== "kind" && k !== "ambiguous" && copy[k] !== undefined && copy[k] !== null) draft[k] = copy[k];
  if (draft.repeat === "none") delete draft.repeat;
  const dropped: string[] = [];
  for (let round = 0; round < 8; round++) {
    if (draft.repeat === "custom" && draft.repeatCustom === undefined) {
      delete draft.repeat;
      if (!dropped.includes("repeat")) dropped.push("repeat");
    }
    const parsed = DraftSchema.safeParse(draft);
    if (parsed.success) return { draft: parsed.data, dropped };
    const bad = new Set(parsed.error.issues.map((i) => String(i.path[0] ?? "")));
    for (const f of bad) {
      if (f === "title") draft.title = "恢复的日程";
      else if (f && f in draft) {
        delete draft[f];
        if (!dropped.includes(f)) dropped.push(f);
      }
    }
  }
  return { draft: { kind: "event", title: typeof draft.title === "string" && draft.title ? draft.title : "恢复的日程" }, dropped };
}
