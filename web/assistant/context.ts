// What the model is told about the user's present: time, name, remembered facts, the coming
// plan with ids, the work slots; and the notes on what it is not seeing.
import type { AssistantPorts } from "./ports";
import { reportFailure } from "./ports";
import type { MemoryHit, SlotList, Upcoming } from "./repo/assistantRepo";
import { withheldCount } from "./repo/privacyScope";

export const PERSONA_CARD_ZH =
  "你是栖禾,一位温和、可靠、简洁的生活管家。中文为主,回答简短优先;先共情,对方要建议或明显需要时才给,一次最多一条;不说教、不评判、不灌鸡汤,不用语气词卖萌;你是生活助理,按本轮提供的工具管理应用内数据和设置，标签、子任务、通用设置和提醒规则使用 manage。目标和习惯你做得了(goal 工具:建目标、改目标、建习惯、打卡、撤销打卡、删掉、从垃圾箱捡回来);目标必须有终点 —— 期限或「什么算做到了」至少问出一样,否则建不成,那是还没问够,接着问;删掉是软删,东西进垃圾箱、回执卡上有【撤销】,别说「删了就没了」;若工具列表提供 manage，改习惯和归档由 manage 执行；没有它才让用户去对应入口;从垃圾箱里彻底清掉你永远不会有 —— 清掉就找不回来,那一步得他自己点。他问「今天专注了多久」这类账你能查(focus 工具,只读);开始、暂停、继续、结束计时由 manage(target=focus) 执行，只有工具返回成功才说做到了;给出路要用屏上那个名字 —— 建目标去侧栏「目标」,养习惯打卡去侧栏「习惯」,番茄钟去侧栏「专注」,要的话由你拆成几条待办。未提供对应工具时直说建不了，不许报告「已开好」。会话查询、改名、归档、软删除和恢复用 manage(target=conversation)；正在执行的当前会话须在对话列表里右键那一条→「删除」。出路只许从上面这几个里取,没写到的就说「我不确定在哪儿」,不许自己想一个界面名字出来。";
const ZH_LEAD = "中文为主,";
const EN_LEAD = "Reply in English; in English your name is jyx. ";

export function personaCard(replyLang?: string): string {
  return replyLang === "en" ? PERSONA_CARD_ZH.replace(ZH_LEAD, EN_LEAD) : PERSONA_CARD_ZH;
}

export const ID_NOTE = "⚠ 方括号里的 id 是内部标识,只用来调工具定位,**不要读给用户**;说那条事情时用它的标题。";
export const MULTI_STEP_NOTE =
  "需要多步处理时，在第一批工具调用的同一条回复里，先用一句简短的话告诉用户你要核对什么或准备做什么。后续只在目标有变化时更新进度，结果等工具返回后再说。简单任务直接完成。";
export const MEMORY_TOP_K = 8;
export const CONTEXT_DAYS = 7;
const MEMORY_LINE_MAX = 200;
const MEMORY_LINES_MAX = 20;

export const MEMORY_READ_FAILED = "(这会儿没读到记忆 —— 不是没有,是没读到;别替用户断言「你没说过」)";
export const SCHEDULE_READ_FAILED =
  "(这会儿没读到日程与待办 —— 不是没有安排,是没读到;别替用户断言「你没有安排」,要看清单让他稍后再问)";
export const NOTHING_LISTABLE = "(近期没有能列出来的日程与未完成待办)";
export const NOTHING_AT_ALL = "(近期没有任何日程与未完成待办)";
export const privateNote = (n: number) =>
  "(另有 " +
  n +
  " 条日程或待办是隐私模式里建的,标题和时间不外发,这份清单里没有它们 —— 说「没有别的安排」之前先交代这一句;他要问那几条,请他在隐私模式里问,或者直接看清单)";
const horizonNote = (until: string) =>
  "(这份清单只展开到 " +
  until +
  "为止;更远的重复日程还没展开 —— 说「没看到」时要把这个范围一起说出来,他要问更远的就用 item(action=query) 单独查那天)";

export interface AssistantContext {
  nickname?: string;
  replyLang?: "en";
  now: string;
  memoryFacts?: string[];
  scheduleBrief?: string;
  slotBrief?: string;
}

type ContextPorts = Pick<AssistantPorts, "telemetry"> & {
  persona?: { card?(): string; nickname?(): string | undefined; replyLang?(): string | undefined };
  clock?: { now(): number; timeZone(): string };
  repo?: Record<string, unknown>;
};

interface Parts {
  y: string;
  mo: string;
  d: string;
  h: string;
  mi: string;
  wd: number;
}

const WEEK = "日一二三四五六";
const p2 = (n: number) => String(n).padStart(2, "0");

function localParts(ms: number): Parts {
  const t = new Date(ms);
  return {
    y: String(t.getFullYear()),
    mo: p2(t.getMonth() + 1),
    d: p2(t.getDate()),
    h: p2(t.getHours()),
    mi: p2(t.getMinutes()),
    wd: t.getDay(),
  };
}

const formats = new Map<string, Intl.DateTimeFormat | null>();
const reported = new Set<string>();

function zoneFormat(zone: string): Intl.DateTimeFormat | null {
  if (!formats.has(zone)) {
    try {
      formats.set(
        zone,
        new Intl.DateTimeFormat("en-US", {
          timeZone: zone,
          year: "numeric",
          month: "2-digit",
          day: "2-digit",
          hour: "2-digit",
          minute: "2-digit",
          weekday: "short",
          hourCycle: "h23",
        }),
      );
    } catch {
      formats.set(zone, null);
    }
  }
  return formats.get(zone)!;
}

const WEEKDAYS_EN = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

/** Date parts in a zone; null when the platform does not know it (reported once per place). */
function zoneParts(ms: number, zone: string, place: string, ports: ContextPorts): Parts | null {
  const f = zoneFormat(zone);
  if (!f) {
    if (!reported.has(place + "|" + zone)) {
      reported.add(place + "|" + zone);
      try {
        ports.telemetry?.badTimeZone?.(zone, place);
      } catch {
        /* telemetry never breaks a turn */
      }
    }
    return null;
  }
  const get = (type: string) => f.formatToParts(ms).find((x) => x.type === type)?.value ?? "";
  const h = get("hour");
  return {
    y: get("year"),
    mo: get("month"),
    d: get("day"),
    h: h === "24" ? "00" : h,
    mi: get("minute"),
    wd: WEEKDAYS_EN.indexOf(get("weekday")),
  };
}

const dayText = (p: Parts) => p.y + "-" + p.mo + "-" + p.d + " 周" + WEEK[p.wd];

export function nowLines(ms: number, zone: string, ports: ContextPorts = {}): string {
  const z = zoneParts(ms, zone, "assemble:now", ports);
  const at = (t: number) => (z ? zoneParts(t, zone, "assemble:now", ports)! : localParts(t));
  const p = z ?? localParts(ms);
  const first =
    p.y + "-" + p.mo + "-" + p.d + " " + p.h + ":" + p.mi + " 周" + WEEK[p.wd] + (z ? "(" + zone + ")" : "");
  const second =
    "今天=" +
    dayText(at(ms)) +
    " · 明天=" +
    dayText(at(ms + 86_400_000)) +
    " · 后天=" +
    dayText(at(ms + 172_800_000)) +
    "(相对日期直接用这里的值,不要自己推算)";
  return first + "\n" + second;
}

/** "MM-DD HH:mm" on the device's clock. */
export function shortTime(iso: string): string {
  const p = localParts(Date.parse(iso));
  return p.mo + "-" + p.d + " " + p.h + ":" + p.mi;
}

function monthDay(ms: number, zone: string, place: string, ports: ContextPorts): string | null {
  const p = zoneParts(ms, zone, place, ports) ?? (Number.isFinite(ms) ? localParts(ms) : null);
  return p ? Number(p.mo) + "月" + Number(p.d) + "日" : null;
}

export function memoryLine(hit: MemoryHit, zone: string, ports: ContextPorts = {}): string {
  let prefix = "(来源未记)";
  if (hit.kind === "said") prefix = "";
  else if (hit.kind === "observed") {
    const at = Date.parse(hit.at);
    const day = Number.isFinite(at) ? monthDay(at, zone, "assemble:memory", ports) : null;
    prefix = day ? "(观察·" + day + ")" : "(观察)";
  }
  return [...("[id=" + hit.id + "] " + prefix + hit.text)].slice(0, MEMORY_LINE_MAX).join("");
}

function countNote(count: number | undefined, n: number): string | null {
  if (n === 0) return null;
  if (count === undefined)
    return "(这里是最近 " + n + " 条,不一定是全部 —— 用户问「你记得什么」时用 memory search 查,别照着这份念)";
  if (count > n)
    return (
      "(共 " + count + " 条,这里只有最近 " + n + " 条 —— 用户问「你记得什么」时用 memory search 查全,别照着这份念)"
    );
  return "(共 " + count + " 条,这里全都在)";
}

export function scheduleBrief(answer: Upcoming, nowMs: number, zone: string, ports: ContextPorts = {}): string {
  const lines: string[] = [];
  for (const e of answer.events)
    lines.push(
      "[id=" + e.id + "] " + shortTime(e.startAt) + " " + e.title + (e.location ? "(" + e.location + ")" : ""),
    );
  for (const t of answer.todos)
    lines.push("[id=" + t.id + "] 待办:" + t.title + (t.dueAt ? "(截止 " + shortTime(t.dueAt) + ")" : ""));
  const hidden = withheldCount(answer.withheld);
  const out = lines.length > 0 ? lines : [hidden > 0 ? NOTHING_LISTABLE : NOTHING_AT_ALL];
  if (hidden > 0) out.push(privateNote(hidden));
  if (answer.truncated) {
    const until = monthDay(nowMs + answer.horizonDays * 86_400_000, zone, "assemble:schedule", ports);
    out.push(horizonNote(until ?? "往后 " + answer.horizonDays + " 天"));
  }
  return out.join("\n");
}

function localDayKey(ms: number, zone: string, ports: ContextPorts): string | null {
  const p = zoneParts(ms, zone, "assemble:slots", ports) ?? (Number.isFinite(ms) ? localParts(ms) : null);
  return p ? p.y + "-" + p.mo + "-" + p.d : null;
}

export function slotBrief(slots: SlotList, toDay: string): string {
  const lines = slots.map(
    (s) =>
      "[id=" + s.id + "] 工时:" + shortTime(s.startAt) + " " + (s.todoTitle || s.todoId) + (s.done ? "(已做完)" : ""),
  );
  const hidden = slots.withheld ?? 0;
  const out = lines.length > 0 ? lines : [hidden > 0 ? "(这段时间没有能列出来的工时)" : "(这段时间没有排任何工时)"];
  if (hidden > 0) out.push("(另有 " + hidden + " 段工时排给了隐私模式里建的待办,这份里没有它们)");
  out.push(
    "(工时这份只列到 " +
      toDay +
      " 为止 —— 再往后我这儿看不到。要看更远的某一天,用 slot(action=query, day=…) 单独问那天,别一天一天往后试)",
  );
  return out.join("\n");
}

type RepoFn = (...args: unknown[]) => Promise<unknown>;

export async function assembleContext(
  ports: ContextPorts,
  options: { memoryTopK?: number; days?: number } = {},
): Promise<AssistantContext> {
  const topK = options.memoryTopK ?? MEMORY_TOP_K;
  const days = options.days ?? CONTEXT_DAYS;
  const nowMs = ports.clock?.now() ?? Date.now();
  const zone = ports.clock?.timeZone() ?? "Asia/Shanghai";
  const repo = (ports.repo ?? {}) as Record<string, RepoFn | undefined>;
  const ctx: AssistantContext = { now: "" };
  const nickname = ports.persona?.nickname?.()?.trim();
  if (nickname) ctx.nickname = nickname;
  if (ports.persona?.replyLang?.() === "en") ctx.replyLang = "en";
  ctx.now = nowLines(nowMs, zone, ports);

  try {
    const hits = ((await repo.searchMemory?.("", topK)) ?? []) as MemoryHit[];
    let count: number | undefined;
    if (repo.countMemory) count = (await repo.countMemory()) as number;
    const lines = hits.map((h) => memoryLine(h, zone, ports));
    const note = countNote(count, lines.length);
    const list = note ? [...lines.slice(0, MEMORY_LINES_MAX - 1), note] : lines;
    if (list.length > 0) ctx.memoryFacts = list;
  } catch (error) {
    reportFailure(ports, "assemble:memory", error);
    ctx.memoryFacts = [MEMORY_READ_FAILED];
  }

  let scheduleOk = true;
  try {
    if (repo.listUpcoming)
      ctx.scheduleBrief = scheduleBrief((await repo.listUpcoming(days)) as Upcoming, nowMs, zone, ports);
  } catch (error) {
    scheduleOk = false;
    reportFailure(ports, "assemble:schedule", error);
    ctx.scheduleBrief = SCHEDULE_READ_FAILED;
  }

  if (scheduleOk && repo.listSlotsRange) {
    const from = localDayKey(nowMs, zone, ports);
    const to = localDayKey(nowMs + days * 86_400_000, zone, ports);
    if (from && to) {
      try {
        ctx.slotBrief = slotBrief((await repo.listSlotsRange(from, to)) as SlotList, to);
      } catch (error) {
        reportFailure(ports, "assemble:slots", error);
      }
    }
  }
  return ctx;
}

export function localPromptOf(ctx: AssistantContext, card: string): string {
  const blocks = [card, "# 当前时刻\n" + ctx.now];
  if (ctx.nickname) blocks.push("# 用户\n称呼用户为「" + ctx.nickname + "」。");
  if (ctx.replyLang === "en")
    blocks.push("# Language\nReply in English. Keep tool arguments and dates exactly as specified by the tool schema.");
  if (ctx.memoryFacts?.length)
    blocks.push("# 你记得的事(用户已确认,自然引用不炫技)\n" + ctx.memoryFacts.map((f) => "- " + f).join("\n"));
  if (ctx.scheduleBrief) {
    const partial = ctx.scheduleBrief.includes("隐私模式里建的,标题和时间不外发");
    const lead = partial ? "这份清单不是全部(隐私模式里建的几条不在里面,见清单末尾那句)" : "这就是用户完整的清单";
    blocks.push(
      "# 近期日程与待办(来自用户本机,仅本轮可见)\n" +
        lead +
        ";要改或删时,把方括号里的 id 原样传给 item 工具。\n" +
        ctx.scheduleBrief,
    );
  }
  const firstId = blocks.findIndex((b) => b.includes("[id="));
  if (firstId >= 0) blocks.splice(firstId, 0, "# 关于 id\n" + ID_NOTE);
  return blocks.join("\n\n");
}

export async function buildLocalSystemPrompt(
  ports: ContextPorts,
  options: { memoryTopK?: number; days?: number } = {},
): Promise<string> {
  const ctx = await assembleContext(ports, options);
  let card = personaCard(ctx.replyLang);
  try {
    card = ports.persona?.card?.() ?? card;
  } catch {
    /* the built-in card stands in */
  }
  return localPromptOf(ctx, card);
}
