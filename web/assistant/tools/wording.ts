// Checks of an item write against the user's own words of this turn and the records that exist:
// time cues, the due and priority verdicts, fields never mentioned, the id check and twins.

const MONTHS =
  "jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|sept?(?:ember)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?";
const DAY_NUM = "(?:[12]\\d|3[01]|0?[1-9])(?:st|nd|rd|th)?";

/** The due-time cue list, in its order (the first match gives the cue word). */
const TIME_CUES: readonly RegExp[] = [
  /大后天|今天|明天|后天|昨天|今晚|明早|明晚|今早|今夜|上午|下午|中午|晚上|早上|傍晚|凌晨|半夜|夜里/,
  /周[一二三四五六日天末]|(?:星期|礼拜)[一二三四五六日天]|下下周|下周|这周|本周|上周|下个月|这个月|本月|月底|月初|月中|年底|年初|年中|今年|明年|季度/,
  /之前|以前|以内|之内|以后|之后|截止|到期|\b(?:deadline|due|by)\b/i,
  /(?:\d+|[一二三四五六七八九十两半]+)\s*(?:点|小时|时|号|日|月|分钟|分|天(?:后|之内|之后|内)|周(?:后|内)|个月|年)/,
  /\d{1,2}[:：]\d{2}|\d{4}-\d{2}-\d{2}|\d{1,2}\/\d{1,2}/,
  new RegExp(`\\b${DAY_NUM}\\s*(?:${MONTHS})\\b\\.?|\\b(?:${MONTHS})\\b\\.?\\s*${DAY_NUM}\\b`, "i"),
  /\b(?:today|tomorrow|tonight)\b|\b(?:next|this)\s+[a-z]+|\b(?:mon|tue|wed|thu|fri|sat|sun)(?:day)?\b|\b\d{1,2}\s*(?:am|pm)\b/i,
];

/** The first cue's matched text, or undefined when the text has none. */
function cueWord(text: string): string | undefined {
  const t = text.trim();
  if (!t) return undefined;
  for (const re of TIME_CUES) {
    const m = re.exec(t);
    if (m) return m[0];
  }
  return undefined;
}

export const hasTimeCue = (text: string): boolean => cueWord(text) !== undefined;

export function segmentsOf(text: string): string[] {
  return text
    .split(/[;。、\r\n]+/)
    .map((s) => s.trim())
    .filter(Boolean);
}

/** Trimmed, lower-cased, letters and digits of any script only. */
export const normTitle = (title: string): string =>
  title
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]/gu, "");

export interface DueVerdict {
  verdict: "kept" | "unsaid" | "ambiguous" | "partial";
  from?: "said" | "turn" | "unverified";
  fragment?: string;
  cueWord?: string;
  attachedTo?: string;
}

/**
 * Whether the due time of a to-do was said for it this turn. `openTodoTitles` lists the open
 * to-dos, read only for a time said for something else.
 */
export async function dueVerdict(
  turnText: string | undefined,
  dueAt: string | undefined,
  title: string,
  openTodoTitles?: () => Promise<string[]>,
): Promise<DueVerdict> {
  if (!dueAt) return { verdict: "kept" };
  const text = (turnText ?? "").trim();
  if (!text) return { verdict: "kept", from: "unverified" };
  const segs = segmentsOf(text);
  const wholeCue = hasTimeCue(text);
  const cueSeg = segs.find(hasTimeCue) ?? (wholeCue ? text : undefined);
  const fragment = cueSeg?.slice(0, 40);
  const word = cueSeg ? cueWord(cueSeg) : undefined;
  const extra = { ...(fragment ? { fragment } : {}), ...(word ? { cueWord: word } : {}) };
  const t = title.trim();
  let raw: "said" | "unsaid" | "ambiguous";
  let from: "said" | "turn" = "said";
  if (segs.length <= 1) raw = wholeCue ? "said" : "unsaid";
  else {
    const holding = t ? segs.filter((s) => s.includes(t)) : [];
    if (holding.length === 1) raw = hasTimeCue(holding[0]) ? "said" : "unsaid";
    else if (holding.length === 0) {
      raw = wholeCue ? "said" : "unsaid";
      from = "turn";
    } else raw = "ambiguous";
  }
  if (raw === "said") return { verdict: "kept", from };
  if (raw === "ambiguous") return { verdict: "ambiguous", ...extra };
  if (!wholeCue) return { verdict: "unsaid", ...extra };
  const partial: DueVerdict = { verdict: "partial", ...extra };
  if (fragment && openTodoTitles) {
    const titles = await openTodoTitles().catch(() => [] as string[]);
    const hit = titles.find((x) => x.trim() && fragment.includes(x.trim()));
    if (hit) partial.attachedTo = hit;
  }
  return partial;
}

const PRIORITY_WORDS = /优先级|优先|重要|紧急|要紧|加急|急事|很急|最急|不急|没那么急|priority|urgent|important/;

export function priorityVerdict(turnText: string | undefined, title: string): "said" | "unverified" {
  const text = (turnText ?? "").trim();
  if (!text) return "unverified";
  const t = title.trim();
  const holding = t ? segmentsOf(text).filter((s) => s.includes(t)) : [];
  return PRIORITY_WORDS.test(holding.length === 1 ? holding[0] : text) ? "said" : "unverified";
}

const MOVE_CUES =
  /大后天|今天|明天|后天|今晚|明早|明晚|今早|上午|下午|中午|晚上|早上|傍晚|凌晨|半夜|周[一二三四五六日天末]|(?:星期|礼拜)[一二三四五六日天]|周末|下周|这周|本周|下个月|这个月|月底|月初|\d{1,2}[:：]\d{2}|\d{4}-\d{2}-\d{2}|\d{1,2}\/\d{1,2}|(?:\d+|[一二三四五六七八九十两半]+)\s*(?:点|小时|时|分钟|分|天|周|个月|年)|挪|推迟|推后|往后|提前|改到|移到|调到|顺延|早点|早一点|晚点|晚一点|\b(?:today|tomorrow|tonight)\b|\b(?:next|this)\s+[a-z]+|\b\d{1,2}\s*(?:am|pm)\b/i;

const contains = (text: string, value: unknown) => {
  const v = String(value ?? "").trim();
  return v !== "" && text.includes(v);
};
const words = (re: RegExp) => (text: string) => re.test(text);

const FIELD_TESTS: Record<string, (text: string, value: unknown) => boolean> = {
  title: contains,
  location: contains,
  note: words(/备注|记下|记一下|记录|写进去|附上|note|memo|摘要|要点|总结/i),
  startAt: words(MOVE_CUES),
  endAt: words(MOVE_CUES),
  dueAt: words(MOVE_CUES),
  priority: words(PRIORITY_WORDS),
  remindBeforeMin: words(/提醒|闹钟|响|remind|alert|提前\s*\d+\s*(?:分钟|分|小时|天)/i),
  goalId: words(/目标|挂到|挂上|归到/),
  url: words(/链接|会议|zoom|meet|腾讯|线上开会|网址|http/i),
  repeat: words(
    /重复|每[天日周星礼月年个隔两三四五六七八九十\d]|天天|工作日|单次|一次性|只这一次|就这一次|repeat|daily|weekly|monthly/i,
  ),
  allDay: (text, value) =>
    value === true
      ? /全天|一整天|整天|不定时|没有具体时间|不用具体时间|不用定时间|只定日期|只要日期|哪天都行|当天就行|all-day|all day|allday/i.test(
          text,
        )
      : MOVE_CUES.test(text),
  pomoEstimate: words(/番茄|预估|估计|估算|pomodoro|pomo/i),
};

const MAY_FILL_EMPTY = new Set([
  "title",
  "location",
  "note",
  "startAt",
  "endAt",
  "dueAt",
  "priority",
  "url",
  "allDay",
  "pomoEstimate",
]);

export const FIELD_LABELS: Record<string, string> = {
  title: "标题",
  note: "备注",
  location: "地点",
  startAt: "开始时间",
  endAt: "结束时间",
  dueAt: "截止时间",
  priority: "优先级",
  remindBeforeMin: "提醒",
  goalId: "目标",
  url: "链接",
  repeat: "重复",
  allDay: "全天",
  pomoEstimate: "预估番茄",
};

const blank = (v: unknown) => v === undefined || v === null || v === "" || v === false;

function sameValue(field: string, a: unknown, b: unknown): boolean {
  if ((field === "startAt" || field === "endAt" || field === "dueAt") && typeof a === "string" && typeof b === "string")
    return Date.parse(a) === Date.parse(b);
  if (field === "allDay") return !!a === !!b;
  return JSON.stringify(a) === JSON.stringify(b);
}

/** The patch fields the user did not mention this turn (priority and dueAt have their own verdicts). */
export function unsaidFields(
  turnText: string | undefined,
  patch: Record<string, unknown>,
  record: Record<string, unknown> | undefined,
): string[] {
  const text = (turnText ?? "").trim();
  if (!text || !record) return [];
  const out: string[] = [];
  for (const [field, value] of Object.entries(patch)) {
    const test = FIELD_TESTS[field];
    if (!test || field === "priority" || field === "dueAt") continue;
    if (value === undefined || value === null || value === "") continue;
    const was = record[field];
    if (sameValue(field, value, was)) continue;
    if (blank(was) && MAY_FILL_EMPTY.has(field)) continue;
    if (!test(text, value)) out.push(field);
  }
  return out.sort();
}

const esc = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** Whether the turn text names this title. */
export function mentionsTitle(text: string, title: string): boolean {
  const t = title.trim();
  if (!t) return false;
  if (!/^\d+$/.test(t)) return text.includes(t);
  if (text.trim() === t) return true;
  const quoted = ["「」", "『』", "“”", '""', "''"].some(([a, b]) => text.includes(a + t + b));
  if (quoted) return true;
  const before = "(?:待办|任务|日程|把|将|\\b(?:task|todo|item)\\s*#?)\\s*";
  const after = "\\s*(?:$|[，。；!?！？]|改成|改为|标记|删掉|删除|完成|的截止|的标题|的优先级|\\b(?:to|as)\\b)";
  return new RegExp(before + "(?<!\\d)" + esc(t) + "(?!\\d)" + after, "i").test(text);
}

export type IdCheck = { ok: true } | { ok: false; meant: string; got: string };

/** Whether the record an id points at is the one the user named; `otherTitles` reads the rest. */
export async function idMatchesTurn(
  turnText: string | undefined,
  recordTitle: string | undefined,
  otherTitles: () => Promise<string[]>,
  onReadFault?: (error: unknown) => void,
): Promise<IdCheck> {
  const text = (turnText ?? "").trim();
  const got = (recordTitle ?? "").trim();
  if (!text || !got) return { ok: true };
  if (mentionsTitle(text, got)) return { ok: true };
  let titles: string[];
  try {
    titles = await otherTitles();
  } catch (e) {
    onReadFault?.(e);
    return { ok: true };
  }
  const meant = titles.find((x) => x.trim() && x.trim() !== got && mentionsTitle(text, x));
  return meant ? { ok: false, meant: meant.trim(), got } : { ok: true };
}

const within = (a: string | undefined, b: string | undefined, ms: number) => {
  if (!a || !b) return false;
  const x = Date.parse(a);
  const y = Date.parse(b);
  return Number.isFinite(x) && Number.isFinite(y) && Math.abs(x - y) < ms;
};

export function openTodoTwin<T extends { title: string; dueAt?: string; done?: boolean }>(
  todos: readonly T[],
  title: string,
  dueAt: string | undefined,
): T | undefined {
  const n = normTitle(title);
  return todos.find((t) => !t.done && normTitle(t.title) === n && within(t.dueAt, dueAt, 24 * 3_600_000));
}

export function eventTwin<T extends { title: string; startAt?: string }>(
  events: readonly T[],
  title: string,
  startAt: string | undefined,
): T | undefined {
  const n = normTitle(title);
  return events.find((e) => normTitle(e.title) === n && within(e.startAt, startAt, 3_600_000));
}
