// The slot tool: work time planned for to-dos — list, create, change, remove, and clear the
// slots the assistant itself placed on a day.
import type { AgentTool } from "../agent";
import type { SlotList, SlotRow, TodoRow, Upcoming } from "../repo/assistantRepo";
import type { Slot } from "../../planner/records";
import {
  reportToolFailure,
  toolCrashResult,
  toolError,
  toolOk,
  toolProtocolError,
  writeRefused,
  type CardNote,
  type ReceiptCard,
  type ToolResult,
} from "./results";
import { slotParameters, TOOL_LABELS } from "./schemas";
import { checkTimeArgs } from "./timeChecks";
import { zoned, type ToolPorts } from "./toolPorts";

type Params = Record<string, unknown>;

export const SLOT_TODO_MISSING = "没找到这条待办,这段时间没有排";
const TIME_USER_MESSAGE = "时间没写清楚,这段安排没记上";
const str = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);

/** "<h> 小时 <m> 分", "<h> 小时" or "<m> 分钟". */
export function slotLength(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (!h) return m + " 分钟";
  return m ? h + " 小时 " + m + " 分" : h + " 小时";
}

export function slotTool(ports: ToolPorts): AgentTool {
  const repo = ports.repo as unknown as Record<string, ((...a: unknown[]) => Promise<unknown>) | undefined>;
  const call = <T>(name: string, ...args: unknown[]) => repo[name]!(...args) as Promise<T>;
  const at = (t: string | number) => zoned(ports, t, "slot");
  const now = () => ports.clock?.now() ?? Date.now();
  /** The user's own calendar day in the session's zone. */
  const today = () => at(now()).format("YYYY-MM-DD");
  const range = (s: { startAt: string; endAt: string }) =>
    at(s.startAt).format("MM-DD HH:mm") + " – " + at(s.endAt).format("HH:mm");
  const addDays = (day: string, n: number) =>
    new Date(Date.parse(day + "T00:00:00Z") + n * 86_400_000).toISOString().slice(0, 10);

  async function query(p: Params): Promise<ToolResult> {
    const day = str(p.day) ?? today();
    const n = typeof p.days === "number" && p.days > 1 ? Math.floor(p.days) : 1;
    const ranged = n > 1 && !!repo.listSlotsRange;
    const end = ranged ? addDays(day, n - 1) : day;
    const all = ranged ? await call<SlotList>("listSlotsRange", day, end) : await call<SlotList>("listSlots", day);
    const todoId = str(p.todoId);
    const rows = todoId ? all.filter((s) => s.todoId === todoId) : [...all];
    const label = end === day ? day : day + " 起到 " + end;
    const withheld = !todoId ? (all.withheld ?? 0) : 0;
    const tail =
      (withheld ? "(另有 " + withheld + " 段工时排给了隐私模式里建的待办,这份里没有它们)\n" : "") +
      "(这份只到 " +
      end +
      " 为止,再往后我这儿没有" +
      (n > 1 && !ranged ? ";这台机器读不了跨天,只查了这一天" : "") +
      ")";
    if (rows.length) {
      const lines = rows.map(
        (s) => "[id=" + s.id + "] " + range(s) + " " + (s.todoTitle || s.todoId) + (s.done ? "(已做完)" : ""),
      );
      return toolOk([...lines, tail].join("\n"), {
        display: {
          kind: "slot",
          action: "query",
          asked: !!p.asked,
          title: label + " 的时间安排",
          note: "共 " + rows.length + " 段",
          items: rows.map((s) => ({
            id: s.id,
            title: s.todoTitle || "(待办已不在)",
            time: range(s),
            kind: "todo",
            done: !!s.done,
          })),
        },
      });
    }
    const filtered = !!todoId && all.length > 0;
    const opening = filtered
      ? label + " 一共有 " + all.length + " 段安排,但**没有一段**是给 [id=" + todoId + "] 留的。"
      : withheld
        ? label + " 没有能列出来的时间槽。"
        : label + " 还没排任何时间槽。";
    const closing =
      n > 1 && !ranged
        ? "(⚠ 这不是「没有」,是「**我没查完**」:你要的是 " +
          n +
          " 天,而这台机器读不了跨天,我只查了 " +
          day +
          " 这一天,剩下 " +
          (n - 1) +
          " 天一天都没查。别把这次当成结论)"
        : withheld
          ? "(" +
            label +
            " 这个范围我查完了:同样的范围再问一次,答案还是这个。**别换个 id 再试** —— 能列出来的就是这些,隐私模式里建的待办的工时不在这份里)"
          : "(" +
            label +
            " 这个范围我查完了:同样的范围再问一次,答案还是这个。**别换个 id 再试** —— 要找就换 day / days 换个范围,范围不变就是真的没排过)";
    const display: ReceiptCard = filtered
      ? {
          kind: "slot",
          action: "query",
          asked: !!p.asked,
          title: label + " 里给这件事留的时间",
          note: "没有;那段时间另有 " + all.length + " 段别的事",
        }
      : {
          kind: "slot",
          action: "query",
          asked: !!p.asked,
          title: label + " 的时间安排",
          note: withheld ? "另有 " + withheld + " 段排给了隐私模式里建的待办,没列在这里" : "暂无",
        };
    return toolOk([opening, tail, closing].join("\n"), { display });
  }

  async function clearDay(p: Params): Promise<ToolResult> {
    const day = str(p.day) ?? today();
    let before: SlotRow[] = [];
    try {
      before = [...(await call<SlotList>("listSlots", day))];
    } catch (e) {
      reportToolFailure(ports, "slot:snapshot", e);
    }
    const count = await call<number>("clearSlots", day);
    const after = new Set((await call<SlotList>("listSlots", day).catch(() => [] as SlotRow[])).map((s) => s.id));
    const removed = before.filter((s) => !after.has(s.id)).map(slotOf);
    const n = typeof count === "number" ? count : removed.length;
    return toolOk(
      n ? "清掉了 " + day + " 的 " + n + " 段安排(你自己拖出来的那些留着)。" : day + " 本来就没有我排的安排。",
      {
        display: {
          kind: "slot",
          action: "delete",
          title: day + " 的时间安排",
          note: "清掉 " + n + " 段",
          ...(removed.length && repo.restoreSlots
            ? { undo: { kind: "slot", id: day, op: "restore", patch: { slots: removed } } }
            : { undoable: false }),
        },
      },
    );
  }

  async function create(p: Params): Promise<ToolResult> {
    const todoId = str(p.todoId);
    if (!todoId) return toolProtocolError("缺少 todoId:要先知道这段时间是用来做哪条待办的");
    const startAt = str(p.startAt);
    const endAt = str(p.endAt);
    if (!startAt || !endAt) return toolProtocolError("缺少 startAt/endAt:时间槽得有起止");
    const minutes = Math.round((Date.parse(endAt) - Date.parse(startAt)) / 60_000);
    if (minutes <= 0) return toolProtocolError("结束时刻必须晚于开始时刻");
    const open = (await call<Upcoming>("listUpcoming", 3650)).todos;
    const todo: TodoRow | undefined = open.find((t) => t.id === todoId);
    if (!todo) {
      console.info(
        "[slot] 找不到待办",
        todoId,
        open.map((t) => t.id),
      );
      return toolError(SLOT_TODO_MISSING, SLOT_TODO_MISSING);
    }
    let sameDay: SlotRow[] = [];
    try {
      sameDay = [...(await call<SlotList>("listSlots", startAt.slice(0, 10)))];
    } catch (e) {
      reportToolFailure(ports, "slot:snapshot", e);
    }
    const s = Date.parse(startAt);
    const e = Date.parse(endAt);
    const overlap = sameDay.find((x) => Date.parse(x.startAt) < e && s < Date.parse(x.endAt));
    const own = sameDay.find((x) => x.todoId === todoId);
    const id = await call<string>("createSlot", todoId, startAt, endAt);
    const made = { startAt, endAt };
    let text = "已排:" + range(made);
    const notes: CardNote[] = [];
    if (overlap) {
      text += "(和「" + (overlap.todoTitle || "另一段") + "」撞了)";
      notes.push({ tone: "info", text: "和「" + (overlap.todoTitle || "另一段") + "」的时间重叠了" });
    }
    if (own) {
      text += "。注意:这条待办今天已经有一段 " + range(own) + " 了——如果你是在重排,应该先 clearDay 再排";
      notes.push({ tone: "info", text: "这条今天还有一段 " + range(own) });
    }
    return toolOk(text, {
      id,
      display: {
        kind: "slot",
        action: "create",
        title: todo.title || "这段时间",
        time: range(made),
        sub: slotLength(minutes),
        ...(notes.length ? { notes } : {}),
        undo: { kind: "slot", id, op: "remove" },
      },
    });
  }

  /** The slot with that id, searched from 60 days before to 60 days after now. */
  async function find(id: string): Promise<SlotRow | undefined> {
    const first = at(now() - 60 * 86_400_000).format("YYYY-MM-DD");
    if (repo.listSlotsRange)
      return (await call<SlotList>("listSlotsRange", first, addDays(first, 120))).find((s) => s.id === id);
    for (let i = 0; i <= 120; i++) {
      const hit = (await call<SlotList>("listSlots", addDays(first, i))).find((s) => s.id === id);
      if (hit) return hit;
    }
    return undefined;
  }

  async function change(p: Params, action: "update" | "delete"): Promise<ToolResult> {
    const id = str(p.id);
    if (!id)
      return toolProtocolError(action === "update" ? "缺少 id,无法定位要改的时间槽" : "缺少 id,无法定位要删的时间槽");
    let slot: SlotRow | undefined;
    try {
      slot = await find(id);
    } catch (e) {
      reportToolFailure(ports, "slot:find", e);
      const text = "这会儿读不到这段安排,没有动它 —— 稍后再试";
      return toolError(text, text);
    }
    if (!slot) {
      const text =
        "没找到 id 是「" +
        id +
        "」的那段安排,什么都没有动。先用 slot(action=query) 查一下那天有哪几段、id 各是什么,再按查到的 id 改";
      return toolError(text, text);
    }
    const title = slot.todoTitle || "这段安排";
    if (action === "update") {
      const patch: Params = {};
      const undo: Params = {};
      for (const f of ["startAt", "endAt", "done"] as const)
        if (p[f] !== undefined) {
          patch[f] = p[f];
          undo[f] = f === "done" ? !!slot.done : slot[f];
        }
      const outcome = await call<{ row?: SlotRow }>("updateSlot", id, patch);
      if (writeRefused(ports, "slot", "updateSlot", outcome))
        return toolError("这段安排没被改到,什么都没动", "没能改动那段安排 —— 什么都没动");
      const row = outcome?.row ?? { ...slot, ...patch };
      return toolOk("已改这段安排", {
        id,
        display: {
          kind: "slot",
          action: "update",
          title,
          time: range(row as SlotRow),
          undo: { kind: "slot", id, op: "patch", patch: undo },
        },
      });
    }
    const outcome = await call("deleteSlot", id);
    if (writeRefused(ports, "slot", "deleteSlot", outcome))
      return toolError("这段安排没被删掉,什么都没动", "没能去掉那段安排 —— 什么都没动");
    return toolOk("已去掉这段安排", {
      id,
      display: {
        kind: "slot",
        action: "delete",
        title,
        time: range(slot),
        ...(repo.restoreSlots
          ? { undo: { kind: "slot", id, op: "restore", patch: { slots: [slotOf(slot)] } } }
          : { undoable: false }),
      },
    });
  }

  async function run(p: Params): Promise<ToolResult> {
    const action = String(p.action ?? "");
    const problem =
      action === "create" || action === "update"
        ? checkTimeArgs(
            [
              ["startAt", p.startAt],
              ["endAt", p.endAt],
            ],
            [],
            ports.clock?.timeZone(),
          )
        : checkTimeArgs([], [["day", p.day]], ports.clock?.timeZone());
    if (problem) return toolError(problem, TIME_USER_MESSAGE);
    if (action === "query") return query(p);
    if (action === "clearDay") return clearDay(p);
    if (action === "create") return create(p);
    if (action === "update" || action === "delete") return change(p, action);
    return toolProtocolError("action 只能是 query、create、update、delete、clearDay");
  }

  return {
    name: "slot",
    label: TOOL_LABELS.slot,
    description:
      "给待办排工作时间(「帮我把今天排一下」这类)。时间槽是留给某条待办的工作时间,不是约会(约会是 item 的日程)。" +
      "第一次排:先查那天的时间槽(和 item 清单里的忙碌日程),再给每条待办建一段。重排(「重新安排」「重排」「换个时间」「不对,再排一次」)必须先 clearDay,否则新旧两份叠在同一天。避开已有日程,别让时间槽互相重叠。",
    parameters: slotParameters,
    executionMode: "sequential",
    async execute(_id, params) {
      try {
        return await run(params);
      } catch (e) {
        const action = String(params.action ?? "query");
        return toolCrashResult(ports, "slot", "时间槽", e, {
          kind: "slot",
          action: action === "clearDay" ? "delete" : action,
        });
      }
    },
  };
}

/** A listed slot as the schedule's record, for restoring it. */
function slotOf(row: SlotRow): Slot {
  return {
    id: row.id,
    todoId: row.todoId,
    startAt: row.startAt,
    endAt: row.endAt,
    by: row.by,
    ...(row.done ? { done: true } : {}),
  } as Slot;
}
