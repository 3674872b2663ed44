// The item tool: lists, creates, changes, completes and deletes events and to-dos, and changes
// or skips one occurrence of a recurring event. Every write answers with an undoable receipt.
import type { AgentTool } from "../agent";
import type { EventRow, TodoRow, Upcoming, Withheld } from "../repo/assistantRepo";
import {
  guarded,
  reportToolFailure,
  toolCrashResult,
  toolError,
  toolOk,
  toolProtocolError,
  writeRefused,
  type CardChip,
  type CardNote,
  type ReceiptCard,
  type ToolResult,
} from "./results";
import { REPEAT_LABELS } from "../draft";
import { itemParameters, TOOL_LABELS } from "./schemas";
import {
  cardTime,
  deadlineTime,
  durationText,
  leadText,
  PRIORITY_LABELS,
  relativeDay,
  shortTime,
} from "./formats";
import { checkEndAfterStart, checkTimeArgs, END_BEFORE_START_USER_MESSAGE } from "./timeChecks";
import { zoned, type ToolPorts } from "./toolPorts";
import {
  dueVerdict,
  eventTwin,
  FIELD_LABELS,
  idMatchesTurn,
  normTitle,
  openTodoTwin,
  priorityVerdict,
  unsaidFields,
  type DueVerdict,
} from "./wording";

type Params = Record<string, unknown>;
type Kind = "event" | "todo";
type Row = (EventRow | TodoRow) & Record<string, unknown>;

const TIME_USER_MESSAGE = "时间没写清楚,这条没记上";
const NOT_FOUND = "没找到这条条目(id 不对,或它已经被删掉了)—— 什么都没有改动";
const READ_FAULT = "这会儿读不到这条,没有动它 —— 稍后再试";
const NO_CHECK_NOTE = "没能核对那段时间有没有别的安排";
export const PRIVATE_NOTE = (n: number) =>
  "(另有 " +
  n +
  " 条日程或待办是隐私模式里建的,标题和时间不外发,这份清单里没有它们 —— 说「没有别的安排」之前先交代这一句;他要问那几条,请他在隐私模式里问,或者直接看清单)";

const CREATE_WORDS = [
  "记下",
  "记一",
  "记录",
  "加一",
  "加个",
  "添加",
  "创建",
  "新增",
  "设个",
  "设一个",
  "提醒我",
  "帮我安排",
  "安排一下",
  "安排在",
  "列为待办",
  "放进",
];
const QUESTION_WORDS = ["有哪些", "是什么", "什么时候", "空不空", "有没有", "查一下", "看一下"];
const ACK = /^(谢谢|好的|好|明白|知道了|收到|嗯|ok|thanks)[!！.。]?$/i;

/** A user text that only asks or acknowledges, with no word asking to create. */
export function onlyAsksOrAcks(text: string | undefined): boolean {
  const t = (text ?? "").trim();
  if (!t || CREATE_WORDS.some((w) => t.includes(w))) return false;
  return /[?？]$/.test(t) || QUESTION_WORDS.some((w) => t.includes(w)) || ACK.test(t);
}

const COMMON = ["action", "kind", "title", "note", "calledAs"];
const EVENT_FIELDS = [
  "startAt",
  "endAt",
  "location",
  "url",
  "remindBeforeMin",
  "repeat",
  "repeatEvery",
  "repeatUnit",
  "repeatWeekdays",
  "repeatUntil",
  "repeatCount",
  "repeatMonthDay",
  "allDay",
  "occurrenceDay",
];
const TODO_FIELDS = ["dueAt", "priority", "goalId", "endAt", "allDay", "pomoEstimate"];
const SCHEMA_KEYS = new Set(Object.keys(itemParameters.properties));

function applicable(action: string, kind: string): Set<string> {
  if (action === "query") return new Set(["action", "kind", "range", "day", "id", "asked"]);
  if (action === "complete" || action === "delete")
    return new Set([...COMMON, "id", ...(kind === "event" ? ["occurrenceDay"] : [])]);
  const own = kind === "event" ? EVENT_FIELDS : kind === "todo" ? TODO_FIELDS : [...EVENT_FIELDS, ...TODO_FIELDS];
  const fields = own.filter((f) => !(action === "create" && f === "pomoEstimate"));
  return new Set([...COMMON, "altStartAt", "ambiguousNote", ...(action === "update" ? ["id"] : []), ...fields]);
}

const given = (v: unknown) => v !== undefined && v !== null && v !== "";
const str = (v: unknown) => (typeof v === "string" ? v : undefined);

/** The draft of a call, fields in their order; empty strings left out. */
function draftOf(kind: Kind, p: Params): Params {
  const d: Params = { kind, title: str(p.title) ?? "" };
  for (const f of [
    "startAt",
    "endAt",
    "dueAt",
    "location",
    "url",
    "note",
    "priority",
    "goalId",
    "remindBeforeMin",
    "repeat",
  ])
    if (given(p[f])) d[f] = p[f];
  if (p.repeat === "custom" && typeof p.repeatEvery === "number") {
    const unit = p.repeatUnit === "month" ? "month" : "week";
    d.repeatCustom = {
      unit,
      every: p.repeatEvery,
      weekdays: unit === "month" ? [] : Array.isArray(p.repeatWeekdays) ? p.repeatWeekdays : [],
      until: { kind: "forever" },
    };
  }
  if (p.allDay === true) d.allDay = true;
  return d;
}

const notReached = (noun: string, verb: string) =>
  toolError(
    "(做不到:这条" +
      noun +
      "没被" +
      verb +
      "到 —— 库里没有这个 id,**一个字都没有动**。别再按记忆里的 id 写:先 item(action=query, asked=false) 查一次,用回执里那个 id 再来)",
    "没能" + verb + "那条" + noun + " —— 什么都没动",
  );

const mismatchText = (got: string, meant: string) =>
  "(做不到:这个 id 指向的是「" +
  got +
  "」,而你这一轮要办的看起来是「" +
  meant +
  "」—— **一个字都没有动**。别按记忆里的 id 写:先 item(action=query, asked=false) 查一次,从回执里找到「" +
  meant +
  "」那条的 id 再改。🔴 尤其别把「" +
  got +
  "」的标题改成「" +
  meant +
  "」来凑 —— 那会把他另一条记录顶掉,而且改完两条同名)";

const UNSAID_DUE_TEXT: Record<string, string> = {
  unsaid: "(用户这一轮没有说时间,你给的 dueAt 没有采用;回话里不要提截止日期,也不要替他补一个)",
  ambiguous:
    "(用户这一轮说了时间,但我判不出是不是给这一条的,dueAt 没有采用;回话里说清这条没定截止,请他指一下是给哪条的)",
  partial:
    "(用户这一轮说了时间,但那句话对不上这一条,dueAt 没有采用;回话里说清这条没定截止,请他确认那个时间是不是也给它)",
};

function dueCardNote(v: DueVerdict): string | undefined {
  if (v.verdict === "unsaid") return "没说截止时间 —— 先不定,要定的话说一句";
  if (v.verdict === "ambiguous")
    return "你说了「" + (v.fragment ?? "那个时间") + "」,但我没认出它是给哪几条 —— 先都没定";
  if (v.verdict === "partial") {
    const what = v.cueWord ?? v.fragment ?? "";
    return v.attachedTo
      ? "「" + what + "」我按到了「" + v.attachedTo + "」上;这一条没跟着定 —— 要一样的话说一声。"
      : "这句里的「" + what + "」我按给了另一条;这一条没跟着定 —— 要一样的话说一声。";
  }
  return undefined;
}

const OCC_USED = "(occurrenceDay 用上了:跳过的就是那一天,这条重复日程的其它几次一个都没动)";
const OCC_UPDATE_USED = "(occurrenceDay 用上了:只动了那一次,这个重复日程的其它几次一个都没动)";
const OCC_UNUSED =
  "(occurrenceDay 这次用不上,已丢掉 —— 它只在「改/删一条**重复**日程里的某一次」时有意义,而这次的目标不是那种。别给普通的建条/改条带上它)";
const AMBIG_UNUSED =
  "(ambiguousNote 这次没人读得到,已丢掉 —— 它只在**配合 altStartAt**(你给出另一个候选时刻)时才会显示给用户。你要是真的拿不准该改哪一条、或该改哪个字段,**别把疑虑写进这里然后照改**:那等于没问过。用 ask 工具问他,或者干脆别动那个字段 —— 拿不准就改下去,改错的是他已经有的东西)";

const KEY_LABELS: Record<string, string> = { subtasks: "子任务", tags: "标签", stage: "阶段" };

export function itemTool(ports: ToolPorts): AgentTool {
  const createdThisTurn = new Map<string, string>();
  const repo = ports.repo as unknown as Record<string, ((...a: unknown[]) => Promise<unknown>) | undefined>;
  const call = <T>(name: string, ...args: unknown[]) => repo[name]!(...args) as Promise<T>;
  const zone = () => ports.clock?.timeZone();
  const at = (t: string | number, place = "item") => zoned(ports, t, place);
  const now = () => ports.clock?.now() ?? Date.now();
  const turnText = () => ports.turn.text();

  const nounOf = (kind: string, calledAs: unknown) =>
    kind === "event" ? (calledAs === "reminder" ? "提醒" : "日程") : kind === "todo" ? "待办" : "日程与待办";
  const cardKind = (kind: string, calledAs: unknown): ReceiptCard["kind"] =>
    kind === "event" ? (calledAs === "reminder" ? "reminder" : "event") : "todo";

  async function upcoming(days: number): Promise<Upcoming | undefined> {
    try {
      return await call<Upcoming>("listUpcoming", days);
    } catch (e) {
      reportToolFailure(ports, "item:snapshot", e);
      return undefined;
    }
  }
  const allTitles = async () => {
    const u = await call<Upcoming>("listUpcoming", 3650);
    return [...u.events.map((e) => e.title), ...u.todos.map((t) => t.title)];
  };
  const openTodoTitles = async () =>
    (await call<Upcoming>("listUpcoming", 3650)).todos.filter((t) => !t.done).map((t) => t.title);

  async function readRecord(kind: Kind, id: string): Promise<{ status: "found" | "not-found" | "error"; item?: Row }> {
    try {
      const answer = (await call<{ status: string; item?: Row }>("getById", kind, id)) ?? { status: "not-found" };
      if (answer.status === "found" && answer.item) return { status: "found", item: answer.item };
      return { status: answer.status === "error" ? "error" : "not-found" };
    } catch (e) {
      reportToolFailure(ports, "item:read", e);
      return { status: "error" };
    }
  }

  const evTime = (e: { startAt?: string; endAt?: string; allDay?: boolean }) =>
    e.startAt ? cardTime(at(e.startAt), e.endAt ? at(e.endAt) : undefined, !!e.allDay) : "";
  const todoTime = (t: { dueAt?: string; endAt?: string; allDay?: boolean }) =>
    t.dueAt ? (t.endAt ? cardTime(at(t.dueAt), at(t.endAt), !!t.allDay) : deadlineTime(at(t.dueAt), !!t.allDay)) : "";
  const short = (iso: string | undefined, allDay = false) => (iso ? shortTime(at(iso), allDay) : "时间未知");

  /** Time, sub line, chips, place and notes of a new or deleted record. */
  function describe(
    kind: Kind,
    r: Params,
    u: Upcoming | undefined,
  ): Pick<ReceiptCard, "time" | "sub" | "chips" | "place" | "notes"> {
    const out: Pick<ReceiptCard, "time" | "sub" | "chips" | "place" | "notes"> = { chips: [], notes: [] };
    const today = at(now());
    if (kind === "event") {
      const start = str(r.startAt);
      const end = str(r.endAt);
      out.time = evTime(r as never);
      const len = start && end ? durationText((Date.parse(end) - Date.parse(start)) / 60_000) : undefined;
      out.sub = [r.allDay ? "全天" : len, start ? relativeDay(at(start), today) : undefined]
        .filter(Boolean)
        .join(" · ");
      if (typeof r.remindBeforeMin === "number") out.chips!.push({ icon: "bell", text: leadText(r.remindBeforeMin) });
      out.chips!.push({
        icon: "repeat",
        text: REPEAT_LABELS[(r.repeat as keyof typeof REPEAT_LABELS) ?? "none"] ?? "不重复",
      });
      if (str(r.location)) out.place = str(r.location);
      if (start && !r.allDay && u) {
        const s = Date.parse(start);
        const e = end ? Date.parse(end) : s + 3_600_000;
        const overlaps = (a: { startAt: string; endAt?: string; allDay?: boolean }) => {
          if (a.allDay) return false;
          const x = Date.parse(a.startAt);
          const y = a.endAt ? Date.parse(a.endAt) : x + 3_600_000;
          return x < e && y > s;
        };
        const others = u.events.filter((x) => x.id !== r.id && overlaps(x));
        const priv = privateOverlap(u.withheld, overlaps);
        if (others.length || priv) {
          let text = "那段时间还有";
          text += others
            .slice(0, 3)
            .map((x) => "「" + x.title + "」")
            .join("");
          if (others.length > 3) text += "等 " + others.length + " 项";
          if (priv) text += (others.length ? "和" : "") + " " + priv + " 条隐私模式里建的日程";
          out.notes!.push({ tone: "info", text });
        } else out.notes!.push({ tone: "good", text: "那段时间你没别的安排" });
      }
    } else {
      const due = str(r.dueAt);
      out.time = todoTime(r as never);
      if (due) out.sub = relativeDay(at(due), today);
      if (r.priority) out.chips!.push({ icon: "flag", text: "优先级 " + PRIORITY_LABELS[r.priority as "high"] });
      if (due && u) {
        const day = at(due).format("YYYY-MM-DD");
        const n = u.events.filter((x) => at(x.startAt).format("YYYY-MM-DD") === day).length;
        const k = new Set(
          (u.withheld?.events ?? []).filter((x) => at(x.startAt).format("YYYY-MM-DD") === day).map((x) => x.item),
        ).size;
        if (n + k)
          out.notes!.push({
            tone: "info",
            text: "那天还有 " + (n + k) + " 项安排" + (k ? "(其中 " + k + " 条是隐私模式里建的)" : ""),
          });
        else out.notes!.push({ tone: "good", text: "那天你没别的安排" });
      }
    }
    return out;
  }

  const privateOverlap = (
    w: Withheld | undefined,
    overlaps: (a: { startAt: string; endAt?: string; allDay?: boolean }) => boolean,
  ) => new Set((w?.events ?? []).filter(overlaps).map((x) => x.item)).size;

  async function query(p: Params, kind: string): Promise<ToolResult> {
    const noun = nounOf(kind, p.calledAs);
    const range = str(p.range);
    const day = str(p.day);
    if (given(p.id)) {
      if (range || day) return toolProtocolError("指定 id 时只查这一条，请去掉 range 和 day");
      if (!ports.manage) return toolProtocolError("当前客户端不支持按 id 读取，请改用日期或范围查询");
      const answer = (await ports.manage({
        target: "item",
        action: "query",
        id: p.id,
        ...(kind !== "both" ? { kind } : {}),
        asked: !!p.asked,
      })) as {
        ok?: boolean;
        message?: string;
        data?: { title?: string };
      };
      if (!answer || answer.ok === false) {
        const message = answer?.message ?? NOT_FOUND;
        return toolError(message, message);
      }
      const title = answer.data?.title ?? answer.message ?? "";
      return toolOk(JSON.stringify({ message: title, data: answer.data }), {
        id: String(p.id),
        display: { kind: kind === "event" ? "event" : "todo", action: "query", title, asked: !!p.asked },
      });
    }
    if (day && (range === "week" || range === "all"))
      return toolProtocolError(
        "range=" + range + " 与 day 不能一起给:要查某一天就用 range=day(或只给 day);要查一段就不给 day",
      );
    const dayQuery = range === "day" || (!!day && (!range || range === "today"));
    let list: { events: EventRow[]; todos: TodoRow[]; withheld?: Withheld; truncated?: boolean; horizonDays?: number };
    let label: string;
    if (dayQuery) {
      if (!day) return toolProtocolError("range=day 必须带 day(YYYY-MM-DD,如 2026-09-15)");
      const problem = checkTimeArgs([], [["day", day]], zone());
      if (problem) return toolError(problem, "日期没写清楚,没查成");
      const offset = Math.round(dayDiff(day, at(now()).format("YYYY-MM-DD")));
      label = Number(day.slice(5, 7)) + "月" + Number(day.slice(8, 10)) + "日";
      if (offset < 0 && !repo.listOnDay) {
        return toolOk(day + " 已经过去了,我这儿只能查从今天起的安排。", {
          display: {
            kind: kind === "event" ? "event" : "todo",
            action: "query",
            asked: !!p.asked,
            title: label + "的" + noun,
            note: "只能查今天起的日子",
            items: [],
          },
        });
      }
      if (repo.listOnDay) list = await call("listOnDay", day);
      else {
        const u = await call<Upcoming>("listUpcoming", offset + 1);
        const onDay = (iso?: string) => !!iso && at(iso).format("YYYY-MM-DD") === day;
        list = {
          events: u.events.filter((e) => onDay(e.startAt)),
          todos: u.todos.filter((t) => onDay(t.dueAt)),
          withheld: u.withheld && {
            events: u.withheld.events.filter((e) => onDay(e.startAt)),
            todos: u.withheld.todos.filter((t) => onDay(t.dueAt)),
          },
          truncated: u.truncated,
          horizonDays: u.horizonDays,
        };
      }
    } else {
      const horizon = range === "all" ? 3650 : range === "week" ? 7 : 1;
      label = range === "all" ? "全部" : range === "week" ? "近 7 天" : "今天";
      list = await call<Upcoming>("listUpcoming", horizon);
    }
    const rows: string[] = [];
    const items: unknown[] = [];
    if (kind !== "todo")
      for (const e of list.events) {
        rows.push(
          "[id=" + e.id + "] " + shortTime(at(e.startAt), !!e.allDay) + " " + e.title + (e.done ? "(已完成)" : ""),
        );
        items.push({
          id: e.id,
          title: e.title,
          time: shortTime(at(e.startAt), !!e.allDay),
          kind: "event",
          done: !!e.done,
        });
      }
    if (kind !== "event")
      for (const t of list.todos) {
        const time = t.dueAt ? shortTime(at(t.dueAt), !!t.allDay) : "";
        const est = Math.round(t.pomoEstimate ?? 0);
        const done = Math.round(t.pomoDone ?? 0);
        const pomo =
          est >= 1 ? " · 番茄已做 " + Math.max(0, done) + " / 预估 " + est : done >= 1 ? " · 番茄已做 " + done : "";
        rows.push("[id=" + t.id + "] " + (time ? time + " " : "") + t.title + (t.done ? "(已完成)" : "") + pomo);
        items.push({ id: t.id, title: t.title, time, kind: "todo", done: !!t.done });
      }
    const w = list.withheld;
    const hidden = new Set([
      ...(kind !== "todo" ? (w?.events ?? []).map((x) => "e" + x.item) : []),
      ...(kind !== "event" ? (w?.todos ?? []).map((x) => "t" + x.item) : []),
    ]).size;
    const notes: string[] = [];
    if (hidden) notes.push(PRIVATE_NOTE(hidden));
    if (list.truncated) {
      const days = list.horizonDays ?? 0;
      const end = guarded(ports, "item:horizon", () => at(now() + days * 86_400_000).format("M月D日"), "");
      notes.push(
        "(这份清单只展开到 " +
          (end ? end + "为止" : "往后 " + days + " 天") +
          ";更远的重复日程还没展开 —— 说「没看到」时要把这个范围一起说出来,他要问更远的就用 item(action=query) 单独查那天)",
      );
    }
    const privateCard = hidden ? "另有 " + hidden + " 条隐私模式里建的没列在这里" : "";
    const display: ReceiptCard = {
      kind: kind === "event" ? "event" : "todo",
      action: "query",
      asked: !!p.asked,
      title: label + "的" + noun,
      items,
    };
    if (rows.length) {
      display.note = "共 " + rows.length + " 条" + (privateCard ? " · " + privateCard : "");
      return toolOk([...rows, ...notes].join("\n"), { display });
    }
    display.note = privateCard || "暂无";
    return toolOk(
      [hidden ? label + "没有能列出来的" + noun + "。" : label + "没有" + noun + "。", ...notes].join("\n"),
      { display },
    );
  }

  async function idCheck(row: Row, verb: string): Promise<ToolResult | undefined> {
    const check = await idMatchesTurn(turnText(), row.title, allTitles, (e) =>
      reportToolFailure(ports, "item:idProvenance", e),
    );
    if (check.ok) return undefined;
    return toolError(
      mismatchText(check.got, check.meant),
      "没" + verb + " —— 这个 id 指的是「" + check.got + "」,不是「" + check.meant + "」",
    );
  }

  /** The to-do an id names, read and checked against the turn's words. */
  async function checkedTodo(
    id: string,
    found: Row | undefined,
    verb: string,
  ): Promise<{ item: Row } | { result: ToolResult }> {
    const read = found ? { status: "found" as const, item: found } : await readRecord("todo", id);
    if (read.status === "not-found") return { result: toolError(NOT_FOUND, NOT_FOUND) };
    if (read.status === "error" || !read.item) return { result: toolError(READ_FAULT, READ_FAULT) };
    const mismatch = await idCheck(read.item, verb);
    return mismatch ? { result: mismatch } : { item: read.item };
  }

  async function complete(p: Params, kind: string, found?: Row): Promise<ToolResult> {
    if (kind !== "todo") return toolProtocolError("只有待办可以标记完成;日程请用 delete 或 update");
    const id = str(p.id);
    if (!id) return toolProtocolError("缺少 id,无法定位要完成的待办");
    const read = await checkedTodo(id, found, "勾");
    if ("result" in read) return read.result;
    const outcome = await call<{ along?: TodoRow[]; withheld?: number }>("completeTodo", id);
    if (writeRefused(ports, "item", "completeTodo", outcome)) return notReached("待办", "勾");
    const cascade = cascadeTexts(outcome, "");
    return toolOk("已标记完成" + (cascade ? "," + cascade.model : ""), {
      id,
      display: {
        kind: "todo",
        action: "complete",
        title: read.item.title || str(p.title) || "待办已完成",
        ...(cascade ? { sub: cascade.card } : {}),
        undo: { kind: "todo", id, op: "patch", patch: { done: false } },
      },
    });
  }

  async function remove(p: Params, kind: string, found?: Row): Promise<ToolResult> {
    const id = str(p.id);
    if (kind === "todo") {
      if (!id) return toolProtocolError("缺少 id,无法定位要删除的待办");
      const read = await checkedTodo(id, found, "删");
      if ("result" in read) return read.result;
      let slots = 0;
      if (repo.listSlotsRange) {
        try {
          const from = at(now() - 366 * 86_400_000).format("YYYY-MM-DD");
          const to = at(now() + 366 * 86_400_000).format("YYYY-MM-DD");
          slots = (await call<{ todoId: string }[]>("listSlotsRange", from, to)).filter((s) => s.todoId === id).length;
        } catch (e) {
          reportToolFailure(ports, "item:slots", e);
        }
      }
      const outcome = await call<{ along?: TodoRow[]; withheld?: number }>("deleteTodo", id);
      if (writeRefused(ports, "item", "deleteTodo", outcome)) return notReached("待办", "删");
      const cascade = cascadeTexts(outcome, "一起进了垃圾箱");
      const slotText = slots
        ? "(它排的 " +
          slots +
          " 段工时跟着收起了:日历上不再画,「近期工时」里也不再列;撤销这张卡、或者从垃圾箱捡回来,会一起回来)"
        : "";
      return toolOk("已删除" + (cascade ? "," + cascade.model : "") + slotText, {
        id,
        display: {
          kind: "todo",
          action: "delete",
          title: read.item.title || "待办已删除",
          ...(cascade ? { sub: cascade.card } : {}),
          undo: { kind: "todo", id, op: "restore" },
        },
      });
    }
    const noun = nounOf("event", p.calledAs);
    if (!id) return toolProtocolError("缺少 id,无法定位要删除的日程");
    const read = found ? { status: "found" as const, item: found } : await readRecord("event", id);
    if (read.status === "not-found") return toolError(NOT_FOUND, NOT_FOUND);
    if (read.status === "error") {
      const text = "这会儿读不到这条" + noun + ",没有动它 —— 稍后再试";
      return toolError(text, text);
    }
    const ev = read.item! as EventRow & Row;
    const mismatch = await idCheck(ev, "删");
    if (mismatch) return mismatch;
    const occ = str(p.occurrenceDay);
    const card = cardKind("event", p.calledAs);
    if (occ && ev.repeat && ev.repeat !== "none") {
      if (!Array.isArray(ev.skippedOn))
        return toolProtocolError(
          "(做不到:这台机器上读不到这条日程「哪几天不办」的记录,所以我不敢动它 —— 一个字都没改。告诉用户在日历上点那一次,那儿有「跳过本次」)",
        );
      const md = Number(occ.slice(5, 7)) + "月" + Number(occ.slice(8, 10)) + "日";
      if (ev.skippedOn.includes(occ))
        return toolOk(md + "那次本来就跳过了,没有再动" + OCC_USED, {
          id,
          display: { kind: card, action: "delete", title: ev.title, unchanged: true, undoable: false },
        });
      const outcome = await call("updateEvent", id, { skippedOn: [...ev.skippedOn, occ] });
      if (writeRefused(ports, "item", "updateEvent", outcome)) return notReached(noun, "删");
      return toolOk("已跳过 " + md + " 的" + noun + "「" + ev.title + "」—— 只跳过这一次,其它几次不变" + OCC_USED, {
        id,
        display: {
          kind: card,
          action: "delete",
          title: ev.title,
          sub: md + "这一次不办了 · 其它几次不变",
          undo: { kind: "event", id, op: "pull", patch: { day: occ } },
        },
      });
    }
    const outcome = await call<{ row?: EventRow }>("deleteEvent", id);
    if (writeRefused(ports, "item", "deleteEvent", outcome)) return notReached(noun, "删");
    const moved = ev.movedOut?.length ?? 0;
    const d = guarded(ports, "item:describe", () => describe("event", ev, undefined), { notes: [] as CardNote[] });
    const chips: CardChip[] = [];
    if (typeof ev.remindBeforeMin === "number" && ev.remindBeforeMin > 0)
      chips.push({ icon: "bell", text: leadText(ev.remindBeforeMin), quiet: true });
    if (ev.repeat && ev.repeat !== "none") chips.push({ icon: "repeat", text: REPEAT_LABELS[ev.repeat], quiet: true });
    return toolOk("已删除" + noun + (moved ? ",连同从它挪出来单独改过的 " + moved + " 次" : ""), {
      id,
      display: {
        kind: card,
        action: "delete",
        title: ev.title,
        time: d.time,
        sub: d.sub,
        chips,
        ...(ev.location ? { place: ev.location } : {}),
        ...(moved ? { notes: [{ tone: "info", text: "连同挪出来的 " + moved + " 次一起删了" }] } : {}),
        undo: { kind: "event", id, op: "recreate", patch: { ...ev } },
      },
    });
  }

  /** The repeat rule the end rules make, or a protocol error text. */
  function repeatRule(p: Params, record?: Row): { rule?: Params; error?: string } {
    const until = str(p.repeatUntil);
    const count = p.repeatCount;
    const monthDay = p.repeatMonthDay;
    if (!until && count === undefined && monthDay === undefined) return {};
    if (until && count !== undefined)
      return { error: "repeatUntil 和 repeatCount 只能给一个:要么到哪天为止,要么一共几次" };
    const repeat = str(p.repeat) ?? str(record?.repeat);
    if (!repeat || repeat === "none")
      return { error: "结束条件 / 每月几号要跟着一条重复规则:同时给 repeat,或者改一条本来就重复的日程" };
    let base: Params | undefined;
    if (given(p.repeat)) {
      if (repeat === "daily") base = { unit: "week", every: 1, weekdays: [0, 1, 2, 3, 4, 5, 6] };
      else if (repeat === "weekdays") base = { unit: "week", every: 1, weekdays: [1, 2, 3, 4, 5] };
      else if (repeat === "weekly") base = { unit: "week", every: 1, weekdays: [] };
      else if (repeat === "monthly") base = { unit: "month", every: 1, weekdays: [] };
      else {
        if (typeof p.repeatEvery !== "number")
          return { error: "repeat=custom 必须配 repeatEvery(每几周 / 每几个月一次)" };
        const unit = p.repeatUnit === "month" ? "month" : "week";
        base = {
          unit,
          every: p.repeatEvery,
          weekdays: unit === "month" ? [] : Array.isArray(p.repeatWeekdays) ? p.repeatWeekdays : [],
        };
      }
    } else if (record?.repeatCustom) base = { ...(record.repeatCustom as Params) };
    if (!base)
      return { error: "这条日程原来的重复规则读不全,没法只加结束条件 —— 把 repeat(和 custom 的 repeatEvery)一起给" };
    if (monthDay !== undefined) {
      if (base.unit !== "month")
        return { error: "repeatMonthDay 只对按月重复有用:repeat=monthly,或 custom + repeatUnit=month" };
      base.monthDay = monthDay;
    }
    const start = str(p.startAt) ?? str(record?.startAt);
    if (until && start) {
      const startDay = at(start).format("YYYY-MM-DD");
      if (until < startDay)
        return { error: "repeatUntil(" + until + ")早于开始那天(" + startDay + ")—— 那是一条一次都不发生的规则" };
    }
    const recUntil = (record?.repeatCustom as Params | undefined)?.until;
    base.until = until
      ? { kind: "date", date: until }
      : count !== undefined
        ? { kind: "count", count }
        : (recUntil ?? { kind: "forever" });
    return { rule: base };
  }

  async function create(p: Params, kind: Kind): Promise<ToolResult> {
    const noun = nounOf(kind, p.calledAs);
    const title = str(p.title)?.trim() ?? "";
    if (!title) return toolProtocolError("缺少标题,无法创建");
    if (onlyAsksOrAcks(turnText())) return toolOk("未创建「" + title + "」:用户这一轮只是在询问或回应,没有请求新建。");
    const key = kind + ":" + normTitle(title);
    const earlier = createdThisTurn.get(key);
    if (earlier)
      return toolOk("这一轮已经创建过「" + title + "」(id=" + earlier + ");没有再建第二条。", { id: earlier });
    if (p.repeat === "custom" && !(typeof p.repeatEvery === "number" && p.repeatEvery >= 1))
      return toolProtocolError(
        "repeat=custom 必须配 repeatEvery(每几周 / 每几个月一次,「每两周」→ 2);按周可再给 repeatWeekdays",
      );
    const refused = await goalAndUrlChecks(p, kind);
    if (refused) return refused;
    const draft = draftOf(kind, p);
    draft.title = title;
    if (kind === "event") {
      const r = repeatRule(p);
      if (r.error) return toolProtocolError(r.error);
      if (r.rule) {
        draft.repeat = "custom";
        draft.repeatCustom = r.rule;
      }
    }
    let due: DueVerdict = { verdict: "kept" };
    let priorityFrom: "said" | "unverified" | undefined;
    if (kind === "todo") {
      due = await dueVerdict(turnText(), str(draft.dueAt), title, openTodoTitles);
      reportDue(due, title);
      priorityFrom = priorityVerdict(turnText(), title);
      if (priorityFrom !== "said") delete draft.priority;
      if (due.verdict !== "kept") {
        delete draft.dueAt;
        delete draft.endAt;
        delete draft.allDay;
      }
    }
    if (kind === "event") {
      const bad = checkEndAfterStart(draft.startAt, draft.endAt);
      if (bad) return toolError(bad, END_BEFORE_START_USER_MESSAGE);
    } else if (draft.endAt) {
      if (!draft.dueAt)
        return toolProtocolError("待办的 endAt 必须和 dueAt 一起给;全天日期范围的 endAt 是最后一天次日零点");
      const bad = checkEndAfterStart(draft.dueAt, draft.endAt);
      if (bad) return toolError(bad, END_BEFORE_START_USER_MESSAGE);
    }
    const u = await upcoming(60);
    if (u) {
      const twin =
        kind === "todo"
          ? openTodoTwin(u.todos, title, str(draft.dueAt))
          : eventTwin(u.events, title, str(draft.startAt));
      if (twin) {
        const t = twin as Row;
        const when = short(str(t.startAt) ?? str(t.dueAt), !!t.allDay);
        const text =
          kind === "todo"
            ? "已经有一条同题条目:「" + t.title + "」(" + when + ")—— 未重复创建;要改时间的话告诉我，我更新它。"
            : "已经有一条同题同时段的" +
              noun +
              ":「" +
              t.title +
              "」(" +
              when +
              ")—— 未重复创建;要改时间的话告诉我，我更新它。";
        return toolOk(text, {
          id: t.id,
          display: {
            kind: cardKind(kind, p.calledAs),
            action: "create",
            title: t.title,
            time: when,
            unchanged: true,
            undoable: false,
          },
        });
      }
    }
    const outcome = await call<unknown>(kind === "event" ? "createEvent" : "createTodo", draft);
    const id = typeof outcome === "string" ? outcome : (outcome as { row?: { id?: string } } | undefined)?.row?.id;
    if (writeRefused(ports, "item", kind === "event" ? "createEvent" : "createTodo", outcome) || !id)
      return toolError(
        "(做不到:这条" +
          noun +
          "**没有建成** —— 写过了,而库里没有它。别当成已经记下了;要么原样再来一次,要么如实告诉他没记上。**不要**去 query 一个 id,这一条压根没有 id)",
        "没能记下这条" + noun + " —— 你再说一遍吧",
      );
    createdThisTurn.set(key, id);
    const desc = guarded(ports, "item:describe", () => describe(kind, { ...draft, id }, u), {
      notes: [{ tone: "info", text: NO_CHECK_NOTE }] as CardNote[],
    });
    const notes: CardNote[] = [...(desc.notes ?? [])];
    if (!u && !notes.some((n) => n.text === NO_CHECK_NOTE)) notes.push({ tone: "info", text: NO_CHECK_NOTE });
    const dueNote = dueCardNote(due);
    if (dueNote) notes.push({ tone: "info", text: dueNote });
    const display: ReceiptCard = {
      kind: cardKind(kind, p.calledAs),
      action: "create",
      title,
      ...(desc.time ? { time: desc.time } : {}),
      ...(desc.sub ? { sub: desc.sub } : {}),
      ...(desc.chips?.length ? { chips: desc.chips } : {}),
      ...(desc.place ? { place: desc.place } : {}),
      ...(notes.length ? { notes } : {}),
      ...(kind === "todo" && draft.dueAt && due.from ? { dueFrom: due.from } : {}),
      ...(priorityFrom && p.priority ? { priorityFrom } : {}),
      undo: { kind, id, op: "remove" },
    };
    const alt = guarded(ports, "item:alternatives", () => alternatives(p, kind), undefined);
    if (alt) display.alternatives = alt;
    return toolOk("已创建" + noun + "「" + title + "」" + (UNSAID_DUE_TEXT[due.verdict] ?? ""), { id, display });
  }

  function alternatives(p: Params, kind: Kind): ReceiptCard["alternatives"] {
    const alt = str(p.altStartAt);
    const first = kind === "event" ? str(p.startAt) : str(p.dueAt);
    const why = str(p.ambiguousNote)?.trim();
    if (!alt || !first || !why || Date.parse(alt) === Date.parse(first) || !(Date.parse(alt) > now())) return undefined;
    const end = str(p.endAt);
    const altEnd =
      end && p.startAt ? new Date(Date.parse(alt) + Date.parse(end) - Date.parse(first)).toISOString() : undefined;
    return {
      field: "时间",
      why: why || "这个说法我拿不准,下面两个时刻都说得通 —— 现在用的是第一个",
      options: [
        { label: shortTime(at(first)), startAt: first, ...(end && p.startAt ? { endAt: end } : {}) },
        { label: shortTime(at(alt)), startAt: alt, ...(altEnd ? { endAt: altEnd } : {}) },
      ],
    };
  }

  function reportDue(due: DueVerdict, title: string) {
    if (due.verdict !== "ambiguous" && due.verdict !== "partial") return;
    const name = due.verdict === "ambiguous" ? "DUE_AMBIGUOUS" : "DUE_PARTIAL";
    const error = new Error("title=" + title + " saidLen=" + (turnText() ?? "").trim().length);
    error.name = name;
    reportToolFailure(ports, due.verdict === "ambiguous" ? "item:dueAmbiguous" : "item:duePartial", error);
  }

  async function goalAndUrlChecks(p: Params, kind: Kind): Promise<ToolResult | undefined> {
    if (kind === "todo" && given(p.goalId) && repo.listGoals) {
      let goals: { id: string }[] | undefined;
      try {
        goals = await call<{ id: string }[]>("listGoals");
      } catch (e) {
        reportToolFailure(ports, "item:goals", e);
      }
      if (goals && !goals.some((g) => g.id === p.goalId))
        return toolProtocolError(
          "(goalId 指向的目标不存在,什么都没有动 —— 先用 goal 工具查到那个目标的真 id 再挂;用户说的是目标的名字,id 得从 goal 工具的建/查回执或目标页卡上拿,别猜)",
          "要挂的那个目标不存在,挂不上了。可以先建一个目标,或告诉我目标的名字,我再挂。",
        );
    }
    if (given(p.url) && !/^https?:\/\//i.test(String(p.url)))
      return toolProtocolError("(url 只收 http/https,别的协议(含 javascript:)一律不收 —— 这条没记进去)");
    return undefined;
  }

  async function update(p: Params, kind: Kind, found?: Row): Promise<ToolResult> {
    const noun = nounOf(kind, p.calledAs);
    const id = str(p.id);
    if (!id) return toolProtocolError("缺少 id,无法定位要修改的条目");
    if (p.repeat === "custom" && !(typeof p.repeatEvery === "number" && p.repeatEvery >= 1))
      return toolProtocolError(
        "repeat=custom 必须配 repeatEvery(每几周 / 每几个月一次,「每两周」→ 2);按周可再给 repeatWeekdays",
      );
    const patch = draftOf(kind, p);
    delete patch.kind;
    if (!given(p.title)) delete patch.title;
    if (typeof p.allDay === "boolean") patch.allDay = p.allDay;
    if (kind === "todo" && typeof p.pomoEstimate === "number") patch.pomoEstimate = p.pomoEstimate;
    const read = found ? { status: "found" as const, item: found } : await readRecord(kind, id);
    if (read.status === "not-found") {
      const text = "没找到这条" + noun + "(id 不对,或它已经被删掉了)—— 什么都没有改动";
      return toolError(text, text);
    }
    const rec = read.status === "found" ? read.item : undefined;
    const notes: CardNote[] = [];
    const extra: string[] = [];
    if (!rec) notes.push({ tone: "info", text: "这会儿读不到它改之前的样子,所以这次没法撤销" });
    let due: DueVerdict = { verdict: "kept" };
    if (kind === "todo" && patch.dueAt) {
      due = await dueVerdict(turnText(), str(patch.dueAt), str(p.title) ?? rec?.title ?? "", openTodoTitles);
      reportDue(due, str(p.title) ?? rec?.title ?? "");
      if (due.verdict !== "kept") {
        delete patch.dueAt;
        delete patch.endAt;
        delete patch.allDay;
        const n = dueCardNote(due);
        if (n) notes.push({ tone: "info", text: n });
        extra.push(UNSAID_DUE_TEXT[due.verdict] ?? "");
      }
    }
    if (kind === "todo" && patch.pomoEstimate === 0 && !rec?.pomoEstimate) delete patch.pomoEstimate;
    let priorityFrom: "said" | "unverified" | undefined;
    if (kind === "todo" && patch.priority) {
      priorityFrom = priorityVerdict(turnText(), str(p.title) ?? rec?.title ?? "");
      if (priorityFrom === "unverified" && rec?.priority && rec.priority !== patch.priority) {
        const given = PRIORITY_LABELS[patch.priority as "high"];
        const old = PRIORITY_LABELS[rec.priority as "high"];
        delete patch.priority;
        extra.push(
          "(优先级**没有改**:他这一轮一个字都没提优先级,而你给的是「" +
            given +
            "」—— 库里那条是「" +
            old +
            "」,原样留着。⚠ 别再按你以为的填它:改一条已有的记录时,**没有原话可指的字段就别动它** —— 动了就是拿编出来的值盖掉他的数据,而旧值找不回来。他要改优先级,会自己说一句)",
        );
        notes.push({ tone: "info", text: "你这次没提优先级,我没动它 —— 还是「" + old + "」。要改的话说一句就行" });
      }
    }
    const unsaid = unsaidFields(turnText(), patch, rec);
    if (unsaid.length) {
      const labels = unsaid.map((f) => FIELD_LABELS[f] ?? f).join("、");
      for (const f of unsaid) delete patch[f];
      notes.push({ tone: "info", text: "你这次没提" + labels + ",我没动 —— 要改的话说一句就行" });
      extra.push(
        "(这几样他这一轮**一个字都没提**,所以**没有改**:" +
          labels +
          " —— 库里原来是什么就还是什么。⚠ 改一条已有的记录时,**没有原话可指的字段就别动它**:动了就是拿编出来的值盖掉他的数据,而旧值找不回来。他要改这几样,会自己说一句)",
      );
    }
    if (rec) {
      const mismatch = await idCheck(rec, "改");
      if (mismatch) return mismatch;
    }
    const occ = str(p.occurrenceDay);
    const recurring = kind === "event" && !!rec && !!rec.repeat && rec.repeat !== "none";
    if (occ && recurring) {
      if (!repo.detachOccurrence)
        return toolProtocolError(
          "(做不到:这台机器上的日程还不认得「重复日程里的某一次」,所以我没法只改那一次(改时间/内容)—— 什么都没有动。「那一天不办」照样能做:同样带 occurrenceDay,把 action 换成 **delete** —— 那会跳过那一天,其它几次不变。🔴 不许拿「新建一条 + 留着旧的」来凑:那会让他的日历上永久多出一场重复,而且他多半几周后才发现)",
        );
      if (
        ["repeat", "repeatEvery", "repeatUnit", "repeatWeekdays", "repeatUntil", "repeatCount", "repeatMonthDay"].some(
          (f) => given(p[f]),
        )
      )
        return toolProtocolError(
          "(没动:重复规则是整个系列的事,不能只对某一次改 —— 要改规则就别带 occurrenceDay(改的是每一次);只挪这一次的时间、或只改这一次的标题 / 地点 / 备注,才带 occurrenceDay)",
        );
    }
    const refused = await goalAndUrlChecks(p, kind);
    if (refused) return refused;
    // Times: a new start alone keeps the duration; checks run against the resulting end.
    if (kind === "event" && rec) {
      if (patch.startAt && !patch.endAt && rec.startAt && rec.endAt && !(patch.allDay === true)) {
        const len = Date.parse(String(rec.endAt)) - Date.parse(String(rec.startAt));
        patch.endAt = sameOffset(String(patch.startAt), len);
      }
      if (patch.allDay === false && rec.allDay && !patch.startAt && !rec.startAt)
        return toolProtocolError(
          "把全天日程改成定时要同时给 startAt(几点开始,可再给 endAt);只改 allDay=false 它会停在 00:00",
        );
      const end = patch.endAt ?? (patch.allDay === true && !rec.allDay ? undefined : rec.endAt);
      const bad = checkEndAfterStart(patch.startAt ?? rec.startAt, end);
      if (bad) return toolError(bad, END_BEFORE_START_USER_MESSAGE);
    } else if (kind === "todo") {
      if (rec && patch.dueAt && !patch.endAt && rec.dueAt && rec.endAt && !(patch.allDay === true && !rec.allDay)) {
        patch.endAt = sameOffset(String(patch.dueAt), Date.parse(String(rec.endAt)) - Date.parse(String(rec.dueAt)));
      }
      if (rec?.allDay && patch.dueAt && p.allDay === undefined) patch.allDay = false;
      if (patch.endAt && !patch.dueAt && !rec?.dueAt)
        return toolProtocolError("待办的 endAt 必须跟着 dueAt;全天日期范围的 endAt 是最后一天次日零点");
      const bad = checkEndAfterStart(patch.dueAt ?? rec?.dueAt, patch.endAt ?? rec?.endAt);
      if (bad) return toolError(bad, END_BEFORE_START_USER_MESSAGE);
    }
    if (kind === "event") {
      const r = repeatRule(p, rec);
      if (r.error) return toolProtocolError(r.error);
      if (r.rule) {
        patch.repeat = "custom";
        patch.repeatCustom = r.rule;
      } else if (p.repeat === "custom" && patch.repeatCustom && (rec?.repeatCustom as Params | undefined)?.until)
        (patch.repeatCustom as Params).until = (rec!.repeatCustom as Params).until;
    }
    if (patch.allDay === true && !p.endAt && rec && !rec.allDay) patch.endAt = undefined;
    for (const k of Object.keys(patch))
      if (patch[k] === undefined && !(k === "endAt" && patch.allDay === true)) delete patch[k];
    const title = str(patch.title) ?? rec?.title ?? str(p.title) ?? "";
    const card = cardKind(kind, p.calledAs);
    const kept = keptChips(kind, rec, patch);
    if (rec && unchanged(patch, rec)) {
      const text =
        "没有改动:这次给的值和" +
        noun +
        "「" +
        title +
        "」现在的一模一样,什么都没写。直接告诉用户它本来就是这样，本次无需再次查询或写入。用户要的若是别的，问清要改成什么。";
      return toolOk(text + extra.join("") + (occ && recurring ? OCC_UPDATE_USED : ""), {
        id,
        display: {
          kind: card,
          action: "update",
          title,
          unchanged: true,
          notes: [{ tone: "info", text: "和原来一样,这次什么都没改" }, ...notes],
          ...(kept.length ? { chips: kept } : {}),
          undoable: false,
        },
      });
    }
    const changes = rec ? diffRows(kind, rec, patch) : [];
    const undoPatch = rec ? undoOf(kind, rec, patch) : undefined;
    if (occ && recurring) {
      const outcome = await call<{ ok: boolean; why?: string; row?: EventRow }>("detachOccurrence", id, occ, patch);
      const md = Number(occ.slice(5, 7)) + "月" + Number(occ.slice(8, 10)) + "日";
      if (outcome && outcome.ok === false && outcome.why === "unchanged") {
        return toolOk(
          "没有改动:这次给的值和" +
            noun +
            "「" +
            title +
            "」现在的一模一样,什么都没写。直接告诉用户它本来就是这样，本次无需再次查询或写入。用户要的若是别的，问清要改成什么。" +
            OCC_UPDATE_USED,
          {
            id,
            display: {
              kind: card,
              action: "update",
              title,
              unchanged: true,
              notes: [{ tone: "info", text: "和原来一样,这次什么都没改" }],
              undoable: false,
            },
          },
        );
      }
      if (outcome && outcome.ok === false && outcome.why === "moved-already" && outcome.row) {
        const moved = outcome.row as EventRow & Row;
        const mp = { ...patch };
        if (mp.startAt && !mp.endAt && moved.endAt)
          mp.endAt = sameOffset(String(mp.startAt), Date.parse(moved.endAt) - Date.parse(moved.startAt));
        const w = await call("updateEvent", moved.id, mp);
        if (writeRefused(ports, "item", "updateEvent", w)) return notReached(noun, "改");
        return toolOk(
          "已更新" +
            noun +
            ":" +
            md +
            "那一次之前就已经单独挪出来了,是这条 [id=" +
            moved.id +
            "] —— 这次改的就是它,系列没动;之后直接用这个 id" +
            OCC_UPDATE_USED,
          {
            id: moved.id,
            display: {
              kind: card,
              action: "update",
              title,
              changes: diffRows("event", moved, mp),
              undo: { kind: "event", id: moved.id, op: "patch", patch: undoOf("event", moved, mp) },
            },
          },
        );
      }
      if (writeRefused(ports, "item", "detachOccurrence", outcome) || !outcome?.row) return notReached(noun, "改");
      const newId = outcome.row.id;
      return toolOk(
        "已更新" +
          noun +
          ":只改了 " +
          md +
          " 那一次 —— 它挪出来单独成了一条单次日程 [id=" +
          newId +
          "],这个重复日程的其它几次一个都没动。之后他再说「那一次」「再往后推」,改的就是这条 [id=" +
          newId +
          "],别再拿系列 id + occurrenceDay" +
          OCC_UPDATE_USED,
        {
          id: newId,
          display: {
            kind: card,
            action: "update",
            title,
            sub: "只改了 " + md + " 那一次 · 系列没动",
            changes,
            undo: { kind: "event", id: newId, op: "rejoin", patch: { seriesId: id, day: occ } },
          },
        },
      );
    }
    const outcome = await call(kind === "event" ? "updateEvent" : "updateTodo", id, patch);
    if (writeRefused(ports, "item", kind === "event" ? "updateEvent" : "updateTodo", outcome))
      return notReached(noun, "改");
    const texts = ["已更新" + noun];
    const timeChanged = kind === "event" && (patch.startAt !== undefined || patch.endAt !== undefined);
    if (recurring && timeChanged && !occ)
      texts.push(
        "(注意:这是重复日程,这次改的是**它的每一次**,不是某一次;回话里别说成「改了那一次」。只改某一次要带 occurrenceDay)",
      );
    const renamed = rec && patch.title && patch.title !== rec.title;
    if (renamed) {
      texts.push(
        "(🔴 这次把它的标题从「" +
          rec!.title +
          "」改成了「" +
          patch.title +
          "」—— 这是**改名**,**必须在你回给用户的那句话里说出来**(例如「把「" +
          rec!.title +
          "」改名成了「" +
          patch.title +
          "」,并改了截止与优先级」)。他多半只看你那句话、不看卡片;而如果这条根本不是他要改的那一条,这是他唯一能发现的机会)",
      );
      notes.unshift({
        tone: "info",
        text: "改名了:「" + rec!.title + "」→「" + patch.title + "」—— 要是改错了条,现在点撤销",
      });
    }
    if (recurring && !occ)
      notes.push({ tone: "info", text: noun + "的每一次都跟着改了 —— 要只改某一次,在日历上点那一次" });
    const after = { ...(rec ?? {}), ...patch } as Row;
    const display: ReceiptCard = {
      kind: card,
      action: "update",
      title,
      time: kind === "event" ? evTime(after as never) : todoTime(after as never),
      ...(kind === "todo" && patch.dueAt && due.from ? { dueFrom: due.from } : {}),
      ...(priorityFrom && patch.priority ? { priorityFrom } : {}),
      ...(changes.length ? { changes } : {}),
      ...(notes.length ? { notes } : {}),
      ...(kept.length ? { chips: kept } : {}),
      ...(undoPatch && Object.keys(undoPatch).length
        ? { undo: { kind, id, op: "patch", patch: undoPatch } }
        : { undoable: false }),
    };
    return toolOk(texts.join("") + extra.join(""), { id, display });
  }

  const sameOffset = (startIso: string, lengthMs: number) => {
    const end = at(Date.parse(startIso) + lengthMs);
    return end.format("YYYY-MM-DDTHH:mm:ssZ");
  };

  function unchanged(patch: Params, rec: Row): boolean {
    return Object.entries(patch).every(([k, v]) => {
      const was = rec[k];
      if (k === "startAt" || k === "endAt" || k === "dueAt")
        return typeof v === "string" && typeof was === "string" ? Date.parse(v) === Date.parse(was) : v === was;
      if (k === "allDay") return !!v === !!was;
      if (k === "repeat") return (v ?? "none") === (was ?? "none");
      return JSON.stringify(v) === JSON.stringify(was);
    });
  }

  function diffRows(kind: Kind, rec: Row, patch: Params): { field: string; from: string; to: string }[] {
    const rows: { field: string; from: string; to: string }[] = [];
    const differs = (k: string) => patch[k] !== undefined && JSON.stringify(patch[k]) !== JSON.stringify(rec[k]);
    const row = (field: string, from: string, to: string) => rows.push({ field, from: from || "(空)", to });
    const after = { ...rec, ...patch } as Row;
    if (differs("title")) row("标题", rec.title, String(patch.title));
    if (kind === "event") {
      if (differs("startAt") || differs("endAt")) row("时间", evTime(rec as never), evTime(after as never));
      if (patch.allDay !== undefined && !!patch.allDay !== !!rec.allDay)
        row("全天", rec.allDay ? "全天" : "定时", patch.allDay ? "全天" : "定时");
      if (differs("repeat"))
        row("重复", REPEAT_LABELS[(rec.repeat as "none") ?? "none"], REPEAT_LABELS[patch.repeat as "none"]);
      if (differs("location")) row("地点", str(rec.location) ?? "", String(patch.location));
      if (differs("remindBeforeMin"))
        row(
          "提醒",
          typeof rec.remindBeforeMin === "number" ? leadText(rec.remindBeforeMin) : "",
          leadText(Number(patch.remindBeforeMin)),
        );
    } else {
      if (differs("dueAt") || differs("endAt"))
        row("截止", rec.dueAt ? todoTime(rec as never) : "未分配", todoTime(after as never));
      if (differs("priority"))
        row(
          "优先级",
          rec.priority ? PRIORITY_LABELS[rec.priority as "high"] : "",
          PRIORITY_LABELS[patch.priority as "high"],
        );
      if (differs("pomoEstimate"))
        row(
          "预估番茄",
          rec.pomoEstimate ? String(rec.pomoEstimate) : "无",
          patch.pomoEstimate ? String(patch.pomoEstimate) : "无",
        );
      if (differs("goalId")) row("目标", str(rec.goalId) ?? "(没挂)", String(patch.goalId));
    }
    if (differs("note")) row("备注", str(rec.note) ?? "", String(patch.note));
    return rows;
  }

  function undoOf(kind: Kind, rec: Row, patch: Params): Params {
    const out: Params = {};
    const fields =
      kind === "event"
        ? ["title", "note", "startAt", "endAt", "location", "remindBeforeMin"]
        : ["title", "note", "dueAt", "priority", "goalId", "endAt"];
    for (const f of fields) if (f in patch && JSON.stringify(patch[f]) !== JSON.stringify(rec[f])) out[f] = rec[f];
    if (patch.allDay !== undefined && !!patch.allDay !== !!rec.allDay) {
      out.allDay = !!rec.allDay;
      if (patch.allDay === true && rec.endAt) out.endAt = rec.endAt;
    }
    if (kind === "event" && patch.repeat !== undefined && (patch.repeat !== rec.repeat || patch.repeat === "custom")) {
      out.repeat = rec.repeat ?? "none";
      out.repeatCustom = rec.repeatCustom;
    }
    if (kind === "todo" && patch.pomoEstimate !== undefined && patch.pomoEstimate !== (rec.pomoEstimate ?? 0))
      out.pomoEstimate = rec.pomoEstimate ?? 0;
    return out;
  }

  function keptChips(kind: Kind, rec: Row | undefined, patch: Params): CardChip[] {
    if (!rec) return [];
    const chips: CardChip[] = [];
    if (kind === "event") {
      if (patch.remindBeforeMin === undefined && typeof rec.remindBeforeMin === "number" && rec.remindBeforeMin > 0)
        chips.push({ icon: "bell", text: leadText(rec.remindBeforeMin), quiet: true });
      if (patch.repeat === undefined && rec.repeat && rec.repeat !== "none")
        chips.push({ icon: "repeat", text: REPEAT_LABELS[rec.repeat as "none"], quiet: true });
      if (patch.location === undefined && rec.location)
        chips.push({ icon: "place", text: String(rec.location), quiet: true });
    } else {
      if (patch.priority === undefined && rec.priority)
        chips.push({ icon: "flag", text: "优先级 " + PRIORITY_LABELS[rec.priority as "high"], quiet: true });
      if (patch.note === undefined && rec.note) chips.push({ icon: "note", text: String(rec.note), quiet: true });
    }
    return chips;
  }

  async function run(p: Params): Promise<ToolResult> {
    const action = String(p.action ?? "");
    let kind = str(p.kind) ?? "";
    let found: Row | undefined;
    if (!kind) {
      if (action === "query") kind = "both";
      else if ((action === "update" || action === "delete" || action === "complete") && given(p.id)) {
        const ev = await readRecord("event", String(p.id));
        const td = ev.status === "found" ? ev : await readRecord("todo", String(p.id));
        if (ev.status === "error" || td.status === "error") return toolError(READ_FAULT, READ_FAULT);
        if (td.status !== "found") return toolError(NOT_FOUND, NOT_FOUND);
        kind = ev.status === "found" ? "event" : "todo";
        found = td.item;
      } else
        return toolProtocolError(
          "kind 要给:event(日程,有明确时间点要赴约)或 todo(待办,只是要做完的事)。只有 update / delete / complete 带了 id 时可以不给 —— 按 id 查",
        );
    }
    const keys = Object.keys(p).filter((k) => given(p[k]));
    if (action === "update" && keys.every((k) => k === "action" || k === "id" || k === "kind"))
      return toolProtocolError("update 只带了 id,没给要改的字段 —— 要改哪一格就给哪一格;只是想看它,用 query");
    const fits = applicable(action, kind);
    const dropped = keys.filter((k) => SCHEMA_KEYS.has(k) && !fits.has(k));
    const unknown = keys
      .filter((k) => !SCHEMA_KEYS.has(k))
      .slice(0, 5)
      .map((k) => k.slice(0, 30));
    const clean: Params = {};
    for (const k of keys) if (fits.has(k)) clean[k] = p[k];
    if (clean.occurrenceDay) console.info("[item] occurrenceDay 出现:", { action, kind, hasId: given(p.id), keys });
    if (action === "create" || action === "update") {
      for (const group of [
        [
          ["startAt", clean.startAt],
          ["endAt", clean.endAt],
        ],
        [["dueAt", clean.dueAt]],
        [["altStartAt", clean.altStartAt]],
      ] as [string, unknown][][]) {
        const problem = checkTimeArgs(group, [], zone());
        if (problem) return toolError(problem, TIME_USER_MESSAGE);
      }
    }
    let result: ToolResult;
    if (action === "query") result = await query(clean, kind);
    else if (action === "complete") result = await complete(clean, kind, found);
    else if (action === "delete") result = await remove(clean, kind, found);
    else if (action === "create") {
      if (kind !== "event" && kind !== "todo")
        return toolProtocolError(
          "kind 要给:event(日程,有明确时间点要赴约)或 todo(待办,只是要做完的事)。只有 update / delete / complete 带了 id 时可以不给 —— 按 id 查",
        );
      result = await create(clean, kind);
    } else if (action === "update") {
      if (kind !== "event" && kind !== "todo")
        return toolProtocolError(
          "kind 要给:event(日程,有明确时间点要赴约)或 todo(待办,只是要做完的事)。只有 update / delete / complete 带了 id 时可以不给 —— 按 id 查",
        );
      result = await update(clean, kind, found);
    } else return toolProtocolError("action 只能是 query、create、update、complete、delete");
    return withAfterTexts(result, {
      action,
      dropped,
      unknown,
      occ: !!clean.occurrenceDay,
      ambiguous: !!clean.ambiguousNote && !clean.altStartAt,
    });
  }

  function withAfterTexts(
    result: ToolResult,
    a: { action: string; dropped: string[]; unknown: string[]; occ: boolean; ambiguous: boolean },
  ): ToolResult {
    const add: string[] = [];
    if (a.dropped.length)
      add.push(
        "(这几个字段 action=" +
          a.action +
          " 用不上,已丢掉:" +
          a.dropped.join("、") +
          " —— 它们属于别的档,填了不会有任何效果;下次别给这一档带上)",
      );
    if (a.unknown.length) {
      const labels = a.unknown.map((k) => KEY_LABELS[k] ?? k).join("、");
      const keys = a.unknown.join("、");
      const note = ports.manage
        ? "(这些字段 item 没有,已丢掉:" +
          keys +
          " —— 要的话用 manage 补上:标签 / 阶段走 target=item action=update,子任务走 target=subtask action=create;补之前回话里别说已经加了)"
        : "(这些字段 item 没有,已丢掉:" + keys + " —— " + labels + "只能让用户在界面上加;回话里说清没记进去的是哪些)";
      add.push(note);
      if (result.details.display) {
        const text = ports.manage
          ? labels + "没跟着这一步记进去 —— 要另外补上"
          : labels + "没记进去 —— 这里还不能加它们,得在界面上加";
        result.details.display = {
          ...result.details.display,
          notes: [...(result.details.display.notes ?? []), { tone: "info", text }],
        };
      }
    }
    const text = result.content[0]?.text ?? "";
    if (a.occ && !/occurrenceDay 用上了/.test(text)) add.push(OCC_UNUSED);
    if (a.ambiguous && (a.action === "create" || a.action === "update")) add.push(AMBIG_UNUSED);
    if (!add.length) return result;
    return { ...result, content: [{ type: "text", text: text + add.join("") }] };
  }

  return {
    name: "item",
    label: TOOL_LABELS.item,
    description:
      "日程与待办。event 是有固定时间要赴的事,todo 是要做完的事;内容和时间清楚就直接建。写成功或回「没有改动」后直接回话,不要再查一次。" +
      "只说 1-6 点且没说上午下午按下午算(+12 小时),7-12 点照说的算(「明天6点跑步」是明天 18:00,「早上6点」是 06:00),别按活动猜时段,并说出用的时间。" +
      "用户想看清单时调 query(卡片会显示),用一句话评论,不要复述每一行。update 至少给一个字段。待办推到明天用 manage postpone(全部到期的用 all),不是改 dueAt;晚点再提醒用 reminder snooze。" +
      "只改重复日程的某一次用 occurrenceDay。pomoEstimate 是预估番茄 1-8,0 清除。id 是内部标识,不要读给用户。" +
      "子任务、标签、阶段不是这个工具的字段(走 manage);待办可以带 goalId。把一件事拆成几步:事情还没有时,建一条待办把步骤写进备注,再用 manage 建子任务;已经有时,在那条下面建子任务,不要再建一条同名的。",
    parameters: itemParameters,
    executionMode: "sequential",
    async execute(_toolCallId, params) {
      try {
        return await run(params);
      } catch (e) {
        const kind = params.kind === "event" ? "event" : "todo";
        const action = String(params.action ?? "query");
        return toolCrashResult(ports, "item", nounOf(String(params.kind ?? "todo"), params.calledAs), e, {
          kind,
          action,
          ...(typeof params.title === "string" ? { title: params.title } : {}),
        });
      }
    },
  };
}

function dayDiff(day: string, today: string): number {
  return (Date.parse(day + "T00:00:00Z") - Date.parse(today + "T00:00:00Z")) / 86_400_000;
}

export function cascadeTexts(outcome: { along?: TodoRow[]; withheld?: number } | undefined, suffix: string) {
  const along = outcome?.along ?? [];
  const w = outcome?.withheld ?? 0;
  const n = along.length + w;
  if (!n) return undefined;
  const titles = along.map((t) => t.title || "无标题").join("、");
  const head = "和 " + n + " 个子任务" + suffix;
  const card =
    w && !along.length
      ? head + "(隐私模式里建的)"
      : head + ":" + titles + (w ? ",另 " + w + " 个是隐私模式里建的" : "");
  const model =
    "和它下面 " +
    n +
    " 个子任务" +
    suffix +
    ":" +
    titles +
    (w ? (along.length ? "(另有 " + w + " 个是隐私模式里建的,标题不外发)" : "(都是隐私模式里建的,标题不外发)") : "");
  return { card, model };
}
