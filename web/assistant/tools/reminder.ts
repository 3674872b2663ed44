// The reminder tool: today's reminder list — query, set a stand-alone reminder through a
// confirmation card, snooze, cancel this once, mark done, restore.
import type { AgentTool } from "../agent";
import type { Draft } from "../draft";
import type { Upcoming } from "../repo/assistantRepo";
import {
  guarded,
  reportToolFailure,
  toolCrashResult,
  toolDeclined,
  toolError,
  toolOk,
  toolProtocolError,
  type ReceiptCard,
  type ToolResult,
} from "./results";
import { shortTime } from "./formats";
import { reminderParameters, TOOL_LABELS } from "./schemas";
import { checkTimeArgs } from "./timeChecks";
import { zoned, type ToolPorts } from "./toolPorts";
import { eventTwin } from "./wording";

type Params = Record<string, unknown>;

interface ReminderRow {
  id: string;
  kind: string;
  title: string;
  fireAt: number;
  state: string;
  refId?: string;
  at?: string;
  stateText?: string;
}

const KIND_LABELS: Record<string, string> = {
  event: "日程",
  todo: "待办",
  care_water: "喝水",
  care_sit: "久坐",
  daily_brief: "早安简报",
  daily_review: "晚间回顾",
};
const STATE_LABELS: Record<string, string> = {
  pending: "待响",
  fired: "已响",
  done: "已完成",
  snoozed: "已延后",
  skipped: "这次不响",
  quiet_held: "被压住",
};
const NOT_SCHEDULED = "这条提醒还没排上 —— 提醒只对今天排,明天以后的到那天才会有";
const str = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);

export function reminderTool(ports: ToolPorts): AgentTool {
  const repo = ports.repo as unknown as Record<string, ((...a: unknown[]) => Promise<unknown>) | undefined>;
  const call = <T>(name: string, ...args: unknown[]) => repo[name]!(...args) as Promise<T>;
  const at = (t: string | number) => zoned(ports, t, "reminder");
  const now = () => ports.clock?.now() ?? Date.now();

  const when = (t: string | number) => {
    const d = at(t);
    const today = at(now());
    if (d.isSame(today, "day")) return d.format("HH:mm");
    if (d.isSame(today.subtract(1, "day"), "day")) return "昨天 " + d.format("HH:mm");
    return d.format("M月D日 HH:mm");
  };

  async function query(p: Params): Promise<ToolResult> {
    if (!repo.listReminders) return toolError("这台宿主拿不到今天的提醒列表 —— 别编一份", "这台设备上查不了今天的提醒");
    const list = (await call<ReminderRow[] & { withheld?: number }>("listReminders")) ?? [];
    const rows = [...list].sort((a, b) => a.fireAt - b.fireAt);
    const w = list.withheld ?? 0;
    const items: unknown[] = [];
    const lines = rows.map((r) => {
      const label = KIND_LABELS[r.kind] ?? r.kind;
      const state = STATE_LABELS[r.state] ?? r.state;
      const item =
        (r.kind === "event" || r.kind === "todo") && r.at && Date.parse(r.at) !== r.fireAt
          ? "(" + when(r.at) + (r.kind === "event" ? " 开始)" : " 截止)")
          : "";
      items.push({
        id: r.id,
        title: r.title + item,
        time: when(r.fireAt),
        kind: "reminder",
        done: r.state === "done",
        sub: label + " · " + (r.stateText || state),
      });
      return (
        "[id=" +
        r.id +
        "] " +
        when(r.fireAt) +
        " " +
        r.title +
        item +
        " · " +
        label +
        " · " +
        state +
        (r.stateText && r.stateText !== state ? "(" + r.stateText + ")" : "")
      );
    });
    const hiddenText = w ? "(另有 " + w + " 条提醒挂在隐私模式里建的日程或待办上,这份里没有它们)" : "";
    const hiddenCard = w ? "另有 " + w + " 条挂在隐私模式里建的条目上,没列在这里" : "";
    const display: ReceiptCard = {
      kind: "reminder",
      action: "query",
      asked: !!p.asked,
      title: "今天的提醒",
      note: rows.length ? "共 " + rows.length + " 条" + (hiddenCard ? " · " + hiddenCard : "") : hiddenCard || "暂无",
      items,
    };
    const text = rows.length
      ? [...lines, hiddenText].filter(Boolean).join("\n")
      : (w ? "今天没有能列出来的提醒。" : "今天没有排好的提醒。") + hiddenText;
    return toolOk(text, { display });
  }

  async function titleOf(id: string, given?: string): Promise<string> {
    let rows: ReminderRow[] = [];
    try {
      rows = repo.listReminders ? ((await call<ReminderRow[]>("listReminders")) ?? []) : [];
    } catch (e) {
      reportToolFailure(ports, "reminder:titleOf", e);
    }
    const row = rows.find((r) => r.id === id) ?? rows.find((r) => r.refId === id);
    return row?.title || given || "提醒";
  }

  /** Shows the undo toast of a snooze or cancel; whether it was shown. */
  function undoToast(text: string, undo: unknown, toolCallId: string): boolean {
    if (typeof undo !== "function" || !ports.confirm?.notifyUndoable) return false;
    return guarded(
      ports,
      "reminder:undoToast",
      () => {
        ports.confirm!.notifyUndoable!(text, undo as () => unknown, toolCallId);
        return true;
      },
      false,
    );
  }

  async function done(p: Params): Promise<ToolResult> {
    const id = str(p.id);
    if (!id) return toolProtocolError("缺少 id,无法定位要标完成的提醒");
    if (!repo.doneReminder) return toolError("这台宿主做不了「完成」这一步", "这台设备上做不了这一步");
    const answer = (await call<{ ok: boolean; title?: string; already?: boolean; completed?: "todo" | "event" }>(
      "doneReminder",
      id,
    )) ?? { ok: false };
    if (!answer.ok) return toolError(NOT_SCHEDULED, "没找到这条提醒,没有标完成");
    const title = answer.title || str(p.title) || "提醒";
    if (answer.already)
      return toolOk("这条本来就是完成的,没再动", {
        display: {
          kind: "reminder",
          action: "update",
          title,
          unchanged: true,
          note: "本来就是完成的",
          undoable: false,
        },
      });
    const extra =
      answer.completed === "todo"
        ? ";那条待办也一并勾掉了"
        : answer.completed === "event"
          ? ";那条日程这一次也标成完成了"
          : "";
    const note =
      answer.completed === "todo"
        ? "那条待办也一并勾掉了 —— 要改回来,在清单里再点一下"
        : answer.completed === "event"
          ? "那条日程这一次也标成完成了 —— 要改回来,在日历里点开它取消完成"
          : undefined;
    return toolOk("已标成完成" + extra, {
      display: {
        kind: "reminder",
        action: "complete",
        title,
        ...(note ? { notes: [{ tone: "info", text: note }] } : {}),
        undoable: false,
      },
    });
  }

  async function restore(p: Params): Promise<ToolResult> {
    const id = str(p.id);
    if (!id) return toolProtocolError("缺少 id,无法定位要放回的提醒");
    const title = await titleOf(id, str(p.title));
    if (!(await call<boolean>("restoreReminder", id)))
      return toolError("这条不在延后或「这一次不用」的状态,没有可放回的", "这条提醒没有可放回的");
    return toolOk("已放回原样,到点照常提醒", {
      display: { kind: "reminder", action: "update", title, note: "已放回原样", undoable: false },
    });
  }

  async function snooze(p: Params, toolCallId: string): Promise<ToolResult> {
    const id = str(p.id);
    if (!id) return toolProtocolError("缺少 id,无法定位要延后的提醒");
    const raw = typeof p.untilMin === "number" && Number.isFinite(p.untilMin) ? p.untilMin : 10;
    const minutes = Math.min(1440, Math.max(1, Math.round(raw)));
    const title = await titleOf(id, str(p.title));
    const answer = (await call<{ ok: boolean; collected?: boolean; note?: string; undo?: unknown }>(
      "snoozeReminder",
      id,
      minutes,
    )) ?? { ok: false };
    if (!answer.ok) return toolError(NOT_SCHEDULED, "没找到这条提醒,没有延后");
    const text = answer.collected ? answer.note || "这条今天不再提醒了" : "已延后 " + minutes + " 分钟";
    const toast = undoToast(text, answer.undo, toolCallId);
    return toolOk(text, {
      display: { kind: "reminder", action: "update", title, note: text, ...(toast ? {} : { undoable: false }) },
    });
  }

  async function cancel(p: Params, toolCallId: string): Promise<ToolResult> {
    const id = str(p.id);
    if (!id) return toolProtocolError("缺少 id,无法定位要取消的提醒");
    const title = await titleOf(id, str(p.title));
    const answer = await call<boolean | { ok: boolean; undo?: unknown }>("cancelReminder", id);
    if (answer === false || (typeof answer === "object" && answer && !answer.ok) || !answer)
      return toolError(NOT_SCHEDULED, "没找到这条提醒,没有取消");
    const toast = typeof answer === "object" ? undoToast("已取消提醒", answer.undo, toolCallId) : false;
    return toolOk("已取消", {
      display: { kind: "reminder", action: "delete", title, ...(toast ? {} : { undoable: false }) },
    });
  }

  async function set(p: Params): Promise<ToolResult> {
    const title = str(p.title)?.trim();
    if (!title) return toolProtocolError("缺少提醒内容");
    const time = str(p.time);
    if (!time) return toolProtocolError("缺少提醒时间");
    let events: Upcoming["events"] = [];
    try {
      events = (await call<Upcoming>("listUpcoming", 60)).events;
    } catch (e) {
      reportToolFailure(ports, "reminder:snapshot", e);
    }
    const twin = eventTwin(events, title, time);
    if (twin) {
      const shown = twin.startAt ? shortTime(at(twin.startAt), !!twin.allDay) : "时间未知";
      return toolOk(
        "已经有一条同题同时段的提醒:「" + twin.title + "」(" + shown + ")—— 未重复设置;要改时间的话告诉我，我更新它。",
        {
          id: twin.id,
          display: {
            kind: "reminder",
            action: "create",
            title: twin.title,
            time: shown,
            unchanged: true,
            undoable: false,
          },
        },
      );
    }
    const draft: Draft = { kind: "reminder", title, startAt: time };
    const answer = ports.confirm ? await ports.confirm.request(draft) : { accepted: false };
    const card: ReceiptCard = { kind: "reminder", action: "create", title, time: shortTime(at(time)) };
    if (!answer.accepted) return toolDeclined("用户没有采纳这条提醒", card);
    const final = (("final" in answer && answer.final) || draft) as Draft;
    const outcome = await call<unknown>("setReminder", final);
    const id = typeof outcome === "string" ? outcome : (outcome as { row?: { id?: string } } | undefined)?.row?.id;
    return toolOk("已设置提醒「" + final.title + "」", {
      ...(id ? { id } : {}),
      display: {
        kind: "reminder",
        action: "create",
        title: final.title,
        time: final.startAt ? shortTime(at(final.startAt)) : card.time,
      },
    });
  }

  const CARD_ACTION: Record<string, string> = { set: "create", cancel: "delete", query: "query", done: "complete" };

  return {
    name: "reminder",
    label: TOOL_LABELS.reminder,
    description:
      "设一条不挂在日程上的单独提醒(如「20 分钟后提醒我看火」),或者延后、这一次不响、标完成、放回。问今天还有哪些提醒,先 query,别凭记忆答。" +
      "cancel 只是这一次不响(规则不动,可以放回);done 表示那件事做完了,会连带勾掉挂着的待办或日程。永久关掉某类自动提醒用 manage reminderRules;日程的提前提醒用 item 的 remindBeforeMin。set 会先给用户一张确认卡。",
    parameters: reminderParameters,
    executionMode: "sequential",
    async execute(toolCallId, params) {
      const action = String(params.action ?? "");
      try {
        if (action === "set") {
          const problem = checkTimeArgs([["time", params.time]], [], ports.clock?.timeZone());
          if (problem) return toolError(problem, "时间没写清楚,这条提醒没记上");
          return await set(params);
        }
        if (action === "query") return await query(params);
        if (action === "done") return await done(params);
        if (action === "restore") return await restore(params);
        if (action === "snooze") return await snooze(params, toolCallId);
        if (action === "cancel") return await cancel(params, toolCallId);
        return toolProtocolError("action 只能是 set、snooze、cancel、query、done、restore");
      } catch (e) {
        return toolCrashResult(ports, "reminder", "提醒", e, {
          kind: "reminder",
          action: CARD_ACTION[action] ?? "update",
        });
      }
    },
  };
}
